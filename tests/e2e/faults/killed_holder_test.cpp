// A holder of device.lock dies by SIGKILL, with no chance to give the lock back: the next
// caller, already waiting, takes it once the file has been left unrefreshed for the stale age,
// and not before.
#include "harness/harness.h"
#include "qovra/signin/lock.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace signin = qovra::signin;
namespace test = qovra::test;
using namespace std::chrono_literals;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's modification time on the wall clock, as the stale rule reads it.
std::optional<std::chrono::system_clock::time_point> modified_at(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

double seconds(std::chrono::system_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

TEST(KilledLockHolder, WaiterTakesTheLockOnceTheDeadHoldersFileIsStale) {
    QOVRA_REQUIRE_SANDBOX();
    auto temp = test::TempDir::create("faults-lock");
    ASSERT_TRUE(temp) << temp.error();
    const fs::path dir = temp->path() / "signin";
    const fs::path lock_file = dir / "device.lock";

    auto holder = test::ChildProcess::spawn({QOVRA_LOCK_HELPER, "hold", dir.string(), "60000"},
                                            test::ChildProcess::Options().capture_out());
    ASSERT_TRUE(holder) << holder.error();
    ASSERT_TRUE(test::wait_until(
        [&] { return holder->stdout_text().find("held") != std::string::npos; }, 5s))
        << holder->stdout_text();
    const auto taken_at = modified_at(lock_file);
    ASSERT_TRUE(taken_at);

    // A caller that starts waiting while the holder is alive.
    auto waiter = std::async(std::launch::async, [&] {
        auto lock = signin::acquire_device_lock(dir, 28s);
        return std::pair(std::move(lock), std::chrono::system_clock::now());
    });

    // Killed after it has kept its file young once, so the stale age runs from its last sign
    // of life and not from the moment it took the lock.
    ASSERT_TRUE(test::wait_until([&] { return modified_at(lock_file) > taken_at; }, 7s))
        << "the live holder never refreshed its lock";
    const auto last_refresh = *modified_at(lock_file);
    const auto status = holder->kill();
    EXPECT_EQ(status.signal, SIGKILL) << test::describe(status);
    ASSERT_TRUE(fs::exists(lock_file)) << "a killed holder cannot remove its file";
    EXPECT_EQ(modified_at(lock_file), last_refresh) << "nobody refreshes a dead holder's lock";

    ASSERT_EQ(waiter.wait_for(35s), std::future_status::ready) << "the waiter hung";
    auto [lock, obtained_at] = waiter.get();
    ASSERT_TRUE(lock) << "the dead holder kept the lock: "
                      << (lock.error().timed_out ? "timed out" : lock.error().text);
    const auto stale_for = obtained_at - last_refresh;
    EXPECT_GT(stale_for, signin::lock_stale_age)
        << "broken while young, after " << seconds(stale_for) << " s";
    EXPECT_LT(stale_for, signin::lock_stale_age + 1s)
        << "taken only " << seconds(stale_for) << " s after the holder's last refresh";
    EXPECT_EQ(slurp(lock_file), std::to_string(::getpid()) + "\n");
    lock->release();
    EXPECT_FALSE(fs::exists(lock_file));
}

// The sign-in directory exists but its file system takes no new file: the lock cannot be made
// at all, which is an error at once and not a wait for a holder that does not exist.
TEST(LockOnABrokenFileSystem, CreationFailureIsAnErrorAtOnce) {
    QOVRA_REQUIRE_SANDBOX();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root in the sandbox";
    struct Case {
        const char* name;
        const char* mount_options;
        const char* remount_options; // after the directory is made; null for none
    };
    const Case cases[] = {
        {"read-only", "size=64k,mode=0700", "remount,ro"},
        // The root and the sign-in directory take both inodes.
        {"no inode left", "size=64k,nr_inodes=2,mode=0700", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto temp = test::TempDir::create("faults-lock-fs");
        ASSERT_TRUE(temp) << temp.error();
        const fs::path mount_point = temp->path() / "fs";
        fs::create_directory(mount_point);
        auto mounted = test::run_command(
            {"mount", "-t", "tmpfs", "-o", c.mount_options, "qovra-faults", mount_point.string()},
            10s);
        ASSERT_TRUE(mounted && mounted->status.success());
        const fs::path dir = mount_point / "signin";
        ASSERT_TRUE(fs::create_directory(dir));
        if (c.remount_options) {
            auto remounted =
                test::run_command({"mount", "-o", c.remount_options, mount_point.string()}, 10s);
            EXPECT_TRUE(remounted && remounted->status.success());
        }
        const auto start = std::chrono::steady_clock::now();
        auto lock = signin::acquire_device_lock(dir, signin::lock_wait);
        const auto took = std::chrono::steady_clock::now() - start;
        (void)test::run_command({"umount", "-l", mount_point.string()}, 10s);
        ASSERT_FALSE(lock) << "a lock was taken where no file can be made";
        EXPECT_FALSE(lock.error().timed_out) << "waited for a holder that does not exist";
        EXPECT_FALSE(lock.error().text.empty());
        EXPECT_LT(took, 1s) << "the error came only after the wait";
    }
}

} // namespace
