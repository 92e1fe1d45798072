#include "main/commands/speech.h"

#include "base/utf8.h"
#include "main/startup/program_name.h"
#include "main/support/child_process.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace qovra::shell {
namespace {

// Like a saturating float-to-int cast: NaN gives 0, out-of-range values the nearest bound.
std::int32_t saturate_to_int32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<float>(lowest)) {
        return lowest;
    }
    // 2^31 is exactly representable; anything from there up saturates.
    if (value >= 2147483648.0f) {
        return highest;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

float rate_from_json_number(double rate) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (rate > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (rate < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(rate);
}

int rate_number(float rate) {
    float r = rate;
    if (r < 0.1f) {
        r = 0.1f;
    } else if (r > 2.0f) {
        r = 2.0f;
    }
    // Kept in float on purpose: 1.015 must give 1, as (1.015f - 1) * 100 is just below 1.5.
    const float scaled = (r - 1.0f) * 100.0f;
    const std::int32_t rounded = saturate_to_int32(std::round(scaled));
    if (rounded < -100) {
        return -100;
    }
    if (rounded > 100) {
        return 100;
    }
    return rounded;
}

std::string_view language_part(std::string_view lang) {
    return lang.substr(0, lang.find_first_of("-_"));
}

std::vector<std::string> speak_arguments(std::string_view text,
                                         std::optional<std::string_view> lang, float rate) {
    std::vector<std::string> arguments{std::string(tts_backend_name), "-r",
                                       std::to_string(rate_number(rate))};
    if (lang) {
        arguments.emplace_back("-l");
        arguments.emplace_back(language_part(*lang));
    }
    arguments.emplace_back("--");
    arguments.emplace_back(text);
    return arguments;
}

std::optional<std::string> Speech::find_tts_backend() const {
    const std::string argv[] = {"which", std::string(tts_backend_name)};
    auto which = ChildProcess::start(
        argv, {.out = ChildStream::null_device, .err = ChildStream::null_device});
    if (!which || !exited_with_success(which->wait())) {
        return std::nullopt;
    }
    return std::string(tts_backend_name);
}

void Speech::tell_backend_missing() {
    if (told_missing_) {
        return;
    }
    told_missing_ = true;
    const std::string line = std::string(program_name) + ": " + std::string(tts_backend_name) +
                             " not found on PATH: the page's speech commands will not speak\n";
    std::fputs(line.c_str(), stderr);
}

bool Speech::tts_available() {
    if (!probed_) {
        available_ = find_tts_backend().has_value();
        probed_ = true;
        if (!available_) {
            tell_backend_missing();
        }
    }
    return available_;
}

void Speech::cancel_speech(const std::string& backend) const {
    const std::string argv[] = {backend, "-C"};
    // Whether the cancel could run or how it ended does not change what happens next.
    if (auto cancel = ChildProcess::start(argv, {})) {
        cancel->wait();
    }
}

std::expected<void, std::string> Speech::tts_speak(std::string_view text,
                                                   std::optional<std::string_view> lang,
                                                   std::optional<double> rate) {
    const auto backend = find_tts_backend();
    if (!backend) {
        tell_backend_missing();
        return std::unexpected(std::string(no_tts_backend));
    }
    const std::string_view cut = base::utf8::first_code_points(text, tts_max_scalars);
    // Nothing to say: leave whatever is being spoken alone.
    if (base::utf8::trim_white_space(cut).empty()) {
        return {};
    }
    cancel_speech(*backend);
    const std::vector<std::string> argv =
        speak_arguments(cut, lang, rate_from_json_number(rate.value_or(1.0)));
    auto speaker = ChildProcess::start(
        argv, {.out = ChildStream::null_device, .err = ChildStream::null_device});
    if (!speaker) {
        return std::unexpected(std::move(speaker.error()));
    }
    // Dropping the handle hands the speaker to the background reaper; it is not waited for here.
    return {};
}

void Speech::tts_stop() {
    if (const auto backend = find_tts_backend()) {
        cancel_speech(*backend);
    } else {
        tell_backend_missing();
    }
}

Speech& process_speech() {
    static Speech speech;
    return speech;
}

} // namespace qovra::shell
