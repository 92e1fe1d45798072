// Start-up of the program to its panel page's first script, and the UI process's resident memory
// once the page has loaded, beside a bare WebKitGTK window loading the same page in the same run.
// Prints both and the ratios; asserts nothing.
#include "harness/harness.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qovra::test::ChildProcess;
using qovra::test::HttpsServer;

constexpr int rounds = 9;

const char* const page = R"(<!doctype html><html><head><meta charset=utf-8><script>
  fetch(location.origin + '/__report', { method: 'POST', body: String(Date.now()) });
</script></head><body>bench</body></html>)";

struct Sample {
    double startup_ms = 0;
    double rss_mib = 0;
    bool ok = false;
};

double epoch_ms() {
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

double resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

Sample measure(HttpsServer& server, std::vector<std::string> argv) {
    server.clear_requests();
    // The bare window gets the WebKit defaults the program sets for itself, so that the ratio
    // shows what the program adds rather than what those switches save.
    auto options = ChildProcess::Options()
                       .set_env("QOVRA_SHARED_SIGNIN", "0")
                       .set_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
                       .set_env("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    const double started = epoch_ms();
    auto child = ChildProcess::spawn(std::move(argv), options);
    Sample sample;
    if (!child || !server.wait_for_reports(1, 30s))
        return sample;
    sample.startup_ms = std::stod(server.reports().front()) - started;
    // Let the load finish and the heap settle before reading the resident size.
    std::this_thread::sleep_for(1500ms);
    sample.rss_mib = resident_mib(child->pid());
    sample.ok = sample.rss_mib > 0;
    (void)child->stop(2s);
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main() {
    if (!qovra::test::in_sandbox()) {
        std::printf("startup_bench: %s\n", qovra::test::not_in_sandbox_message);
        return 0;
    }
    auto server = HttpsServer::start();
    if (!server) {
        std::printf("startup_bench: no server: %s\n", server.error().c_str());
        return 1;
    }
    const std::string address(qovra::build::panel_address);
    const std::string path =
        address.substr(address.find('/', 8), address.find('?') - address.find('/', 8));
    (void)server->set_route(path, qovra::test::Reply::html(page));

    std::vector<double> program_ms, bare_ms, program_mib, bare_mib;
    // Alternating, so that warm caches favour neither side.
    for (int round = 0; round < rounds; ++round) {
        auto program = measure(*server, {QOVRA_PROGRAM});
        auto bare = measure(*server, {QOVRA_BARE_WINDOW, address});
        if (!program.ok || !bare.ok) {
            std::printf("startup_bench: round %d failed (program %d, bare %d)\n", round, program.ok,
                        bare.ok);
            return 1;
        }
        program_ms.push_back(program.startup_ms);
        bare_ms.push_back(bare.startup_ms);
        program_mib.push_back(program.rss_mib);
        bare_mib.push_back(bare.rss_mib);
    }
    // The best round shows the cost with the least interference from other load on the machine.
    const double p_best = *std::min_element(program_ms.begin(), program_ms.end());
    const double b_best = *std::min_element(bare_ms.begin(), bare_ms.end());
    const double p_ms = median(program_ms), b_ms = median(bare_ms);
    const double p_mib = median(program_mib), b_mib = median(bare_mib);
    std::printf("startup_bench: medians of %d rounds, shared sign-in off, the same WebKit "
                "switches for both\n",
                rounds);
    std::printf("  start-up to the page's first script: program %.1f ms, bare window %.1f ms, "
                "ratio %.3f\n",
                p_ms, b_ms, p_ms / b_ms);
    std::printf("  best round of each: program %.1f ms, bare window %.1f ms, ratio %.3f\n", p_best,
                b_best, p_best / b_best);
    std::printf("  UI process resident memory after the load: program %.1f MiB, bare window "
                "%.1f MiB, ratio %.3f\n",
                p_mib, b_mib, p_mib / b_mib);
    return 0;
}
