// A granted command from the platform's https page in window "main" of the built program
// (`plugin:app|version` through window.__QOVRA_NATIVE__.invoke), one at a time and many in
// flight, beside the floor a user would pick instead: a bare WebKitGTK window whose script
// message handler with reply answers the same page. Rounds alternate between the two in one
// run; prints every round, the medians, their ratios and the goals. Asserts nothing.
#include "program_run.h"
#include "qovra/build_config.h"
#include "sides.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qovra;
using namespace std::chrono_literals;
using bench::Side;

constexpr int rounds = 7;
constexpr int warm_up_calls = 200;
constexpr int sequential_calls = 2000;
constexpr int in_flight_calls = 2000;
// performance.now() counts whole milliseconds here, so the rate is taken over several batches.
constexpr int in_flight_batches = 5;
constexpr double round_trip_goal = 1.15; // program / floor, at most
constexpr double in_flight_goal = 0.8;   // program's rate / floor's rate, at least

// One page for both sides; it picks the transport it finds. Every answer must be the version,
// so a side that refuses or garbles calls never yields a figure.
std::string page() {
    return bench::page_for_both_sides("bridge bench",
                                      R"(
  const expected = ')" + std::string(build::version) +
                                          R"(';
  let wrong = 0, sample = null;
  const check = function (value) {
    if (value !== expected) { wrong++; sample = value; }
  };
    for (let i = 0; i < )" + std::to_string(warm_up_calls) +
                                          R"(; ++i) check(await send('plugin:app|version', {}));
    let start = performance.now();
    for (let i = 0; i < )" + std::to_string(sequential_calls) +
                                          R"(; ++i) check(await send('plugin:app|version', {}));
    const sequential_ms = performance.now() - start;
    start = performance.now();
    for (let batch = 0; batch < )" + std::to_string(in_flight_batches) +
                                          R"(; ++batch) {
      const all = [];
      for (let i = 0; i < )" + std::to_string(in_flight_calls) +
                                          R"(; ++i)
        all.push(send('plugin:app|version', {}).then(check));
      await Promise.all(all);
    }
    const in_flight_ms = performance.now() - start;
    if (wrong > 0) throw new Error(wrong + ' wrong answers, e.g. ' + JSON.stringify(sample));
    report({ transport: transport, sequential_ms: sequential_ms, in_flight_ms: in_flight_ms });)");
}

struct Round {
    double round_trip_us = 0;
    double in_flight_per_s = 0;
};

std::expected<Round, std::string> measure(test::HttpsServer& server, Side side) {
    auto report = bench::run_page(server, side, {"--answer", std::string(build::version)}, 120s);
    if (!report)
        return std::unexpected(report.error());
    const double sequential_ms = report->value("sequential_ms", 0.0);
    const double in_flight_ms = report->value("in_flight_ms", 0.0);
    if (sequential_ms <= 0 || in_flight_ms <= 0)
        return std::unexpected("no timings in " + report->dump());
    return Round{sequential_ms * 1000.0 / sequential_calls,
                 in_flight_calls * in_flight_batches * 1000.0 / in_flight_ms};
}

} // namespace

int main() {
    if (!test::in_sandbox()) {
        std::printf("bridge_bench: %s\n", test::not_in_sandbox_message);
        return 0;
    }
    auto server = test::HttpsServer::start();
    if (!server) {
        std::printf("bridge_bench: no server: %s\n", server.error().c_str());
        return 1;
    }
    (void)server->set_route(e2e::panel_path(), test::Reply::html(page()));

    std::printf("bridge_bench: plugin:app|version from the panel page in window main, %d calls "
                "one at a time and %d batches of %d in flight per round, after %d to warm up\n",
                sequential_calls, in_flight_batches, in_flight_calls, warm_up_calls);
    std::vector<double> program_us, floor_us, program_rate, floor_rate;
    for (int round = 0; round < rounds; ++round) {
        for (Side side : bench::round_order(round)) {
            auto figures = measure(*server, side);
            if (!figures) {
                std::printf("bridge_bench: round %d, %s: %s\n", round + 1, bench::side_name(side),
                            figures.error().c_str());
                return 1;
            }
            std::printf("  round %d %-7s  round trip %8.1f us  in flight %9.0f calls/s\n",
                        round + 1, bench::side_name(side), figures->round_trip_us,
                        figures->in_flight_per_s);
            (side == Side::program ? program_us : floor_us).push_back(figures->round_trip_us);
            (side == Side::program ? program_rate : floor_rate).push_back(figures->in_flight_per_s);
        }
    }
    const double p_us = bench::median(program_us), f_us = bench::median(floor_us);
    const double p_rate = bench::median(program_rate), f_rate = bench::median(floor_rate);
    const double us_ratio = p_us / f_us, rate_ratio = p_rate / f_rate;
    std::printf("medians of %d rounds each:\n", rounds);
    std::printf("bridge round trip: program %.1f us, floor %.1f us, ratio %.2f (goal <= %.2f, "
                "%s)\n",
                p_us, f_us, us_ratio, round_trip_goal, bench::verdict(us_ratio <= round_trip_goal));
    std::printf("bridge %d in flight: program %.0f calls/s, floor %.0f calls/s, ratio %.2f "
                "(goal >= %.2f, %s)\n",
                in_flight_calls, p_rate, f_rate, rate_ratio, in_flight_goal,
                bench::verdict(rate_ratio >= in_flight_goal));
    return 0;
}
