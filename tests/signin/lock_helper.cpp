// A process that takes device.lock the way every program of the family does, for the lock
// tests: hold it for a while, or change a shared counter under it; or one that sits on the
// sign-in directory's flock, under which every removal of the lock file happens.
//   lock_helper hold DIR MILLISECONDS
//   lock_helper count DIR COUNTER_FILE GO_FILE TIMEOUT_MILLISECONDS
//   lock_helper hold-directory DIR MILLISECONDS
// Exit codes: 0 done, 2 lock not obtained, 3 the lock file was not ours at the end,
// 4 another holder was inside at the same time, 64 bad usage.
#include "qovra/signin/lock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int hold(const fs::path& dir, std::chrono::milliseconds duration) {
    auto lock = qovra::signin::acquire_device_lock(dir, qovra::signin::lock_wait);
    if (!lock) {
        std::printf("busy %s\n", lock.error().text.c_str());
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(duration);
    const bool still_ours = slurp(lock->path()) == std::to_string(::getpid()) + "\n";
    lock->release();
    return still_ours ? 0 : 3;
}

int count(const fs::path& dir, const fs::path& counter, const fs::path& go,
          std::chrono::milliseconds timeout) {
    // Start together with the others, so that they all meet the lock at once: every reader
    // of the FIFO wakes when the test opens it for writing.
    const int barrier = ::open(go.c_str(), O_RDONLY);
    if (barrier < 0)
        return 64;
    ::close(barrier);
    auto lock = qovra::signin::acquire_device_lock(dir, timeout);
    if (!lock)
        return 2;
    const fs::path inside = counter.string() + ".inside";
    const int mark = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (mark < 0)
        return 4;
    ::close(mark);
    long value = 0;
    {
        std::ifstream in(counter);
        in >> value;
    }
    std::this_thread::sleep_for(2ms); // widen the window in which a second holder would collide
    {
        std::ofstream out(counter, std::ios::trunc);
        out << value + 1 << "\n";
    }
    ::unlink(inside.c_str());
    lock->release();
    return 0;
}

// Holds the flock of the directory itself, the way a remover does, and ends without
// unlocking: the kernel drops it with the process.
int hold_directory(const fs::path& dir, std::chrono::milliseconds duration) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::printf("busy %s\n", std::strerror(errno));
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(duration);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 4)
        return hold(argv[2], std::chrono::milliseconds(std::stol(argv[3])));
    if (mode == "count" && argc == 6)
        return count(argv[2], argv[3], argv[4], std::chrono::milliseconds(std::stol(argv[5])));
    if (mode == "hold-directory" && argc == 4)
        return hold_directory(argv[2], std::chrono::milliseconds(std::stol(argv[3])));
    std::fprintf(stderr, "usage: lock_helper hold DIR MS | count DIR COUNTER GO TIMEOUT_MS"
                         " | hold-directory DIR MS\n");
    return 64;
}
