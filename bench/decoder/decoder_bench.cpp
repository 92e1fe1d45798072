// The updater's base64 decoder alone, beside g_base64_decode on the same text: 64 MiB of random
// bytes encoded in one line and with a line break after every 76 symbols. Both must give back
// the bytes before a figure counts. Prints the median rate of several alternating rounds in
// MB/s of decoded bytes (1 MB = 10^6 bytes), the ratio and the goal. Asserts nothing.
#include "base/glib_ref.h"
#include "main/updater/base64.h"
#include "random_bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <glib.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int rounds = 7;
constexpr std::size_t input_bytes = 64u << 20;
constexpr std::size_t line_symbols = 76;
constexpr double rate_goal_mb_s = 1000.0;

using GFree = qovra::base::FreeWith<g_free>;

std::string random_bytes() {
    return qovra::bench::random_bytes(input_bytes, 20260301);
}

std::string encoded(const std::string& bytes) {
    std::unique_ptr<gchar, GFree> text(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return text.get();
}

std::string wrapped(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / line_symbols + 1);
    for (std::size_t at = 0; at < text.size(); at += line_symbols) {
        lines.append(text.substr(at, line_symbols));
        lines += '\n';
    }
    return lines;
}

template <typename Run>
double seconds_of(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each returns the decoded bytes per second in MB/s, or nothing when the decoder did not give
// back `bytes`. Only the call is timed; its output is checked and freed outside.
// The program's decoder writes into the buffer the updater keeps from chunk to chunk, so after
// the first round its pages are already there, as they are for every chunk after the first.
std::optional<double> program_rate(const std::string& text, const std::string& bytes) {
    static std::string kept;
    bool decoded = false;
    const double seconds =
        seconds_of([&] { decoded = qovra::shell::decode_base64_into(text, kept); });
    if (!decoded || kept != bytes)
        return std::nullopt;
    return static_cast<double>(bytes.size()) / 1e6 / seconds;
}

std::optional<double> glib_rate(const std::string& text, const std::string& bytes) {
    std::unique_ptr<guchar, GFree> out;
    gsize length = 0;
    const double seconds = seconds_of([&] { out.reset(g_base64_decode(text.c_str(), &length)); });
    if (!out || std::string_view(reinterpret_cast<const char*>(out.get()), length) != bytes)
        return std::nullopt;
    return static_cast<double>(bytes.size()) / 1e6 / seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main() {
    const std::string bytes = random_bytes();
    const std::string one_line = encoded(bytes);
    const std::string lines = wrapped(one_line);
    const struct {
        const char* name;
        const std::string& text;
    } inputs[] = {{"one line", one_line}, {"lines of 76", lines}};

    std::printf("decoder_bench: %zu MiB of random bytes; MB/s of decoded bytes (1 MB = 10^6 "
                "bytes), medians of %d alternating rounds\n",
                input_bytes >> 20, rounds);
    for (const auto& input : inputs) {
        std::vector<double> program, glib;
        for (int round = 0; round < rounds; ++round) {
            // Alternating, so that neither always finds the caches warm.
            const bool program_first = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool is_program = (turn == 0) == program_first;
                auto got =
                    is_program ? program_rate(input.text, bytes) : glib_rate(input.text, bytes);
                if (!got) {
                    std::printf("decoder_bench: %s, %s: the decoded bytes differ from the input\n",
                                input.name, is_program ? "decode_base64" : "g_base64_decode");
                    return 1;
                }
                (is_program ? program : glib).push_back(*got);
            }
        }
        const double p = median(program), g = median(glib);
        std::printf("decoder, %s (%zu symbols): decode_base64 %.0f MB/s, g_base64_decode %.0f "
                    "MB/s, ratio %.2f (goal >= %.0f MB/s and ratio >= 1.00, %s)\n",
                    input.name, input.text.size(), p, g, p / g, rate_goal_mb_s,
                    p >= rate_goal_mb_s && p >= g ? "met" : "missed");
    }
    return 0;
}
