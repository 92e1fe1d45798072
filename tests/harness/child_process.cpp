/*
 * Starts a program through posix_spawn, collects its exit status once and keeps its captured
 * output readable. spawn() prepares environment, descriptors and attributes, then records the pid
 * and a pidfd; running(), wait(), kill() and stop() learn of the end through reap(), which stores
 * the result in status_. Output goes to anonymous memory files instead of pipes, so a child that
 * writes a lot cannot stall on a full pipe, and the text can be read during or after the run.
 * run_command() chains these steps for one-shot commands.
 */
#include "harness/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qovra::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The caller's environment with the options applied, in a form execve takes.
std::vector<std::string> build_environment(const ChildProcess::Options& options) {
    // Keyed by name, so a later entry replaces an earlier one and the result holds each variable
    // once.
    std::map<std::string, std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Splits at the first '=', so "A=b=c" becomes name "A" with value "b=c".
        entries[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    // Removals come before additions: a name listed in both unset_env and env ends up set to the
    // value from env.
    for (const auto& name : options.unset_env) {
        entries.erase(name);
    }
    for (const auto& [name, value] : options.env) {
        entries[name] = value;
    }
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const auto& [name, value] : entries) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// Builds the null-terminated pointer array that the spawn calls expect. The pointers lead into the
// strings of `texts`, which must stay alive and unchanged for as long as the array is in use.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

std::string read_whole(int fd) {
    if (fd < 0) {
        return {};
    }
    std::string result;
    char buffer[65536];
    // The descriptor shares its file offset with the child's copy made by dup2. pread with an
    // offset of its own leaves the shared one alone, so reading in mid-run does not move the place
    // where the child writes next, and each call starts again from the beginning.
    off_t offset = 0;
    while (true) {
        ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
    return result;
}

// Splits a waitpid status into code or signal: an exit with 3 gives code 3 and signal 0, a death
// by SIGKILL gives code -1 and signal 9.
ExitStatus status_from(int raw) {
    if (WIFSIGNALED(raw)) {
        return ExitStatus{.code = -1, .signal = WTERMSIG(raw)};
    }
    return ExitStatus{.code = WEXITSTATUS(raw), .signal = 0};
}

// Owns the posix_spawn attribute objects for the length of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

std::string describe(ExitStatus status) {
    if (status.signal != 0) {
        return "killed by signal " + std::to_string(status.signal) + " (" +
               ::strsignal(status.signal) + ")";
    }
    return "exit code " + std::to_string(status.code);
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(std::vector<std::string> argv,
                                                             Options options) {
    if (argv.empty()) {
        return std::unexpected("spawn: empty argv");
    }
    // Until pid_ is set, an early return merely closes the descriptors opened so far, through the
    // destructor.
    ChildProcess child;
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.capture_stdout) {
        // Close-on-exec applies to this descriptor only; the copy that dup2 puts on standard
        // output stays open in the new program.
        child.stdout_fd_ = ::memfd_create("stdout", MFD_CLOEXEC);
        if (child.stdout_fd_ < 0) {
            return std::unexpected(errno_text("memfd_create", errno));
        }
        posix_spawn_file_actions_adddup2(&setup.actions, child.stdout_fd_, STDOUT_FILENO);
    }
    if (options.capture_stderr) {
        child.stderr_fd_ = ::memfd_create("stderr", MFD_CLOEXEC);
        if (child.stderr_fd_ < 0) {
            return std::unexpected(errno_text("memfd_create", errno));
        }
        posix_spawn_file_actions_adddup2(&setup.actions, child.stderr_fd_, STDERR_FILENO);
    }
    if (!options.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd.c_str());
    }
    // A group of its own, so that kill() reaches whatever the child starts; default signal
    // handling and an empty mask, whatever the test runner set for itself.
    sigset_t all_signals;
    sigset_t no_signals;
    sigfillset(&all_signals);
    sigemptyset(&no_signals);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    // The three setters above take effect only when their flags are set here.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> env = build_environment(options);
    // argv and env must not change from here until the spawn call returns, since these arrays
    // point into them.
    std::vector<char*> argv_pointers = pointers_to(argv);
    std::vector<char*> env_pointers = pointers_to(env);
    bool search_path = argv[0].find('/') == std::string::npos;
    pid_t pid = -1;
    int error = search_path
                    ? ::posix_spawnp(&pid, argv[0].c_str(), &setup.actions, &setup.attributes,
                                     argv_pointers.data(), env_pointers.data())
                    : ::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes,
                                    argv_pointers.data(), env_pointers.data());
    // The posix_spawn functions return the error number instead of setting errno.
    if (error != 0) {
        return std::unexpected(errno_text("spawn " + argv[0], error));
    }
    child.pid_ = pid;
    // A failure leaves -1 here, which is not treated as an error: wait() then falls back to short
    // sleeps.
    child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)), status_(std::exchange(other.status_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Ends the process held so far and closes its descriptors before they are overwritten; the
        // self-assignment check keeps this from killing the very process being kept.
        release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        stdout_fd_ = std::exchange(other.stdout_fd_, -1);
        stderr_fd_ = std::exchange(other.stderr_fd_, -1);
        status_ = std::exchange(other.status_, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() noexcept {
    // A process with a stored status has been reaped and needs no kill. A moved-from object has
    // pid -1 and its descriptors at -1, so nothing happens for it.
    if (pid_ > 0 && !status_) {
        kill();
    }
    for (int* fd : {&pidfd_, &stdout_fd_, &stderr_fd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    pid_ = -1;
}

// Stores the exit status in status_ when the process has ended and returns whether one is known.
// waitpid hands out a status just once, so later calls answer from status_. With `block` false it
// returns false at once for a process that is still running.
bool ChildProcess::reap(bool block) {
    if (status_) {
        return true;
    }
    if (pid_ <= 0) {
        return false;
    }
    int raw = 0;
    while (true) {
        pid_t got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
        if (got == pid_) {
            status_ = status_from(raw);
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Reaped elsewhere (a SIGCHLD handler set to ignore, say): nothing more to learn.
            status_ = ExitStatus{};
            return true;
        }
        return false;
    }
}

bool ChildProcess::running() {
    return !reap(false);
}

// The process is checked before the clock, so a timeout of zero still returns the status of one
// that has already ended. Running out of time sends no signal; the caller decides what follows.
std::expected<ExitStatus, std::string> ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!reap(false)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::unexpected("still running after " + std::to_string(timeout.count()) +
                                   " ms");
        }
        // A pidfd becomes readable when the process ends, so poll wakes at once. Each poll lasts
        // at most a second: with 2500 ms left, the loop polls for about 1000, 1000 and 500 ms.
        if (pidfd_ >= 0) {
            pollfd ready{.fd = pidfd_, .events = POLLIN, .revents = 0};
            ::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    return *status_;
}

ExitStatus ChildProcess::kill() {
    // With a status already stored no signal goes out, and the stored status is returned.
    if (!status_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        // Blocking is acceptable because SIGKILL cannot be caught or ignored.
        reap(true);
    }
    return status_.value_or(ExitStatus{});
}

ExitStatus ChildProcess::stop(std::chrono::milliseconds grace) {
    if (!status_ && pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        // wait() reaps the leader if it ends within `grace`, and its own status is returned, for
        // example code 0 after an orderly shutdown. Otherwise kill() below ends the group by
        // force.
        if (auto status = wait(grace)) {
            ::kill(-pid_, SIGKILL); // whatever of the group outlived its leader
            return *status;
        }
    }
    return kill();
}

std::string ChildProcess::stdout_text() const {
    return read_whole(stdout_fd_);
}
std::string ChildProcess::stderr_text() const {
    return read_whole(stderr_fd_);
}

std::expected<CommandResult, std::string> run_command(std::vector<std::string> argv,
                                                      std::chrono::milliseconds timeout,
                                                      ChildProcess::Options options) {
    options.capture_stdout = true;
    options.capture_stderr = true;
    // Copied now because argv is moved into spawn() and the name is needed for the timeout
    // message.
    std::string name = argv.empty() ? std::string() : argv[0];
    auto child = ChildProcess::spawn(std::move(argv), std::move(options));
    if (!child) {
        return std::unexpected(child.error());
    }
    auto status = child->wait(timeout);
    if (!status) {
        // Killing before reading stderr means the message holds what the command wrote up to its
        // end.
        child->kill();
        return std::unexpected(name + ": " + status.error() + "; stderr: " + child->stderr_text());
    }
    return CommandResult{
        .status = *status, .out = child->stdout_text(), .err = child->stderr_text()};
}

} // namespace qovra::test
