// Child processes started by name on PATH, without a shell, owned by a value: a child is either
// waited for or handed to a background reaper, never left as a zombie.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace qovra::shell {

enum class ChildStream { inherit, null_device };

struct ChildStreams {
    ChildStream out = ChildStream::inherit;
    ChildStream err = ChildStream::inherit;
};

class ChildProcess {
public:
    // Runs argv[0], looked up on PATH, with `argv`; standard input is always inherited. Fails
    // with the operating system's error text when the program cannot be started.
    static std::expected<ChildProcess, std::string> start(std::span<const std::string> argv,
                                                          ChildStreams streams);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child that was not waited for is reaped on a background thread.
    ~ChildProcess();

    // Blocks until the child ends; its wait status, or nothing when it cannot be waited for.
    std::optional<int> wait();

    pid_t pid() const { return pid_; }

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    void reap_in_background() noexcept;

    pid_t pid_ = -1;
};

// Whether a wait status means a normal exit with status 0.
bool exited_with_success(std::optional<int> wait_status);

} // namespace qovra::shell
