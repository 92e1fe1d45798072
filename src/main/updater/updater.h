// The self-updater: a page hands over an installer in base64 chunks, then has it started; the
// program ends shortly afterwards so that the installer can replace it.
#pragma once

#include "main/updater/update_progress.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qovra::shell {

inline constexpr std::string_view bad_base64 = "bad base64";
inline constexpr std::string_view no_download_in_progress = "no download in progress";
inline constexpr std::string_view incomplete_download = "incomplete download";
inline constexpr std::string_view size_mismatch = "size mismatch";
inline constexpr std::string_view failed_to_start_installer = "Failed to start installer: ";

struct UpdateSlotFields {
    // The current download file; none until the first begin.
    std::optional<std::filesystem::path> path;
    // The size the page announced; 0 when unknown.
    std::uint64_t total = 0;
    // Bytes appended since the last begin.
    std::uint64_t received = 0;
};

// The download state the three commands share; one per application, never cleared.
class UpdateSlot {
public:
    UpdateSlotFields snapshot() const {
        std::lock_guard lock(mutex_);
        return fields_;
    }

    template <typename Body>
    decltype(auto) with_lock(Body&& body) {
        std::lock_guard lock(mutex_);
        return std::forward<Body>(body)(fields_);
    }

private:
    // A holder that fails returns an error value and its guard unlocks on the way out, so the
    // slot is never left half-changed behind a lock and "state poisoned" never arises.
    mutable std::mutex mutex_;
    UpdateSlotFields fields_;
};

// `qovra_update_begin`: makes an empty download file for the sanitised `filename` and starts a
// new download in the slot. The file's path as text.
std::expected<std::string, std::string>
qovra_update_begin(UpdateSlot& slot, std::string_view filename, std::optional<std::uint64_t> total);

// `qovra_update_chunk`: appends the decoded `data` to the download file and sends the progress
// through `send` (a failure to send is not the page's problem). The bytes received so far.
std::expected<std::uint64_t, std::string>
qovra_update_chunk(UpdateSlot& slot, std::string_view data, const EventSender& send);

inline constexpr std::chrono::nanoseconds quit_delay{900'000'000};

// Ends the process with `exit_code` from a thread other than the main one: stdio is flushed,
// but exit handlers are not run a second time beside a main thread that may be ending too.
[[noreturn]] void end_process_now(int exit_code);

// How the program ends after an installer was started.
struct QuitAfterLaunch {
    // Asks the event loop to exit the application with `exit_code`; false when the loop no
    // longer takes messages.
    std::function<bool(int exit_code)> request_exit;
    // Shuts the runtime down, for when the process has to end by itself.
    std::function<void()> shut_down;
    std::function<void(std::chrono::nanoseconds)> sleep = [](std::chrono::nanoseconds delay) {
        std::this_thread::sleep_for(delay);
    };
    std::function<void(int exit_code)> exit_process = end_process_now;
};

// The quit thread's body: waits 0.9 s, then asks the event loop to exit with 0, or, when the
// loop is gone, shuts the runtime down and ends the process with 0 itself.
void quit_after_installer_launch(const QuitAfterLaunch& quit);

// `qovra_update_install`: checks the download, starts the installer as its kind needs, starts
// the quit thread and answers at once with the installer's path as text.
std::expected<std::string, std::string> qovra_update_install(UpdateSlot& slot,
                                                             QuitAfterLaunch quit);

} // namespace qovra::shell
