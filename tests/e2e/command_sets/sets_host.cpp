/*
 * Runs a test page in a real application window and hands the test the JSON reports that the page
 * posts back. run_page serves the page from a local HTTPS server, opens it in the window "main"
 * and keeps the application running until enough reports are in and the driver is done, or until
 * time runs out. expect_cases builds on it by turning a table of calls into one script, whose
 * outcomes come back as a single array. The case builders and the page helpers share one outcome
 * shape, ok with value or error, so results compare directly as JSON.
 */
#include "sets_host.h"

#include "framework/call.h"
#include "framework/command_sets/builtin_sets.h"
#include "manifest/app_context.h"
#include "qovra/build_config.h"

#include <atomic>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace qovra::test {

using json = nlohmann::json;
using namespace framework;

// The whole outcome is compared. A command that resolves with undefined needs a null value here,
// because the page helper reports it so.
SetCase resolves(std::string key, json args, json value) {
    return SetCase{std::move(key), std::move(args),
                   json{{"ok", true}, {"value", std::move(value)}}};
}

SetCase rejects(std::string key, json args, std::string error) {
    return SetCase{std::move(key), std::move(args),
                   json{{"ok", false}, {"error", std::move(error)}}};
}

// For values that cannot be known beforehand. The expected field stays null and unused, since
// expect_cases prefers check when it is set.
SetCase resolves_if(std::string key, json args, std::string what,
                    std::function<bool(const json& value)> check) {
    SetCase c{std::move(key), std::move(args), json()};
    c.check = [check = std::move(check)](const json& outcome) {
        // The order matters: a rejected call has no "value", and reading a missing key from a
        // const json object is undefined behaviour.
        return outcome.value("ok", false) && check(outcome["value"]);
    };
    c.check_text = std::move(what);
    return c;
}

template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

// Runs the named CallArgs reader and returns its error, so a test can take the expected message
// from the reader itself. The result is empty when the read succeeds, and an unknown reader name
// yields a text of its own.
std::string reader_text(const std::string& command, const json& args, const std::string& key,
                        const std::string& reader) {
    CallArgs read(command, args);
    if (reader == "string")
        return error_of(read.string(key));
    if (reader == "u32")
        return error_of(read.integer<std::uint32_t>(key));
    if (reader == "u64")
        return error_of(read.integer<std::uint64_t>(key));
    if (reader == "i64")
        return error_of(read.integer<long long>(key));
    if (reader == "number")
        return error_of(read.number(key));
    if (reader == "optional_string")
        return error_of(read.optional_string(key));
    if (reader == "bool")
        return error_of(read.get<bool>(key));
    if (reader == "strings")
        return error_of(read.get<std::vector<std::string>>(key));
    return "unknown reader " + reader;
}

namespace {

// Cases run one after another so that later ones can use earlier results. If case 0 resolved with
// {rid: 7}, "$0.rid" becomes 7 and "$0" the whole object. Only a string that matches entirely is
// replaced, and a reference to a failed or later case becomes null. An uncaught script error is
// posted as a report of its own.
const char* page_helpers = R"js(
const native = window.__QOVRA_NATIVE__;
function call(key, args) {
  return native.invoke(key, args).then(
    function (value) { return { ok: true, value: value === undefined ? null : value }; },
    function (error) { return { ok: false, error: error }; });
}
function report(value) {
  return fetch('/__report', { method: 'POST', body: JSON.stringify(value) });
}
function substitute(value, out) {
  if (typeof value === 'string') {
    const m = /^\$(\d+)(\.rid)?$/.exec(value);
    if (m) {
      const earlier = out[Number(m[1])];
      const v = earlier && earlier.ok ? earlier.value : null;
      return m[2] ? (v && v.rid) : v;
    }
    return value;
  }
  if (Array.isArray(value))
    return value.map(function (v) { return substitute(v, out); });
  if (value && typeof value === 'object') {
    const copy = {};
    for (const k of Object.keys(value))
      copy[k] = substitute(value[k], out);
    return copy;
  }
  return value;
}
async function runCases(cases) {
  const out = [];
  for (const c of cases)
    out.push(await call(c.key, substitute(c.args, out)));
  return out;
}
window.addEventListener('error', function (e) { report({ pageError: String(e.message) }); });
)js";

} // namespace

