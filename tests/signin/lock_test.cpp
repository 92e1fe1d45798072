/*
 * Exercises the lock file device.lock from threads, from this process and from helper processes:
 * taking it, waiting for it, breaking a stale one and giving it back. Tests plant a file with a
 * chosen age or start a helper that holds the lock, then look at the file's content, its inode and
 * the time taken. Two locks are in play: the file itself says who holds the device lock, while a
 * flock on its directory guards the removal of that file. A helper must have reported "held"
 * before the test goes on, or the two would race.
 */
#include "harness/child_process.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"
#include "qovra/signin/lock.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace signin = qovra::signin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qovra::test::ChildProcess;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a file's modification time `offset` away from now (negative: in the past).
void set_age(const fs::path& path, std::chrono::milliseconds offset) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(offset);
    // Split into whole seconds and a remainder, as timespec needs nanoseconds from 0 to 999999999.
    // For example, 1000.2 s with an offset of -0.5 s gives 999.7 s, which becomes 999 and
    // 700000000.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(total);
    const timespec times[2] = {{secs.count(), (total - secs).count()},
                               {secs.count(), (total - secs).count()}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Tells a file left alone from one removed and made again, even when both hold the same text.
// Returns 0 when there is no file; a symbolic link is not followed.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class DeviceLockTest : public testing::Test {
protected:
    void SetUp() override {
        auto made = qovra::test::TempDir::create("signin-lock");
        ASSERT_TRUE(made) << made.error();
        temp_.emplace(std::move(*made));
        // Neither "a" nor "signin" exists yet, so the first taker has to create both unless the
        // test does so beforehand.
        dir_ = temp_->path() / "a" / "signin";
    }
    fs::path lock_file() const { return dir_ / "device.lock"; }

    // A lock file that some holder left behind, `age` old.
    void plant_lock(std::chrono::milliseconds age, std::string content = "999999\n") {
        fs::create_directories(dir_);
        std::ofstream(lock_file()) << content;
        // The age is turned into an offset from now: 5s sets the time five seconds back, and -60s
        // sets it a minute ahead.
        set_age(lock_file(), -age);
    }

    ChildProcess start_helper(std::vector<std::string> args) {
        // The helper's path goes first, as the program to run; the caller passes the mode and its
        // arguments.
        args.insert(args.begin(), QOVRA_LOCK_HELPER);
        ChildProcess::Options options;
        options.capture_output();
        auto child = ChildProcess::spawn(std::move(args), options);
        EXPECT_TRUE(child) << child.error();
        return std::move(*child);
    }

    // Starts a helper that holds the lock for `duration` and waits until it does.
    ChildProcess start_holder(std::chrono::milliseconds duration) {
        ChildProcess holder =
            start_helper({"hold", dir_.string(), std::to_string(duration.count())});
        // The helper prints "held" only once it has the lock, so after this the test's own attempt
        // cannot come first.
        EXPECT_TRUE(qovra::test::wait_until(
            [&] { return holder.stdout_text().find("held") != std::string::npos; }, 5000ms))
            << holder.stdout_text();
        return holder;
    }

    // Starts a process that sits on the flock of the sign-in directory, the one every removal
    // of the lock file takes, for `duration`, and waits until it does.
    ChildProcess start_directory_holder(std::chrono::milliseconds duration) {
        // The helper opens the directory but does not create it.
        fs::create_directories(dir_);
        ChildProcess holder =
            start_helper({"hold-directory", dir_.string(), std::to_string(duration.count())});
        EXPECT_TRUE(qovra::test::wait_until(
            [&] { return holder.stdout_text().find("held") != std::string::npos; }, 5000ms))
            << holder.stdout_text();
        return holder;
    }

    // Locks and child processes are locals of the test bodies and are destroyed before the
    // fixture, so the directory outlasts them.
    std::optional<qovra::test::TempDir> temp_;
    fs::path dir_;
};

