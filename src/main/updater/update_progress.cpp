#include "main/updater/update_progress.h"

#include <algorithm>
#include <cmath>

namespace qovra::shell {

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) {
        return -1;
    }
    const double percent = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    // std::round rounds halves away from zero; the cap keeps the value in range.
    return static_cast<std::int32_t>(std::min(std::round(percent), 100.0));
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
    return {.received = received, .total = total, .percent = update_percent(received, total)};
}

std::string update_progress_json(const UpdateProgress& progress) {
    std::string out = "{\"received\":";
    out += std::to_string(progress.received);
    out += ",\"total\":";
    out += std::to_string(progress.total);
    out += ",\"percent\":";
    out += std::to_string(progress.percent);
    out += '}';
    return out;
}

std::expected<void, std::string> emit_update_progress(const EventSender& send,
                                                      const UpdateProgress& progress) {
    if (!send) {
        return std::unexpected(std::string("no event sender"));
    }
    return send(update_progress_event, update_progress_json(progress));
}

} // namespace qovra::shell
