// Receiving an installer from a page: 64 MiB sent by the panel page in 256 KiB base64 chunks
// through the updater's chunk command of the built program, beside the floor measured in the
// same run on the same disk: `base64 -d` of the same text into a file next to the download.
// Prints MiB/s for both and their ratio; asserts nothing.
#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qovra;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t installer_bytes = 64u << 20;
constexpr std::size_t chunk_symbols = 256u << 10;
constexpr double mib = 1024.0 * 1024.0;

std::string installer() {
    std::mt19937_64 random(20261231);
    std::string bytes(installer_bytes, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        const std::uint64_t word = random();
        for (std::size_t i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<char>(word >> (8 * i));
    }
    return bytes;
}

// The page fetches the whole text first, so only the chunk calls are timed.
std::string sending_page() {
    return R"(<!doctype html><meta charset=utf-8><script>
(async function () {
  const invoke = window.__QOVRA_NATIVE__.invoke;
  const report = function (value) {
    return fetch('/__report', { method: 'POST', body: JSON.stringify(value) });
  };
  try {
    const text = await (await fetch('/bench/installer.b64')).text();
    const total = )" +
           std::to_string(installer_bytes) +
           R"(;
    await invoke('qovra_update_begin', { filename: 'bench.deb', total: total });
    const start = performance.now();
    let received = 0;
    for (let at = 0; at < text.length; at += )" +
           std::to_string(chunk_symbols) + R"()
      received = await invoke('qovra_update_chunk', { data: text.slice(at, at + )" +
           std::to_string(chunk_symbols) + R"() });
    report({ ms: performance.now() - start, received: received });
  } catch (error) {
    report({ error: String(error) });
  }
})();
</script>)";
}

double floor_seconds(const fs::path& text_file, const fs::path& out_file) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command =
        "base64 -d '" + text_file.string() + "' > '" + out_file.string() + "'";
    const int status = std::system(command.c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

int run() {
    if (!test::in_sandbox()) {
        std::puts("update_bench: skipped, needs the test sandbox");
        return 0;
    }
    auto server = test::HttpsServer::start();
    if (!server) {
        std::printf("update_bench: no server: %s\n", server.error().c_str());
        return 1;
    }
    const std::string bytes = installer();
    const std::string text = test::base64_encode(bytes);
    if (auto put = server->put_file("bench/installer.b64", text); !put) {
        std::printf("update_bench: %s\n", put.error().c_str());
        return 1;
    }
    (void)server->set_route(e2e::panel_path(), test::Reply::html(sending_page()));

    auto program = e2e::start_program(QOVRA_PROGRAM);
    if (!program) {
        std::printf("update_bench: %s\n", program.error().c_str());
        return 1;
    }
    const bool reported = server->wait_for_reports(1, 240s);
    (void)program->stop(2s);
    if (!reported) {
        std::printf("update_bench: no report\n%s\n", program->stderr_text().c_str());
        return 1;
    }
    const json got = json::parse(server->reports()[0], nullptr, false);
    if (!got.is_object() || !got.contains("ms")) {
        std::printf("update_bench: %s\n", server->reports()[0].c_str());
        return 1;
    }
    const double page_seconds = got["ms"].get<double>() / 1000.0;
    const std::uint64_t received = got["received"].get<std::uint64_t>();

    // The same text, decoded onto the same disk as the download directory.
    const char* tmp = std::getenv("TMPDIR");
    const fs::path temp = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    const fs::path text_file = temp / "update_bench.b64";
    const fs::path out_file = temp / "update_bench.bin";
    std::ofstream(text_file, std::ios::binary) << text;
    const double floor = floor_seconds(text_file, out_file);
    fs::remove(text_file);
    fs::remove(out_file);
    fs::remove(temp / "qovra-update" / "bench.deb");
    if (floor <= 0) {
        std::puts("update_bench: base64 -d failed");
        return 1;
    }

    const double size_mib = static_cast<double>(installer_bytes) / mib;
    const double page_rate = size_mib / page_seconds;
    const double floor_rate = size_mib / floor;
    std::printf("update_bench: %.0f MiB in %zu KiB base64 chunks, received %llu bytes%s\n",
                size_mib, chunk_symbols >> 10, static_cast<unsigned long long>(received),
                received == installer_bytes ? "" : " (INCOMPLETE)");
    std::printf("  page -> qovra_update_chunk: %8.3f s  %8.1f MiB/s\n", page_seconds, page_rate);
    std::printf("  floor base64 -d to disk:    %8.3f s  %8.1f MiB/s\n", floor, floor_rate);
    std::printf("  ratio (floor rate / page rate): %.2f\n", floor_rate / page_rate);
    return 0;
}

} // namespace

int main() {
    return run();
}