TEST_F(DeviceLockTest, CreatesTheDirectoryAndAFileWithThePid) {
    auto lock = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), lock_file());
    EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()) + "\n");
    // No access for group or others.
    EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    lock->release();
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, DroppingTheGuardReleases) {
    {
        // The inner scope ends the guard's life without a call to release, so its destructor has
        // to remove the file.
        auto lock = signin::acquire_device_lock(dir_, 0ms);
        ASSERT_TRUE(lock);
    }
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, StaleFileOfADeadHolderIsBrokenAtOnce) {
    ChildProcess holder = start_holder(60s);
    holder.kill();
    ASSERT_TRUE(fs::exists(lock_file())) << "a killed holder leaves its file behind";
    // Aged after the kill, because a live holder keeps renewing the file's time. 21 seconds is
    // past the stale limit, while another test holds 19.5 seconds to be still young.
    set_age(lock_file(), -21s);
    const auto start = Clock::now();
    // A zero time-out leaves no room for a second try, so the breaking and the taking must both
    // happen within this one attempt.
    auto lock = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()) + "\n");
}

TEST_F(DeviceLockTest, YoungFileMakesTheCallerWaitThenFail) {
    // Five seconds plus the short wait stays far below the stale limit, so the file cannot turn
    // stale during the test.
    plant_lock(5s);
    const ino_t planted = inode_of(lock_file());
    const auto start = Clock::now();
    auto lock = signin::acquire_device_lock(dir_, 300ms);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().timed_out);
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_EQ(inode_of(lock_file()), planted) << "a young lock is never removed";
}

// The attempt itself must still be made, and the failure is reported as a time-out, as after a
// real wait.
TEST_F(DeviceLockTest, ZeroTimeoutMakesOneAttempt) {
    plant_lock(1s);
    // The quickest of a few tries, so that a busy machine cannot hide or fake a 40 ms wait.
    auto quickest = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        auto lock = signin::acquire_device_lock(dir_, 0ms);
        quickest = std::min(quickest, Clock::now() - start);
        ASSERT_FALSE(lock);
        EXPECT_TRUE(lock.error().timed_out);
    }
    EXPECT_LT(quickest, 35ms) << "no 40 ms wait after the only attempt";
}

TEST_F(DeviceLockTest, AgeJustUnderTheLimitIsNotStale) {
    plant_lock(19500ms);
    // Follows the planting at once, as the file goes on ageing while the test runs.
    EXPECT_FALSE(signin::acquire_device_lock(dir_, 0ms));
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, FileFromTheFutureIsNeverStale) {
    // An age taken without its sign would be 60 seconds and would get the file broken.
    plant_lock(-60s); // modified a minute from now
    auto lock = signin::acquire_device_lock(dir_, 100ms);
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().timed_out);
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, WaiterGetsTheLockOnceTheHolderReleases) {
    ChildProcess holder = start_holder(600ms);
    // Gives up well within the holder's 600 ms; the next call has 3 seconds, enough to outlast it.
    EXPECT_FALSE(signin::acquire_device_lock(dir_, 100ms)) << "held by the helper";
    auto lock = signin::acquire_device_lock(dir_, 3000ms);
    ASSERT_TRUE(lock) << lock.error().text;
    auto status = holder.wait(5000ms);
    ASSERT_TRUE(status);
    // The helper succeeds only if the file still held its own pid at the end, so this also shows
    // that the failed attempt left the file alone.
    EXPECT_TRUE(status->success()) << qovra::test::describe(*status);
}

// Another remover sitting on the directory's flock (stopped, or hung) must not hold a taker
// past its time-out, and the stale file must not be removed behind that remover's back.
TEST_F(DeviceLockTest, StaleLockUnderABusyDirectoryEndsInTheTimeOut) {
    plant_lock(60s);
    const ino_t planted = inode_of(lock_file());
    // Twenty seconds is far longer than the taker's one second. A taker that blocked in flock
    // would come back only after this helper had ended, which the check of running() would show.
    ChildProcess remover = start_directory_holder(20s);
    auto lock = signin::acquire_device_lock(dir_, 1000ms);
    ASSERT_FALSE(lock) << "obtained only after the directory's flock was let go";
    EXPECT_TRUE(lock.error().timed_out) << lock.error().text;
    EXPECT_TRUE(remover.running()) << "the taker waited for the directory's flock";
    EXPECT_EQ(inode_of(lock_file()), planted) << "removed without the directory's flock";
}

TEST_F(DeviceLockTest, StaleLockIsBrokenOnceTheDirectoryIsLetGo) {
    plant_lock(60s);
    ChildProcess remover = start_directory_holder(300ms);
    // The file is stale from the start, so what the taker waits for is the directory's flock, let
    // go after about 300 ms when the helper ends.
    auto lock = signin::acquire_device_lock(dir_, signin::lock_wait);
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()) + "\n");
    auto status = remover.wait(5000ms);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->success()) << qovra::test::describe(*status) << remover.stdout_text();
}

