// Receiving an installer from a page: the panel page of the built program sends 32 MiB in base64
// chunks of 64 KiB, 256 KiB and 1 MiB through `qovra_update_begin` and `qovra_update_chunk`,
// beside the floor a user would pick instead: the same page posting the same chunks to a bare
// WebKitGTK window whose script message handler decodes each with g_base64_decode and appends
// it to a file under TMPDIR. Rounds alternate between the two in one run; every download is
// checked against the installer before it counts. Prints every round, the medians in MiB/s,
// their ratios and the goal. Asserts nothing.
#include "program_run.h"
#include "random_bytes.h"
#include "sides.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qovra;
using namespace std::chrono_literals;
using bench::Side;

constexpr int rounds = 5;
constexpr std::size_t installer_bytes = 32u << 20;
// Of base64 text; multiples of 4, so every chunk decodes on its own.
constexpr std::size_t chunk_sizes[] = {64u << 10, 256u << 10, 1u << 20};
constexpr std::size_t goal_chunk = 256u << 10;
constexpr double rate_goal = 0.8; // program's rate / floor's rate, at least
constexpr double mib = 1024.0 * 1024.0;

std::string installer() {
    return bench::random_bytes(installer_bytes, 20261231);
}

std::string chunk_list() {
    std::string list;
    for (std::size_t size : chunk_sizes)
        list += (list.empty() ? "" : ", ") + std::to_string(size);
    return list;
}

// One page for both sides; it picks the transport it finds. The text is fetched before anything
// is timed, and each chunk size gets a file of its own, so that every download can be checked.
std::string page() {
    return bench::page_for_both_sides("update bench", R"(
    const text = await (await fetch('/bench/installer.b64', { cache: 'no-store' })).text();
    const total = )" + std::to_string(installer_bytes) + R"(;
    const results = [];
    for (const size of [)" + chunk_list() + R"(]) {
      const path = await send('qovra_update_begin',
                              { filename: 'bench-' + size + '.deb', total: total });
      let received = 0, steady = true;
      const start = performance.now();
      for (let at = 0; at < text.length; at += size) {
        const now = await send('qovra_update_chunk', { data: text.slice(at, at + size) });
        if (!(now > received)) steady = false;
        received = now;
      }
      const ms = performance.now() - start;
      if (!steady) throw new Error('bytes received did not grow with every chunk');
      results.push({ chunk: size, ms: ms, received: received, path: path });
    }
    report({ transport: transport, results: results });)");
}

// A download counts only when the file holds exactly the installer.
std::expected<void, std::string> check_download(const fs::path& path, const std::string& bytes) {
    auto content = test::read_file(path);
    std::error_code ignored;
    fs::remove(path, ignored);
    if (!content)
        return std::unexpected(content.error());
    if (content->size() != bytes.size())
        return std::unexpected(path.string() + " holds " + std::to_string(content->size()) +
                               " bytes, not " + std::to_string(bytes.size()));
    if (*content != bytes)
        return std::unexpected(path.string() + " differs from the installer");
    return {};
}

// MiB/s per chunk size, in the order of chunk_sizes.
std::expected<std::vector<double>, std::string>
measure(test::HttpsServer& server, Side side, const fs::path& floor_dir, const std::string& bytes) {
    auto report = bench::run_page(server, side, {"--download-dir", floor_dir.string()}, 240s);
    if (!report)
        return std::unexpected(report.error());
    const auto results = report->value("results", nlohmann::json::array());
    if (!results.is_array() || results.size() != std::size(chunk_sizes))
        return std::unexpected("no results in " + report->dump());
    std::vector<double> rates;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& result = results[i];
        const double ms = result.value("ms", 0.0);
        const auto received = result.value("received", std::uint64_t{0});
        if (result.value("chunk", std::size_t{0}) != chunk_sizes[i] || ms <= 0 ||
            received != bytes.size())
            return std::unexpected("a broken result: " + result.dump());
        if (auto checked = check_download(result.value("path", ""), bytes); !checked)
            return std::unexpected(checked.error());
        rates.push_back(static_cast<double>(bytes.size()) / mib / (ms / 1000.0));
    }
    return rates;
}

} // namespace

int main() {
    if (!test::in_sandbox()) {
        std::printf("update_bench: %s\n", test::not_in_sandbox_message);
        return 0;
    }
    auto server = test::HttpsServer::start();
    if (!server) {
        std::printf("update_bench: no server: %s\n", server.error().c_str());
        return 1;
    }
    // Under TMPDIR, like the program's download directory.
    auto floor_dir = test::TempDir::create("update-floor");
    if (!floor_dir) {
        std::printf("update_bench: %s\n", floor_dir.error().c_str());
        return 1;
    }
    const std::string bytes = installer();
    if (auto put = server->put_file("bench/installer.b64", test::base64_encode(bytes)); !put) {
        std::printf("update_bench: %s\n", put.error().c_str());
        return 1;
    }
    (void)server->set_route(e2e::panel_path(), test::Reply::html(page()));

    std::printf("update_bench: %.0f MiB installer in base64 chunks of %s symbols, each download "
                "checked against it\n",
                static_cast<double>(installer_bytes) / mib, chunk_list().c_str());
    const std::size_t sizes = std::size(chunk_sizes);
    std::vector<std::vector<double>> program(sizes), floor(sizes);
    for (int round = 0; round < rounds; ++round) {
        for (Side side : bench::round_order(round)) {
            auto rates = measure(*server, side, floor_dir->path(), bytes);
            if (!rates) {
                std::printf("update_bench: round %d, %s: %s\n", round + 1, bench::side_name(side),
                            rates.error().c_str());
                return 1;
            }
            std::printf("  round %d %-7s", round + 1, bench::side_name(side));
            for (std::size_t i = 0; i < sizes; ++i) {
                std::printf("  %4zu KiB %7.1f MiB/s", chunk_sizes[i] >> 10, (*rates)[i]);
                (side == Side::program ? program : floor)[i].push_back((*rates)[i]);
            }
            std::printf("\n");
        }
    }
    std::printf("medians of %d rounds each:\n", rounds);
    for (std::size_t i = 0; i < sizes; ++i) {
        const double p = bench::median(program[i]), f = bench::median(floor[i]);
        const double ratio = p / f;
        std::printf("update page to disk, %zu KiB chunks: program %.1f MiB/s, floor %.1f MiB/s, "
                    "ratio %.2f",
                    chunk_sizes[i] >> 10, p, f, ratio);
        if (chunk_sizes[i] == goal_chunk)
            std::printf(" (goal >= %.2f, %s)", rate_goal, bench::verdict(ratio >= rate_goal));
        std::printf("\n");
    }
    return 0;
}
