// The program's own parts (its context, access table and dispatcher) assembled in the test
// process around windows the test chooses, run until the pages have reported to the server.
#pragma once

#include "framework/application.h"
#include "harness/harness.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qovra::startup_test {

struct ProgramHostOptions {
    // Extra files on the program's own origin, beside the placeholder page.
    framework::AssetTable extra_assets;
    std::function<std::expected<void, std::string>(framework::Application&)> setup;
    test::HttpsServer* server = nullptr;
    // The run ends once the server holds this many reports, or at the timeout.
    std::size_t reports = 1;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct ProgramHostResult {
    std::string error; // assembling or running failed
    bool timed_out = false;
    std::vector<nlohmann::json> reports; // the reports, parsed; unparsable ones as strings
};

ProgramHostResult run_program_host(ProgramHostOptions options);

// A window of the given label showing `address` with `script` run before the page's scripts.
framework::WindowConfig probe_window(std::string label, framework::PageAddress first_page,
                                     std::string script = {});

// Where pages post their reports, reachable from every origin the tests use.
std::string report_address();

} // namespace qovra::startup_test