// A release gives up rather than wait on for good: its file goes stale and is broken later.
TEST_F(DeviceLockTest, ReleaseUnderABusyDirectoryLeavesTheFileAndSaysSo) {
    ChildProcess remover = start_directory_holder(20s);
    // Taking the lock works although the directory is busy, since creating the file does not need
    // the flock; removing it does. The hold of 0 ms brings the helper to its release at once.
    ChildProcess holder = start_helper({"hold", dir_.string(), "0"});
    auto status = holder.wait(60s);
    ASSERT_TRUE(status) << status.error();
    // The helper checks its file before it releases, so leaving the file behind still counts as
    // success.
    EXPECT_TRUE(status->success()) << qovra::test::describe(*status) << holder.stdout_text();
    EXPECT_TRUE(remover.running()) << "the release waited for the directory's flock";
    // The pid is that of a process that has ended: the file stays until it is old enough to be
    // broken.
    EXPECT_EQ(slurp(lock_file()), std::to_string(holder.pid()) + "\n");
    EXPECT_EQ(holder.stderr_text(),
              "[qovra-signin] lock: release left device.lock (directory busy)\n");
}

TEST_F(DeviceLockTest, ReleaseRemovesTheFileOnceTheDirectoryIsLetGo) {
    auto lock = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock) << lock.error().text;
    // Started after the lock was taken, so the release is the step that meets the busy directory
    // and has to try again for about 300 ms.
    ChildProcess remover = start_directory_holder(300ms);
    lock->release();
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(fs::exists(lock_file())) << "gave up while the directory was busy for a moment";
}

TEST_F(DeviceLockTest, SecondReleaseRemovesNothing) {
    auto first = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(first);
    first->release();
    auto second = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(second);
    // Both files hold the pid of this process, so comparing contents could not protect the second
    // one. The first guard has to remember that it has already let go.
    first->release();
    EXPECT_TRUE(fs::exists(lock_file())) << "the second holder's file must stay";
    second->release();
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, ReleaseLeavesAFileThatIsNotItsOwn) {
    auto lock = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock);
    // Its lock was broken and somebody else holds a fresh one now.
    fs::remove(lock_file());
    // The other half of the rule: this guard still counts as holding, and it is the foreign pid in
    // the file that stops the removal.
    std::ofstream(lock_file()) << "12345\n";
    lock->release();
    EXPECT_EQ(slurp(lock_file()), "12345\n");
}

TEST_F(DeviceLockTest, MovedGuardReleasesOnce) {
    auto lock = signin::acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(lock);
    // The emptied guard in lock is destroyed later as well and must then have nothing left to
    // release.
    signin::DeviceLock moved = std::move(*lock);
    EXPECT_TRUE(moved.held());
    moved.release();
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, DirectoryThatCannotBeCreatedIsAnError) {
    fs::create_directories(temp_->path() / "a");
    // A regular file stands where the directory should be, so waiting cannot help. The error is
    // therefore not marked as timed out, which lets a caller tell an unusable directory from a
    // busy lock.
    std::ofstream(temp_->path() / "a" / "signin") << "a file";
    auto lock = signin::acquire_device_lock(dir_, 1000ms);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    EXPECT_FALSE(lock.error().text.empty());
}

TEST_F(DeviceLockTest, DirectoryOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a directory that another user owns";
    fs::create_directories(dir_);
    // Root may write here whoever owns the directory, so the refusal has to come from a check of
    // the owner and not from a failed open.
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    auto lock = signin::acquire_device_lock(dir_, 1000ms);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, LinkedDirectoryInASharedParentIsNotUsed) {
    fs::create_directories(dir_);
    const fs::path shared = temp_->path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // The target is a directory that would do by itself; what rules it out is the way to it. In a
    // parent that everybody can write to, with the sticky bit set as on /tmp, another user could
    // have placed the link.
    fs::create_symlink(dir_, shared / "qovra-signin-x");
    auto lock = signin::acquire_device_lock(shared / "qovra-signin-x", 0ms);
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().timed_out);
    // Looks in the link's target, to show that nothing was created through it.
    EXPECT_FALSE(fs::exists(lock_file()));
}

