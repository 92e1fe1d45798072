// The progress that the updater reports to pages while an installer arrives.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view update_progress_event = "qovra://update-progress";

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    // -1 while the total is unknown (0).
    std::int32_t percent = -1;

    bool operator==(const UpdateProgress&) const = default;
};

// received / total in percent, rounded half away from zero and capped at 100; -1 for total 0.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total);

// {"received":n,"total":n,"percent":n}, in exactly this key order and without spaces: pages
// may compare the text.
std::string update_progress_json(const UpdateProgress& progress);

// Sends an event with a JSON payload to every page of the application; the framework's name
// check or send failure comes back as an error.
using EventSender =
    std::function<std::expected<void, std::string>(std::string_view name, std::string_view json)>;

std::expected<void, std::string> emit_update_progress(const EventSender& send,
                                                      const UpdateProgress& progress);

} // namespace qovra::shell
