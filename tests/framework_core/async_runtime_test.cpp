/*
 * Checks a runtime that runs jobs and coroutine tasks on a fixed number of workers and sends
 * blocking calls to separate threads that are started as needed. A task awaiting such a call
 * leaves its worker free and resumes on a worker with the result. Joining a handle yields the
 * task's value, or an error if the task was dropped. Gates, atomic counters and thread counts make
 * overlap and placement visible. Jobs often capture a test's locals by reference, so they have to
 * be joined or shut down before those locals go away.
 */
#include "framework/core/async_runtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <expected>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace qovra::framework {
namespace {

using namespace std::chrono_literals;

// A gate that opens once `needed` parties have arrived; waits give up after a deadline, so a
// starved pool fails the test instead of hanging it.
class Gate {
public:
    explicit Gate(int needed) : needed_(needed) {}
    void arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        // Several threads may be waiting for the same last arrival, so all of them have to be
        // woken.
        opened_.notify_all();
    }
    bool wait(std::chrono::milliseconds deadline = 10s) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first sleep and after every wake-up, so a gate that
        // is already open returns at once and a spurious wake-up does no harm. The result is false
        // only if the parties are still missing at the deadline.
        return opened_.wait_for(lock, deadline, [&] { return arrived_ >= needed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int needed_;
    int arrived_ = 0;
};

// Skips the dot entries, leaving one name per thread. If the folder cannot be opened the count is
// 0.
std::size_t threads_in_process() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

TEST(AsyncRuntime, CreatingItStartsNoThread) {
    std::size_t before = threads_in_process();
    AsyncRuntime runtime(4);
    EXPECT_EQ(threads_in_process(), before);
    EXPECT_EQ(runtime.worker_threads_started(), 0u);
    EXPECT_EQ(runtime.blocking_threads_alive(), 0u);
    EXPECT_EQ(runtime.spawn([] { return 1; }).join().value(), 1);
    // The first job brings up the whole set of workers, not just the one it needs.
    EXPECT_EQ(runtime.worker_threads_started(), 4u);
}

TEST(AsyncRuntime, SpawnRunsOnAWorkerAndReturnsTheResult) {
    AsyncRuntime runtime(2);
    auto handle = runtime.spawn([&] { return runtime.on_worker_thread(); });
    EXPECT_TRUE(handle.join().value());
    // The same question asked from the test's own thread, which is not a worker.
    EXPECT_FALSE(runtime.on_worker_thread());
}

// The reference parameters live on in the coroutine frame as references only, so the runtime, the
// gate and the counter must outlast the task.
Task<int> wait_for_all(AsyncRuntime& runtime, Gate& started, int i,
                       std::atomic<int>& blocked_on_worker) {
    int value = co_await runtime.blocking([&, i] {
        if (runtime.on_worker_thread())
            ++blocked_on_worker;
        started.arrive();
        // Opens only when all tasks are inside their blocking call at the same time.
        bool opened = started.wait();
        std::this_thread::sleep_for(200ms);
        // A gate that timed out turns into -1, which the task doubles to -2. Task 3 returns 6 when
        // all went well, so no starved task can pass for a good one.
        return opened ? i : -1;
    });
    EXPECT_TRUE(runtime.on_worker_thread()) << "a task resumes on a worker thread";
    co_return value * 2;
}

TEST(AsyncRuntime, MoreBlockingWaitsThanWorkersAllComplete) {
    constexpr int tasks = 32;
    AsyncRuntime runtime(4);
    // One party for each of the 32 tasks and one for the probe, 33 in all.
    Gate started(tasks + 1);
    std::atomic<int> blocked_on_worker{0};
    std::vector<JoinHandle<int>> handles;
    for (int i = 0; i < tasks; ++i)
        handles.push_back(runtime.spawn(wait_for_all(runtime, started, i, blocked_on_worker)));
    // The workers must stay free while every task waits: this plain job is the gate's last party.
    auto probe = runtime.spawn([&] { started.arrive(); });
    ASSERT_TRUE(probe.join().has_value());
    auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < tasks; ++i)
        EXPECT_EQ(handles[i].join().value(), 2 * i);
    // Were fewer than 32 calls able to run together, the gate would stay shut and its 10 second
    // waits would overrun this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s)
        << "the 200 ms waits must overlap, not queue behind four workers";
    EXPECT_EQ(blocked_on_worker.load(), 0);
}

TEST(AsyncRuntime, SpawnBlockingGivesEachJobAThreadOfItsOwn) {
    constexpr int jobs = 16;
    AsyncRuntime runtime(1);
    Gate all_in(jobs);
    std::vector<JoinHandle<bool>> handles;
    for (int i = 0; i < jobs; ++i)
        handles.push_back(runtime.spawn_on_blocking_thread([&] {
            // Each job keeps its thread until all sixteen have arrived, so none can take over
            // another's thread. With fewer than sixteen threads the waits would time out and
            // return false.
            all_in.arrive();
            return all_in.wait();
        }));
    for (auto& handle : handles)
        EXPECT_TRUE(handle.join().value());
    EXPECT_GE(runtime.blocking_threads_alive(), static_cast<std::size_t>(jobs));
}

// Polls `condition` until it holds or a generous deadline passes.
template <class Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        // Looked at only after the condition has failed, so the condition is tried at least once.
        // The steady clock keeps changes of the system time out of it.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AsyncRuntime, IdleBlockingThreadsAreReusedThenRetire) {
    // The keep-alive has to be long enough for a thread to survive from one job to the next, and
    // well below the 10 seconds that eventually() allows for it to retire.
    AsyncRuntime runtime(1, 300ms);
    std::set<std::thread::id> seen;
    for (int i = 0; i < 10; ++i) {
        seen.insert(runtime.spawn_on_blocking_thread([] { return std::this_thread::get_id(); })
                        .join()
                        .value());
        // The job's result is out before its thread is back to waiting for work.
        ASSERT_TRUE(eventually([&] { return runtime.blocking_threads_idle() == 1; }));
    }
    EXPECT_EQ(seen.size(), 1u) << "one job at a time needs one thread";
    EXPECT_TRUE(eventually([&] { return runtime.blocking_threads_alive() == 0; }))
        << "an idle thread retires after its keep-alive";
    // With no blocking thread left, the next job has to start a new one.
    EXPECT_EQ(runtime.spawn_on_blocking_thread([] { return 5; }).join().value(), 5)
        << "after retiring";
}