// Blocks the calling thread, which runs the application's loop. A failure during setup returns
// early with error set and no reports.
PageRun run_page(PageOptions options) {
    PageRun run;
    auto server = HttpsServer::start();
    if (!server) {
        run.error = "server: " + server.error();
        return run;
    }
    // The helpers go in the head so that they are defined before the test's script runs in the
    // body.
    std::string page = std::string("<!doctype html><html><head><meta charset=utf-8><script>") +
                       page_helpers + "</script></head><body><input id=field value=x><script>" +
                       options.script + "</script></body></html>";
    if (auto put = server->put_file("sets/page.html", page); !put) {
        run.error = "put_file: " + put.error();
        return run;
    }
    auto context = manifest::build_app_context(manifest::own_asset_table());
    if (!context) {
        run.error = "context: " + context.error();
        return run;
    }

    ApplicationBuilder builder;
    builder.worker_threads(2);
    builder.invoke_handler([](Call&&) { return false; });
    register_builtin_command_sets(builder);
    std::string title = options.title;
    builder.setup([title](Application& app) -> std::expected<void, std::string> {
        WindowConfig config;
        config.label = "main";
        config.first_page =
            PageAddress::external(std::string(build::platform_origin) + "/sets/page.html");
        config.title = title;
        config.inner_size = {500, 400};
        auto window = app.build_window(std::move(config));
        if (!window)
            return std::unexpected(window.error());
        return {};
    });
    auto app = builder.build(std::move(*context));
    if (!app) {
        run.error = "build: " + app.error();
        return run;
    }

    // Shared by the timer, the driver thread and run_page. driver_done is atomic because the
    // driver thread writes it while the timer reads it; timed_out is written only by the timer.
    struct Watch {
        HttpsServer* server;
        Application app;
        std::size_t wanted;
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool> driver_done{true};
        bool timed_out = false;
    };
    Watch watch{&*server, *app, options.reports,
                std::chrono::steady_clock::now() + options.timeout};
    // With no driver there is nothing to wait for, so it counts as done from the start.
    watch.driver_done = !options.driver;
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            // Enough reports alone do not end the run, because the driver may still need the
            // running loop for its GUI work.
            bool done = w.server->reports().size() >= w.wanted && w.driver_done;
            if (!done && std::chrono::steady_clock::now() > w.deadline) {
                w.timed_out = true;
                done = true;
            }
            if (!done)
                return G_SOURCE_CONTINUE;
            w.app.exit(0);
            return G_SOURCE_REMOVE;
        },
        &watch);
    std::thread driver;
    if (options.driver) {
        // Started before run(), which does not return until the application exits.
        driver = std::thread([&] {
            options.driver(watch.app, *server);
            watch.driver_done = true;
        });
    }
    auto code = app->run();
    // The timer points at watch on this stack, so it must not outlive the function if the
    // application ended by other means. If it has already removed itself, this finds nothing and
    // does no harm.
    g_source_remove_by_user_data(&watch);
    // The driver uses options, server and watch by reference, so it has to finish before they go
    // out of scope.
    if (driver.joinable())
        driver.join();
    // A body that is not valid JSON becomes a discarded value instead of throwing, so the reports
    // keep their count and order.
    for (const auto& body : server->reports())
        run.reports.push_back(json::parse(body, nullptr, false));
    // A failed run takes precedence over a timeout; the reports gathered so far are returned
    // either way.
    if (!code)
        run.error = "run: " + code.error();
    else if (watch.timed_out)
        run.error = "timed out with " + std::to_string(run.reports.size()) + " reports";
    return run;
}

void expect_cases(const std::vector<SetCase>& cases) {
    json list = json::array();
    for (const auto& c : cases)
        list.push_back({{"key", c.key}, {"args", c.args}});
    PageOptions options;
    options.script = "runCases(" + list.dump() + ").then(report);";
    auto run = run_page(std::move(options));
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.reports.size(), 1u);
    const json& outcomes = run.reports.front();
    // A script error arrives as an object with pageError, so this check fails and prints its
    // message.
    ASSERT_TRUE(outcomes.is_array()) << outcomes.dump();
    ASSERT_EQ(outcomes.size(), cases.size());
    // Printed before the comparison, so the outcomes can be seen whether or not the cases pass.
    if (std::getenv("QOVRA_SETS_DUMP") != nullptr)
        std::cerr << outcomes.dump(1) << "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].key + " " +
                     cases[i].args.dump());
        if (cases[i].check)
            EXPECT_TRUE(cases[i].check(outcomes[i]))
                << "expected " << cases[i].check_text << ", got " << outcomes[i].dump();
        else
            EXPECT_EQ(outcomes[i], cases[i].expected);
    }
}

} // namespace qovra::test