// Many real processes each take the lock, change a counter file and give it back.
void run_counters(const fs::path& dir, const fs::path& work, int processes,
                  const std::function<ChildProcess(std::vector<std::string>)>& start) {
    // Each child reads the number, pauses and writes it back plus one. If two were inside
    // together, both could read 5 and both write 6, and the total would come out one short.
    const fs::path counter = work / "counter";
    const fs::path go = work / "go";
    std::ofstream(counter) << "0\n";
    fs::remove(go);
    // Children block in open until a writer appears, which makes the FIFO a starting gate.
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    std::vector<ChildProcess> children;
    // The 60-second limit is shorter than the 90 seconds waited for a child below, so a child that
    // cannot get the lock reports that itself through its exit code.
    for (int i = 0; i < processes; ++i)
        children.push_back(start({"count", dir.string(), counter.string(), go.string(), "60000"}));
    // Let them all block on the FIFO, then wake them at once.
    std::this_thread::sleep_for(300ms);
    // Opening for writing blocks until at least one child has the FIFO open for reading.
    const int barrier = ::open(go.c_str(), O_WRONLY);
    ASSERT_GE(barrier, 0);
    ::close(barrier);
    for (ChildProcess& child : children) {
        auto status = child.wait(90s);
        ASSERT_TRUE(status) << status.error();
        EXPECT_TRUE(status->success()) << qovra::test::describe(*status);
    }
    EXPECT_EQ(slurp(counter), std::to_string(processes) + "\n") << "an update was lost";
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(DeviceLockTest, ThirtyTwoProcessesLoseNoUpdate) {
    run_counters(dir_, temp_->path(), 32, [this](auto args) { return start_helper(args); });
}

TEST_F(DeviceLockTest, ManyProcessesBreakingOneStaleLockEndWithOneHolderAtATime) {
    // Many children judge the same file stale at the same moment. Once one has removed it and made
    // its own, the others must not remove that fresh file on the strength of their earlier look.
    plant_lock(60s);
    run_counters(dir_, temp_->path(), 32, [this](auto args) { return start_helper(args); });
}

// The threads share one pid, so the pid in the file cannot tell them apart.
TEST_F(DeviceLockTest, ThreadsOfOneProcessExcludeEachOther) {
    plant_lock(30s);
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            auto lock = signin::acquire_device_lock(dir_, 20s);
            if (!lock) {
                // Not getting the lock within 20 seconds is reported through the same flag, so it
                // fails the test too.
                overlap = true;
                return;
            }
            // fetch_add returns the count before the addition: 0 for a thread that is alone, 1 or
            // more when another is still inside.
            if (inside.fetch_add(1) != 0)
                overlap = true;
            std::this_thread::sleep_for(5ms);
            // Counted down while the lock is still held; the guard lets go afterwards, when the
            // lambda returns.
            inside.fetch_sub(1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap.load());
}

// Slow (about 30 s): a holder that works longer than the stale age keeps its lock fresh.
TEST_F(DeviceLockTest, Slow_HolderKeepingTheLockFor30sIsNotBroken) {
    ChildProcess holder = start_holder(30s);
    const ino_t held = inode_of(lock_file());
    // Gives up after 27 seconds, past the stale limit but before the holder releases at 30, so
    // success could only mean that a live lock was broken.
    auto lock = signin::acquire_device_lock(dir_, 27s);
    EXPECT_FALSE(lock) << "the live holder's lock was broken";
    EXPECT_EQ(inode_of(lock_file()), held);
    // About 3 seconds of the hold are left at this point.
    auto status = holder.wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success())
        << qovra::test::describe(*status) << " (3: its file was replaced under it)";
}

// Slow (about 75 s): the refreshing stops after a minute, so a holder that hangs can still be
// broken.
TEST_F(DeviceLockTest, Slow_HungHolderIsBrokenOnceItStopsRefreshing) {
    const auto start = Clock::now();
    ChildProcess holder = start_holder(300s);
    // 95 seconds covers the minute of refreshing and the stale age that follows it, and ends long
    // before the holder's 300 seconds.
    auto lock = signin::acquire_device_lock(dir_, 95s);
    const auto waited = Clock::now() - start;
    ASSERT_TRUE(lock) << "a hung holder kept the lock for good";
    // Measured from before the holder started, so the whole time in which it refreshed its file is
    // included.
    EXPECT_GE(waited, signin::lock_refresh_limit);
    EXPECT_EQ(slurp(lock_file()), std::to_string(::getpid()) + "\n");
    holder.kill();
}

} // namespace
