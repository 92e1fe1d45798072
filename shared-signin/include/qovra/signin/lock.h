// device.lock: the cross-process lock that serialises every change of the shared record.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace qovra::signin {

inline constexpr std::chrono::milliseconds lock_wait{3000};
// A lock file older than this is taken to be left behind by a holder that is gone.
inline constexpr std::chrono::seconds lock_stale_age{20};
inline constexpr std::chrono::milliseconds lock_retry_interval{40};
// A holder keeps its file young this often, for this long at most, so a slow holder is not
// taken for a dead one while one that hangs can still be broken.
inline constexpr std::chrono::seconds lock_refresh_interval{5};
inline constexpr std::chrono::seconds lock_refresh_limit{60};

// The guard of an obtained lock; releasing it (or dropping it) removes the lock file.
class DeviceLock {
public:
    DeviceLock(DeviceLock&&) noexcept;
    DeviceLock& operator=(DeviceLock&&) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    // Removes the lock file if it is still the one this guard created; safe to call again.
    void release();

    bool held() const;
    const std::filesystem::path& path() const;

    struct State;

private:
    friend class LockAcquirer;
    explicit DeviceLock(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct LockFailure {
    bool timed_out = false; // else `text` is the operating system's description
    std::string text;
};

std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                           std::chrono::milliseconds timeout);

} // namespace qovra::signin