using Loaded = std::expected<std::string, std::string>;

// Failure has two layers: join() reports whether the task ran at all, and the Loaded inside it
// whether the load worked. That is why the test unwraps the result twice.
Task<Loaded> load(AsyncRuntime& runtime, bool fail) {
    Loaded loaded = co_await runtime.blocking([fail]() -> Loaded {
        if (fail)
            return std::unexpected("vault locked");
        return "record";
    });
    if (!loaded)
        co_return std::unexpected("load: " + loaded.error());
    co_return *loaded + " loaded";
}

Task<Loaded> load_twice(AsyncRuntime& runtime) {
    Loaded first = co_await load(runtime, false);
    Loaded second = co_await load(runtime, true);
    // The failed second load becomes part of an ordinary text, so this task succeeds as a whole
    // and its result holds a value.
    co_return first.value_or("?") + " / " + (second ? *second : second.error());
}

TEST(AsyncRuntime, ErrorsTravelAsValuesThroughNestedTasks) {
    AsyncRuntime runtime(2);
    EXPECT_EQ(runtime.spawn(load(runtime, false)).join().value().value(), "record loaded");
    EXPECT_EQ(runtime.spawn(load(runtime, true)).join().value().error(), "load: vault locked");
    EXPECT_EQ(runtime.spawn(load_twice(runtime)).join().value().value(),
              "record loaded / load: vault locked");
}

Task<> set_flag(AsyncRuntime& runtime, std::atomic<bool>& flag) {
    co_await runtime.blocking([&] { flag = true; });
}

TEST(AsyncRuntime, VoidTasksAndVoidBlockingWork) {
    AsyncRuntime runtime(1);
    std::atomic<bool> flag{false};
    EXPECT_TRUE(runtime.spawn(set_flag(runtime, flag)).join().has_value());
    EXPECT_TRUE(flag.load());
}

