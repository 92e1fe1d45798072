// The two sides of a benchmark that runs one page in the built program and in the bare window,
// round by round in the same run, and the figures printed from them.
#pragma once

#include "harness/harness.h"

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qovra::bench {

enum class Side { floor, program };

const char* side_name(Side side);

// Floor first in even rounds, program first in odd ones, so that warm caches and the machine's
// drift favour neither.
std::vector<Side> round_order(int round);

// Starts `side` on the panel address (the bare window with `floor_args` before it), waits for the
// page's one report to /__report and stops the side again. The page reports an object with
// "transport" ("native" through the program's bridge, "floor" through the bare window's handler)
// and either its figures or "error"; a side that answers through the other's transport, reports
// an error or ends early is an error here.
std::expected<nlohmann::json, std::string> run_page(test::HttpsServer& server, Side side,
                                                    const std::vector<std::string>& floor_args,
                                                    std::chrono::seconds timeout);

// The page both sides load: `body` runs inside an async function that may use `send(command,
// args)` (the program's bridge, or the bare window's `floor` handler, whichever the page finds)
// and `report(value)`; it reports its figures with `report({ transport: transport, ... })`. A
// throw is reported as the side's error.
std::string page_for_both_sides(const std::string& title, const std::string& body);

// The middle value (the upper of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

// "met" or "missed", for a figure printed beside its goal.
const char* verdict(bool met);

} // namespace qovra::bench
