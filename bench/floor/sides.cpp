/*
 * Runs one page in either of two processes and turns what it posts back into JSON or an error
 * text. page_for_both_sides builds the HTML, which the caller must have put on the server before
 * run_page starts a side. The page picks its transport and posts to /__report; run_page polls the
 * server for that post, stops the process and checks the transport before it hands the figures on.
 * The server is the only channel between page and benchmark, so runs sharing one must follow each
 * other.
 */
#include "sides.h"

#include "program_run.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <utility>

namespace qovra::bench {

using namespace std::chrono_literals;

const char* side_name(Side side) {
    return side == Side::program ? "program" : "floor";
}

std::vector<Side> round_order(int round) {
    if (round % 2 == 0)
        return {Side::floor, Side::program};
    return {Side::program, Side::floor};
}

namespace {

// The floor's options go before the address; the program is started without any of them.
std::expected<test::ChildProcess, std::string> start(Side side,
                                                     const std::vector<std::string>& floor_args) {
    if (side == Side::program)
        return e2e::start_program(QOVRA_PROGRAM);
    std::vector<std::string> argv{QOVRA_BARE_WINDOW};
    argv.insert(argv.end(), floor_args.begin(), floor_args.end());
    argv.emplace_back(build::panel_address);
    // The WebKit switches the program sets for itself, so that a ratio shows what the program
    // adds rather than what those switches save.
    auto options = test::ChildProcess::Options()
                       .capture_output()
                       .set_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
                       .set_env("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    return test::ChildProcess::spawn(std::move(argv), options);
}

// Keeps the last 4000 bytes of stderr, where the cause of an early end is most likely to be.
std::string with_output(std::string why, test::ChildProcess& child) {
    const std::string err = child.stderr_text();
    if (!err.empty())
        why += "\n" + err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    return why;
}

} // namespace

std::expected<nlohmann::json, std::string> run_page(test::HttpsServer& server, Side side,
                                                    const std::vector<std::string>& floor_args,
                                                    std::chrono::seconds timeout) {
    // Without this the report of the round before would end the wait at once and count for this
    // side.
    server.clear_requests();
    auto child = start(side, floor_args);
    if (!child)
        return std::unexpected(child.error());
    bool ended = false;
    // Polled slowly: each poll reads the server's log while the page is being measured.
    (void)test::wait_until(
        [&] {
            // Looked at before the process, so that a side which reports and then exits still
            // counts as having reported.
            if (!server.reports().empty())
                return true;
            ended = !child->running();
            return ended;
        },
        timeout, 100ms);
    // Read again after the wait, so a report that came in just after the last poll is still used.
    const auto reports = server.reports();
    (void)child->stop(2s);
    if (reports.empty())
        return std::unexpected(
            with_output(ended ? "ended before the page reported" : "no report in time", *child));
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next test.
    auto report = nlohmann::json::parse(reports.front(), nullptr, false);
    if (!report.is_object())
        return std::unexpected("unreadable report: " + reports.front().substr(0, 200));
    const std::string expected = side == Side::program ? "native" : "floor";
    // Comes before the error test, so a page that found neither transport is refused here with
    // 'none'.
    if (report.value("transport", "") != expected)
        return std::unexpected("the page answered through '" + report.value("transport", "") +
                               "', not '" + expected + "'");
    if (report.contains("error"))
        return std::unexpected(with_output("the page failed: " + report["error"].dump(), *child));
    return report;
}

std::string page_for_both_sides(const std::string& title, const std::string& body) {
    return R"(<!doctype html><html><head><meta charset=utf-8><script>
(async function () {
  const report = function (value) {
    return fetch('/__report', { method: 'POST', body: JSON.stringify(value) });
  };
  const native = window.__QOVRA_NATIVE__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const floor = !native && handlers && handlers.floor;
  const transport = native ? 'native' : floor ? 'floor' : 'none';
  const send = native ? function (command, args) { return native.invoke(command, args); }
                      : function (command, args) {
                          return floor.postMessage({ command: command, args: args });
                        };
  try {
    if (transport === 'none') throw new Error('neither the bridge nor the floor handler');
)" + body + R"(
  } catch (error) {
    report({ transport: transport, error: String(error) });
  }
})();
</script></head><body>)" +
           title + R"(</body></html>)";
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With seven rounds this is index 3, the fourth smallest. Sorting works on a copy, so the
    // caller's figures keep their round order.
    return values[values.size() / 2];
}

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

} // namespace qovra::bench
