#include "qovra/signin/lock.h"

#include "base/unique_fd.h"
#include "signin_dir_handle.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace qovra::signin {

namespace {

constexpr const char* lock_name = "device.lock";
// A release runs when an operation ends, often on its way back to the user: it waits this long
// for another remover at most, like a taker does.
constexpr std::chrono::milliseconds release_wait{3000};

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

FileId id_of(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// More than the stale age in the past, and not in the future: exactly 20 s is still young.
bool is_stale(const timespec& modified) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const auto to_ns = [](const timespec& t) {
        return static_cast<__int128>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const __int128 age = to_ns(now) - to_ns(modified);
    return age > static_cast<__int128>(
                     std::chrono::duration_cast<std::chrono::nanoseconds>(lock_stale_age).count());
}

// Every removal of the lock file happens under an flock of the sign-in directory, so a
// removal checks and unlinks one and the same file: a waiter never removes a lock that
// another waiter has just taken after breaking the stale one, and a late release never
// removes a successor's lock. Creation needs no flock: O_EXCL decides who holds. The kernel
// drops the flock with its process, so it can never go stale itself. It is only ever tried
// without blocking: a process that sits on it (stopped, or hung while removing) must not hold
// every other program past its own time-out.
class DirectoryRemovalGuard {
public:
    // Tries again every retry interval until `deadline`, and never sleeps past it.
    DirectoryRemovalGuard(int dir_fd, std::chrono::steady_clock::time_point deadline)
        : dir_fd_(dir_fd) {
        for (;;) {
            if (::flock(dir_fd_, LOCK_EX | LOCK_NB) == 0) {
                state_ = State::Locked;
                return;
            }
            if (errno == EINTR)
                continue;
            // Only EWOULDBLOCK says that somebody else is removing. Any other failure (ENOLCK,
            // EOPNOTSUPP, EINVAL: a file system without working flock) tends to repeat on every
            // try, and refusing would then keep a stale lock there for good; going on with the
            // check alone leaves just the narrow race between two removers that the flock
            // closes where it works.
            if (errno != EWOULDBLOCK) {
                state_ = State::Unsupported;
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                state_ = State::Busy;
                return;
            }
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(lock_retry_interval, deadline - now));
        }
    }
    ~DirectoryRemovalGuard() {
        if (state_ == State::Locked)
            ::flock(dir_fd_, LOCK_UN);
    }
    DirectoryRemovalGuard(const DirectoryRemovalGuard&) = delete;
    DirectoryRemovalGuard& operator=(const DirectoryRemovalGuard&) = delete;

    bool busy() const { return state_ == State::Busy; }

private:
    enum class State { Locked, Busy, Unsupported };
    int dir_fd_;
    State state_ = State::Busy;
};

// The library does not link the program's log, so it writes the same line itself: prefix,
// message and line feed in one write, so that lines of several programs never interleave.
void log_line(std::string_view message) {
    std::string line = "[qovra-signin] ";
    line.append(message).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

enum class BreakOutcome { Retry, Busy, Failed };

// Removes the lock file only if it is still the file that was judged stale.
BreakOutcome break_stale_lock(int dir_fd, FileId judged,
                              std::chrono::steady_clock::time_point deadline) {
    DirectoryRemovalGuard removal(dir_fd, deadline);
    if (removal.busy())
        return BreakOutcome::Busy;
    struct stat info {};
    if (::fstatat(dir_fd, lock_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return BreakOutcome::Retry; // gone already
    if (id_of(info) != judged || !is_stale(info.st_mtim))
        return BreakOutcome::Retry; // someone else's fresh lock now: the next attempt waits
    if (::unlinkat(dir_fd, lock_name, 0) != 0 && errno != ENOENT)
        return BreakOutcome::Failed;
    return BreakOutcome::Retry;
}

void write_holder_pid(int fd) {
    const std::string content = std::to_string(::getpid()) + "\n";
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

struct DeviceLock::State {
    std::filesystem::path path;
    bool held = true;
    base::UniqueFd dir_fd;
    base::UniqueFd lock_fd;
    FileId id;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread refresher;

    void start_refresher() {
        try {
            refresher = std::thread([this] { refresh_until_stopped(); });
        } catch (const std::system_error&) {
            // Without a refresher the lock still works; only a slow holder may lose it.
        }
    }

    void refresh_until_stopped() {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        while (!stopping) {
            wake.wait_for(lock, lock_refresh_interval, [this] { return stopping; });
            if (stopping || std::chrono::steady_clock::now() - start > lock_refresh_limit)
                return;
            // Through the held descriptor: a path might name someone else's file by now.
            ::futimens(lock_fd.get(), nullptr);
        }
    }

    void stop_refresher() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (refresher.joinable())
            refresher.join();
    }

    void release() {
        if (!held)
            return;
        held = false;
        stop_refresher();
        {
            DirectoryRemovalGuard removal(dir_fd.get(),
                                          std::chrono::steady_clock::now() + release_wait);
            struct stat info {};
            if (removal.busy())
                // Left behind, the file goes stale and the next taker breaks it.
                log_line("lock: release left device.lock (directory busy)");
            else if (::fstatat(dir_fd.get(), lock_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     id_of(info) == id)
                ::unlinkat(dir_fd.get(), lock_name, 0);
        }
        lock_fd.reset();
        dir_fd.reset();
    }
};

class LockAcquirer {
public:
    static DeviceLock make(std::unique_ptr<DeviceLock::State> state) {
        return DeviceLock(std::move(state));
    }
};

DeviceLock::DeviceLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;
DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}
DeviceLock::~DeviceLock() {
    release();
}

void DeviceLock::release() {
    if (state_)
        state_->release();
}

bool DeviceLock::held() const {
    return state_ && state_->held;
}

const std::filesystem::path& DeviceLock::path() const {
    static const std::filesystem::path none;
    return state_ ? state_->path : none;
}

std::expected<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                           std::chrono::milliseconds timeout) {
    if (auto created = create_signin_dir(dir); !created)
        return std::unexpected(LockFailure{false, created.error()});
    auto dir_fd = open_signin_dir(dir);
    if (!dir_fd)
        return std::unexpected(LockFailure{false, dir_fd.error()});
    ::fchmod(dir_fd->get(), 0700);

    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + timeout;
    for (;;) {
        base::UniqueFd fd(::openat(dir_fd->get(), lock_name,
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) {
            auto state = std::make_unique<DeviceLock::State>();
            write_holder_pid(fd.get());
            struct stat info {};
            ::fstat(fd.get(), &info);
            state->path = dir / lock_name;
            state->id = id_of(info);
            state->dir_fd = std::move(*dir_fd);
            state->lock_fd = std::move(fd);
            state->start_refresher();
            return LockAcquirer::make(std::move(state));
        }
        if (errno != EEXIST)
            return std::unexpected(LockFailure{false, os_error_text(errno)});

        struct stat info {};
        if (::fstatat(dir_fd->get(), lock_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            is_stale(info.st_mtim) &&
            break_stale_lock(dir_fd->get(), id_of(info), deadline) == BreakOutcome::Retry)
            continue; // at once, without waiting or checking the time-out

        if (std::chrono::steady_clock::now() - start >= timeout)
            return std::unexpected(LockFailure{true, "timed out"});
        std::this_thread::sleep_for(lock_retry_interval);
    }
}

} // namespace qovra::signin
