// A tiny program on the framework for the real-window tests: its own context and access table,
// a handful of test commands, and a way to run it until the pages have reported.
#pragma once

#include "framework/application.h"
#include "framework/call.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qovra::test {

// What the pages sent with the `test_report` command, in arrival order.
class Reports {
public:
    void add(nlohmann::json report);
    std::vector<nlohmann::json> all() const;
    // The reports whose "tag" equals `tag`.
    std::vector<nlohmann::json> tagged(std::string_view tag) const;

private:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> reports_;
};

// Granted to local pages and to pages on the platform origin, in windows `main` and `test-*`:
//   test_report    stores the arguments as a report; resolves null
//   test_echo      resolves with the arguments (a JSON object), or the byte count of a bytes body
//   test_text      reads `text` (string), `note` (optional string), `count` (number), `size`
//                  (optional u64) and resolves with them
//   test_whoami    resolves "local" or "remote" from the grant that admitted the call
//   test_blocking  a task that waits on blocking work until the gate opens; resolves "done"
//   test_open_gate a task on a worker thread that waits until `waiting` calls wait at the gate
//                  (at most 10 s), opens it and resolves with the number it saw waiting
//   test_emit      emits `event` with `payload` to every listener; resolves null
//   test_open_window a task that builds a window labelled `label` on the own page `path`,
//                  focuses it and resolves with its label
//   test_unhandled the handler declines it
//   test_dropped   the handler takes the call and drops it unanswered
// Also granted: plugin:event|listen, unlisten, emit, emit_to, and plugin:nosuch|thing.
// `test_refused` is in no table.
framework::AccessTable test_access_table();

struct HostOptions {
    framework::AssetTable assets;
    std::optional<framework::RgbaIcon> icon;
    std::size_t worker_threads = 2;
    // Builds the windows; runs as the setup hook.
    std::function<std::expected<void, std::string>(framework::Application&)> setup;
    // The application ends once this holds for the reports (checked every 20 ms) or at timeout.
    std::function<bool(const Reports&)> done;
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    // Runs on a thread of its own once the loop is running; the loop ends when it returns, if
    // `done` has not ended it before.
    std::function<void(framework::Application&, const Reports&)> driver;
};

struct HostResult {
    std::vector<nlohmann::json> reports;
    int exit_code = -1;
    bool timed_out = false;
    std::string error; // run() failed
};

// Builds the application on this (the main) thread, runs it, and returns what the pages said.
HostResult run_host(HostOptions options);

// Counts of the blocking gate, for the pool test.
struct GateCounts {
    int waiting = 0;
    int passed = 0;
};
GateCounts gate_counts();
void reset_gate();

// A page on the program's own origin, from its body.
framework::Asset html_asset(std::string body);

// The script that the fixture pages share: `report(tag, value)` and `call(command, args)`,
// which settles to {ok, value} or {ok: false, error}.
extern const char* const page_helpers;

} // namespace qovra::test
