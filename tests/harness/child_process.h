// A child process owned by the test: spawned in a process group of its own, with optional
// capture of its output, and killed (with the whole group) and reaped when its owner goes away.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qovra::test {

struct ExitStatus {
    int code = -1;  // the exit code when the process exited
    int signal = 0; // the signal that ended it, else 0

    bool exited() const { return signal == 0; }
    bool success() const { return signal == 0 && code == 0; }
};

// "exit code 3", "killed by signal 9".
std::string describe(ExitStatus status);

class ChildProcess {
public:
    struct Options {
        // Added to (or replacing in) the caller's environment.
        std::vector<std::pair<std::string, std::string>> env;
        // Removed from it.
        std::vector<std::string> unset_env;
        bool capture_stdout = false;
        bool capture_stderr = false;
        // Empty: the caller's working directory.
        std::filesystem::path cwd;

        // Chainable, since g++ 12 warns on designated initializers that leave members out:
        //   ChildProcess::Options().set_env("A", "1").capture_output()
        Options& set_env(std::string name, std::string value) {
            env.emplace_back(std::move(name), std::move(value));
            return *this;
        }
        Options& unset(std::string name) {
            unset_env.push_back(std::move(name));
            return *this;
        }
        Options& capture_output() {
            capture_stdout = capture_stderr = true;
            return *this;
        }
        Options& capture_out() {
            capture_stdout = true;
            return *this;
        }
        Options& capture_err() {
            capture_stderr = true;
            return *this;
        }
        Options& in_dir(std::filesystem::path dir) {
            cwd = std::move(dir);
            return *this;
        }
    };

    // argv[0] is looked up on PATH when it holds no '/'. Standard input is /dev/null.
    static std::expected<ChildProcess, std::string> spawn(std::vector<std::string> argv,
                                                          Options options);
    static std::expected<ChildProcess, std::string> spawn(std::vector<std::string> argv) {
        return spawn(std::move(argv), Options{});
    }

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // True until the process has ended (reaps it when it has).
    bool running();

    // The exit status once the process has ended; an error when it is still running after
    // `timeout`, in which case it keeps running.
    std::expected<ExitStatus, std::string> wait(std::chrono::milliseconds timeout);

    // Kills the process group at once and reaps the process.
    ExitStatus kill();

    // Asks the process group to stop (SIGTERM), and kills it when it has not ended in `grace`.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    // What the process has written so far (all of it once it has ended); empty without capture.
    std::string stdout_text() const;
    std::string stderr_text() const;

private:
    ChildProcess() = default;
    void release() noexcept;
    bool reap(bool block);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    std::optional<ExitStatus> status_;
};

// Runs a command to its end, capturing both outputs; kills it when it outlives `timeout`.
struct CommandResult {
    ExitStatus status;
    std::string out;
    std::string err;
};
std::expected<CommandResult, std::string> run_command(std::vector<std::string> argv,
                                                      std::chrono::milliseconds timeout,
                                                      ChildProcess::Options options = {});

} // namespace qovra::test
