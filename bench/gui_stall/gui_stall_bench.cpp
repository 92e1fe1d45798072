// How long the program's GUI thread stops answering while a page keeps hundreds of commands in
// flight and further windows open and close. A probe window of its own calls a command that runs
// on the GUI thread, one call after another, and keeps the longest round trip: first with the
// program idle (the baseline), then during the load. Prints both and their ratio; asserts nothing.
#include "harness/harness.h"
#include "load_page.h"
#include "program_run.h"
#include "qovra/build_config.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using qovra::test::Reply;

// Probes until the route `stop` answers; reports {phase, longest_ms, median_ms, calls}.
const std::string probe_script = R"js(
async function probePhase(phase, stopRoute) {
  const times = [];
  let stop = false;
  (async function () {
    while ((await fetch(stopRoute, { cache: 'no-store' })).status !== 200) await sleep(100);
    stop = true;
  })();
  while (!stop) {
    const started = performance.now();
    await call('tts_available', {});
    times.push(performance.now() - started);
    await sleep(2);
  }
  times.sort(function (a, b) { return a - b; });
  await report({ phase: phase, longest_ms: times[times.length - 1],
                 median_ms: times[Math.floor(times.length / 2)], calls: times.length });
}
window.addEventListener('DOMContentLoaded', async function () {
  await probePhase('idle', '/e2e/idle-over');
  await probePhase('load', '/e2e/load-over');
});
)js";

// The program's panel page. It opens the probe window first, then polls every 100 ms until main()
// serves /e2e/start-load, so the probe can measure an idle program before runLoad begins. The
// phase is added to the summary so that report_of can tell it from the probe's two reports.
const std::string main_script = R"js(
window.addEventListener('DOMContentLoaded', async function () {
  await call('qovra_open_window', { url: location.origin + '/e2e/probe', label: 'private-probe',
                                    width: 480, height: 360 });
  while ((await fetch('/e2e/start-load', { cache: 'no-store' })).status !== 200) await sleep(100);
  const summary = await runLoad({ total: 10000, lanes: 300, pause_ms: 60, windows: 24,
                                  open_at_once: 4, deadline_ms: 60000,
                                  battle_url: location.origin + '/e2e/battle' });
  summary.phase = 'summary';
  report(summary);
});
)js";

// The server's reports pile up over the whole run and are not cleared, so they are told apart by
// phase, not by position: a wait for "summary" passes over the "idle" report already there. Text
// that does not parse to an object is skipped, and a timeout gives nothing.
std::optional<json> report_of(qovra::test::HttpsServer& server, const std::string& phase,
                              std::chrono::milliseconds timeout) {
    std::optional<json> found;
    (void)qovra::test::wait_until(
        [&] {
            for (const auto& text : server.reports()) {
                auto value = json::parse(text, nullptr, false);
                if (value.is_object() && value.value("phase", "") == phase) {
                    found = value;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// Gives main() its exit status. program is null as long as none has been started; afterwards its
// stderr is printed below the reason.
int fail(const std::string& why, qovra::test::ChildProcess* program) {
    std::fprintf(stderr, "gui_stall: %s\n%s", why.c_str(),
                 program ? program->stderr_text().c_str() : "");
    return 1;
}

} // namespace

int main() {
    if (!qovra::test::in_sandbox()) {
        std::printf("gui_stall: skipped, needs the test sandbox (run through CTest)\n");
        return 0;
    }
    auto server = qovra::test::HttpsServer::start();
    if (!server)
        return fail(server.error(), nullptr);
    using qovra::load_test::html_page;
    (void)server->set_route("/e2e/probe", Reply::html(html_page(probe_script)));
    (void)server->set_route("/e2e/battle", Reply::html(html_page(qovra::load_test::battle_script)));
    (void)server->set_route(qovra::e2e::panel_path(), Reply::html(html_page(main_script)));

    // The pages have to be served by now, since the program loads its panel page as it starts. The
    // routes idle-over, start-load and load-over are left out on purpose: each is set later, and
    // its first 200 answer is the signal a page is polling for.
    auto program = qovra::e2e::start_program(QOVRA_PROGRAM);
    if (!program)
        return fail(program.error(), nullptr);
    // Let the idle probe run for a while before the load starts.
    std::this_thread::sleep_for(4s);
    (void)server->set_route("/e2e/idle-over", Reply::text("over"));
    // The load is released only after this report is in, so no command of the load can fall into
    // the baseline.
    auto idle = report_of(*server, "idle", 20s);
    if (!idle)
        return fail("the idle probe did not report", &*program);
    (void)server->set_route("/e2e/start-load", Reply::text("go"));
    auto summary = report_of(*server, "summary", 120s);
    (void)server->set_route("/e2e/load-over", Reply::text("over"));
    // load-over is set whether or not a summary came, so the probe leaves its loop and reports in
    // either case. Its second phase begins right after the idle report and so also covers the
    // short time before the load starts.
    auto loaded = report_of(*server, "load", 20s);
    if (!summary || !loaded)
        return fail("the load or its probe did not report", &*program);

    // The longest trip is compared rather than the median, because a single long stall among many
    // quick calls hardly moves a median.
    const double idle_ms = (*idle)["longest_ms"].get<double>();
    const double load_ms = (*loaded)["longest_ms"].get<double>();
    // An idle 4 ms against 30 ms under load prints 7.5x. Should the longest idle trip be measured
    // as 0, the ratio is printed as 0.0 instead of dividing by it.
    std::printf("gui_stall: longest GUI-thread round trip idle %.1f ms (median %.2f, %d calls), "
                "under load %.1f ms (median %.2f, %d calls); load/idle %.1fx\n",
                idle_ms, (*idle)["median_ms"].get<double>(), (*idle)["calls"].get<int>(), load_ms,
                (*loaded)["median_ms"].get<double>(), (*loaded)["calls"].get<int>(),
                idle_ms > 0 ? load_ms / idle_ms : 0.0);
    std::printf("gui_stall: load of %d commands took %d ms, %d further windows, %d settled\n",
                (*summary)["total"].get<int>(), (*summary)["commands_ms"].get<int>(),
                (*summary)["opened"].get<int>(), (*summary)["settled"].get<int>());
    (void)program->stop(2s);
    // The status tells only that the figures were obtained; a high ratio does not change it.
    return 0;
}
