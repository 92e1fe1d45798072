// Native speech for the panel through the speech-dispatcher client, run by name from PATH.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::shell {

inline constexpr std::string_view tts_backend_name = "spd-say";
inline constexpr std::size_t tts_max_scalars = 400;
inline constexpr std::string_view no_tts_backend = "no tts backend";

// A JSON number as the 32-bit float nearest to it; beyond the float range it becomes an infinity,
// which the rate clamp then treats like any other too-large or too-small rate.
float rate_from_json_number(double rate);

// The backend's rate number for a speaking rate, where 1.0 is normal: the rate clamped to
// 0.1 ... 2.0, then (rate - 1) * 100 in 32-bit float arithmetic, rounded half away from zero,
// clamped to -100 ... 100.
int rate_number(float rate);

// The language part the backend wants: `lang` up to its first "-" or "_" ("fa-IR" gives "fa").
std::string_view language_part(std::string_view lang);

// The full argument list for speaking `text` (already cut), program name first. The text comes
// after "--" so that a text beginning with "-" is spoken rather than read as an option.
std::vector<std::string> speak_arguments(std::string_view text,
                                         std::optional<std::string_view> lang, float rate);

// The three speech commands. The availability cache lives in the object so that a test can
// start from an unprobed state; the program uses `process_speech()`. Not thread-safe: the
// commands run on the main thread.
class Speech {
public:
    // "spd-say" when `which spd-say` exits with status 0; nothing otherwise.
    std::optional<std::string> find_tts_backend() const;

    // Every command that finds no backend answers as if speech were merely unavailable; the
    // first of them in the object's life also writes one line on standard error, so that a
    // silent panel can be told from a missing speech program.

    // Probes once per object and keeps the first answer.
    bool tts_available();

    // Cancels current speech and speaks the first 400 characters of `text`; a blank text does
    // nothing at all. The speaking process is not waited for. Fails with "no tts backend" or
    // the operating system's error text when the speaker cannot be started.
    std::expected<void, std::string> tts_speak(std::string_view text,
                                               std::optional<std::string_view> lang,
                                               std::optional<double> rate);

    // Cancels current speech when a backend is there; never fails.
    void tts_stop();

private:
    void cancel_speech(const std::string& backend) const;
    void tell_backend_missing();

    bool probed_ = false;
    bool available_ = false;
    bool told_missing_ = false;
};

Speech& process_speech();

} // namespace qovra::shell
