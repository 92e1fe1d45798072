#include "main/support/child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qovra::shell {
namespace {

class SpawnFileActions {
public:
    SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ok_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool ok() const { return ok_; }
    int to_null_device(int fd) {
        return ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    // The caller may have signals blocked or SIGPIPE ignored (toolkits do); the child should
    // start from the defaults.
    int reset_signals() {
        sigset_t none;
        sigemptyset(&none);
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        if (int e = ::posix_spawnattr_setsigmask(&attributes_, &none); e != 0) {
            return e;
        }
        if (int e = ::posix_spawnattr_setsigdefault(&attributes_, &pipe_only); e != 0) {
            return e;
        }
        return ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

std::optional<int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return status;
}

} // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(std::span<const std::string> argv,
                                                             ChildStreams streams) {
    if (argv.empty()) {
        return std::unexpected(error_text(EINVAL));
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        // An argument vector cannot carry a NUL; cutting the text there would pass something
        // other than what was asked for.
        if (argument.find('\0') != std::string::npos) {
            return std::unexpected(error_text(EINVAL));
        }
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return std::unexpected(error_text(ENOMEM));
    }
    if (streams.out == ChildStream::null_device) {
        if (int e = actions.to_null_device(STDOUT_FILENO); e != 0) {
            return std::unexpected(error_text(e));
        }
    }
    if (streams.err == ChildStream::null_device) {
        if (int e = actions.to_null_device(STDERR_FILENO); e != 0) {
            return std::unexpected(error_text(e));
        }
    }
    if (int e = attributes.reset_signals(); e != 0) {
        return std::unexpected(error_text(e));
    }
    pid_t pid = -1;
    // glibc reports a failed exec (program not found, not executable) as posix_spawnp's result.
    if (int e = ::posix_spawnp(&pid, pointers[0], actions.get(), attributes.get(), pointers.data(),
                               environ);
        e != 0) {
        return std::unexpected(error_text(e));
    }
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        reap_in_background();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    reap_in_background();
}

std::optional<int> ChildProcess::wait() {
    if (pid_ < 0) {
        return std::nullopt;
    }
    const pid_t pid = pid_;
    pid_ = -1;
    return wait_for(pid);
}

void ChildProcess::reap_in_background() noexcept {
    if (pid_ < 0) {
        return;
    }
    const pid_t pid = pid_;
    pid_ = -1;
    try {
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: waiting here is slower but still leaves no zombie behind.
        wait_for(pid);
    }
}

bool exited_with_success(std::optional<int> wait_status) {
    return wait_status && WIFEXITED(*wait_status) && WEXITSTATUS(*wait_status) == 0;
}

} // namespace qovra::shell
