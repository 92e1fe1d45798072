// Runs a fixture page on the platform origin in the window `main` of an application assembled
// like the program: its own context and access table and the built-in command sets.
#pragma once

#include "framework/application.h"
#include "harness/harness.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qovra::test {

// One call from the page and what it must settle to. Arguments may name earlier results:
// "$3" is the value of case 3, "$3.rid" its `rid`.
struct SetCase {
    std::string key;
    nlohmann::json args = nlohmann::json::object();
    // {"ok": true, "value": …} or {"ok": false, "error": …}; unused when `check` is set.
    nlohmann::json expected;
    std::function<bool(const nlohmann::json& outcome)> check = {};
    std::string check_text = {};
};

SetCase resolves(std::string key, nlohmann::json args, nlohmann::json value);
SetCase rejects(std::string key, nlohmann::json args, std::string error);
SetCase resolves_if(std::string key, nlohmann::json args, std::string what,
                    std::function<bool(const nlohmann::json& value)> check);

// The reader's text for `key` read as `reader` from `args` of `command`.
std::string reader_text(const std::string& command, const nlohmann::json& args,
                        const std::string& key, const std::string& reader);

struct PageOptions {
    // The page's own script; it has `call(key, args)`, `runCases(cases)` and `report(value)`.
    std::string script;
    std::size_t reports = 1; // the run ends once the page has sent that many
    // Runs on a thread of its own while the application runs.
    std::function<void(framework::Application&, HttpsServer&)> driver = {};
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    std::string title = "command sets";
};

struct PageRun {
    std::vector<nlohmann::json> reports;
    std::string error; // empty when the run went well
};

PageRun run_page(PageOptions options);

// Runs the cases in one page and checks every outcome (a failure per case that differs).
void expect_cases(const std::vector<SetCase>& cases);

// Runs `fn` on the GUI thread and waits for it.
template <class T>
T on_gui(framework::Application& app, std::function<T()> fn);

} // namespace qovra::test

#include "framework/app_shared.h"

template <class T>
T qovra::test::on_gui(framework::Application& app, std::function<T()> fn) {
    auto result = app.shared()->gui->call<T>(
        [&]() -> std::expected<T, std::string> { return fn(); }, "event loop ended");
    return result ? *result : T{};
}