TEST(AsyncRuntime, ContinuationRunsOnAWorkerWithTheBlockingResult) {
    AsyncRuntime runtime(2);
    // Starts as true, so the false expected later can only have been written by the blocking
    // function.
    std::atomic<bool> fn_on_worker{true};
    auto handle = runtime.spawn_on_blocking_thread_then(
        [&] {
            fn_on_worker = runtime.on_worker_thread();
            return 20;
        },
        [&](int value) { return std::make_pair(value + 1, runtime.on_worker_thread()); });
    auto [value, then_on_worker] = handle.join().value();
    EXPECT_EQ(value, 21);
    EXPECT_TRUE(then_on_worker);
    EXPECT_FALSE(fn_on_worker.load());

    std::atomic<int> calls{0};
    // When the first function returns nothing, the continuation takes no argument. The count of 2
    // shows that both ran.
    auto void_handle = runtime.spawn_on_blocking_thread_then([&] { ++calls; }, [&] { ++calls; });
    EXPECT_TRUE(void_handle.join().has_value());
    EXPECT_EQ(calls.load(), 2);
}

Task<int> chain(AsyncRuntime& runtime, std::atomic<int>& steps) {
    for (int i = 0; i < 3; ++i) {
        co_await runtime.blocking([&] {
            std::this_thread::sleep_for(30ms);
            ++steps;
        });
    }
    co_return steps.load();
}

TEST(AsyncRuntime, ShutdownWaitsForWorkInFlightThenRefusesNewWork) {
    std::atomic<int> steps{0};
    AsyncRuntime runtime(2);
    auto running = runtime.spawn(chain(runtime, steps));
    auto blocking = runtime.spawn_on_blocking_thread([] {
        std::this_thread::sleep_for(50ms);
        return 1;
    });
    // The chain still has blocking steps to submit after this call begins, so work started by a
    // running task must be accepted until that task ends. Refusing it too early would leave the
    // count below 3.
    runtime.shutdown();
    EXPECT_TRUE(running.finished());
    EXPECT_EQ(running.join().value(), 3);
    EXPECT_EQ(blocking.join().value(), 1);
    EXPECT_EQ(runtime.worker_threads_started(), 0u) << "workers are joined";
    EXPECT_EQ(runtime.blocking_threads_alive(), 0u);

    auto late = runtime.spawn([] { return 1; });
    // Refused work still gets a handle, and joining it returns the error at once instead of
    // waiting for a result that will never come.
    EXPECT_EQ(late.join().error(), task_dropped_text);
    std::atomic<int> late_steps{0};
    EXPECT_EQ(runtime.spawn(chain(runtime, late_steps)).join().error(), task_dropped_text);
    EXPECT_EQ(runtime.spawn_on_blocking_thread([] { return 1; }).join().error(), task_dropped_text);
    // The refused coroutine never ran any of its blocking steps.
    EXPECT_EQ(late_steps.load(), 0);
    runtime.shutdown(); // a second shutdown is harmless
}

TEST(AsyncRuntime, DroppedHandlesLetTasksRunOn) {
    // Declared outside the block so that it outlives the runtime, whose last jobs still write to
    // it.
    std::atomic<int> done{0};
    {
        AsyncRuntime runtime(2);
        for (int i = 0; i < 50; ++i) {
            (void)runtime.spawn([&] { ++done; });
            (void)runtime.spawn_on_blocking_thread([&] { ++done; });
        }
    } // the destructor waits for all of them
    // 50 rounds of two jobs each, one on a worker and one on a blocking thread.
    EXPECT_EQ(done.load(), 100);
}

TEST(AsyncRuntime, SpawnFromManyThreadsAndFromInsideTasks) {
    AsyncRuntime runtime(3);
    std::atomic<int> inner{0};
    std::vector<std::thread> spawners;
    for (int t = 0; t < 4; ++t)
        spawners.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                (void)runtime.spawn(
                    [&] { (void)runtime.spawn_on_blocking_thread([&] { ++inner; }); });
        });
    for (auto& s : spawners)
        s.join();
    // The spawning threads are joined first, so no outer job arrives after the shutdown. Outer
    // jobs still queued at this point submit their inner job while it is under way, and all 4
    // times 25 must still count.
    runtime.shutdown();
    EXPECT_EQ(inner.load(), 100);
}

} // namespace
} // namespace qovra::framework
