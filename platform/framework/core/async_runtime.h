// The async task runtime: a fixed pool of worker threads and a separate, growing pool for
// blocking work, where each blocking operation has a thread to itself for its whole length.
#pragma once

#include "framework/core/join_handle.h"
#include "framework/core/task.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace qovra::framework {

using Job = std::move_only_function<void()>;

// The blocking pool: a thread per running job; idle threads are reused, then retire.
class BlockingPool {
public:
    explicit BlockingPool(std::chrono::milliseconds keep_alive);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs `job` on an idle thread or on a new one; false (job destroyed) once stopped.
    bool submit(Job job);
    // Finishes queued jobs and joins every thread.
    void stop();
    // Threads alive now (running or idle).
    std::size_t thread_count() const;
    // Threads waiting for work now.
    std::size_t idle_count() const;

private:
    void run_thread();
    void reap_finished(std::unique_lock<std::mutex>& lock);

    const std::chrono::milliseconds keep_alive_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
};

// Thread-safe. Creating it starts no thread: workers start at the first spawn, blocking threads
// when blocking work arrives. The destructor shuts it down.
class AsyncRuntime {
public:
    // `workers` worker threads (at least one); 0 means one per hardware thread.
    explicit AsyncRuntime(std::size_t workers = 0,
                          std::chrono::milliseconds blocking_keep_alive = std::chrono::seconds(10));
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs `fn` on a worker thread.
    template <class F>
    auto spawn(F fn) -> JoinHandle<std::invoke_result_t<F&>>;
    // Starts the coroutine on a worker thread.
    template <class T>
    JoinHandle<T> spawn(Task<T> task);
    // Runs `fn` on a blocking thread of its own.
    template <class F>
    auto spawn_on_blocking_thread(F fn) -> JoinHandle<std::invoke_result_t<F&>>;
    // Runs `fn` on a blocking thread, then `then(result)` on a worker thread: the continuation
    // form of waiting for blocking work without holding a worker meanwhile.
    template <class F, class Then>
    auto spawn_on_blocking_thread_then(F fn, Then then);

    // `co_await runtime.blocking(fn)` inside a Task: suspends, runs fn on a blocking thread and
    // resumes the task on a worker thread with fn's result.
    template <class F>
    auto blocking(F fn);

    // Waits for all spawned work (and what it spawns) to finish, then joins every thread.
    // Later spawns are dropped. Must not be called from one of the runtime's own threads.
    void shutdown();

    std::size_t worker_count() const { return worker_count_; }
    // Threads running now, for checks that creating the runtime started none.
    std::size_t worker_threads_started() const;
    std::size_t blocking_threads_alive() const { return blocking_.thread_count(); }
    std::size_t blocking_threads_idle() const { return blocking_.idle_count(); }
    // Whether the calling thread is one of this runtime's workers.
    bool on_worker_thread() const;

    // Low-level submission; false (job destroyed) after shutdown.
    bool post(Job job);
    bool post_blocking(Job job);

private:
    // `fn` as a job of the queue that `queue` posts to, its result delivered to the handle.
    template <class F>
    auto run_as_job(bool (AsyncRuntime::*queue)(Job), F fn) -> JoinHandle<std::invoke_result_t<F&>>;
    template <class F>
    struct BlockingAwaiter;
    struct Detached;
    template <class T>
    static Detached drive(Task<T> task, detail::Completer<T> done);

    void start_workers_locked();
    void run_worker();
    void finish_one();
    Job counted(Job job);

    const std::size_t worker_count_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    std::deque<Job> queue_;
    std::vector<std::thread> workers_;
    std::size_t outstanding_ = 0; // submitted jobs not yet finished, both pools
    bool stopped_ = false;
    BlockingPool blocking_;
};

// Owns a suspended coroutine until it is resumed; destroys the frame if it never is.
struct AsyncRuntime::Detached {
    struct promise_type {
        Detached get_return_object() noexcept {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::abort(); }
    };
    std::coroutine_handle<promise_type> handle;
};

namespace detail {

// Resumes a coroutine once when invoked; destroys it when dropped without running.
class ResumeOnce {
public:
    explicit ResumeOnce(std::coroutine_handle<> handle) : handle_(handle) {}
    ResumeOnce(ResumeOnce&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    ResumeOnce& operator=(ResumeOnce&&) = delete;
    ~ResumeOnce() {
        if (handle_)
            handle_.destroy();
    }
    void operator()() { std::exchange(handle_, {}).resume(); }

private:
    std::coroutine_handle<> handle_;
};

} // namespace detail

template <class F>
auto AsyncRuntime::run_as_job(bool (AsyncRuntime::*queue)(Job), F fn)
    -> JoinHandle<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto [handle, done] = make_join_pair<R>();
    (this->*queue)([fn = std::move(fn), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
            done.complete();
        } else {
            done.complete(fn());
        }
    });
    return handle;
}

template <class F>
auto AsyncRuntime::spawn(F fn) -> JoinHandle<std::invoke_result_t<F&>> {
    return run_as_job(&AsyncRuntime::post, std::move(fn));
}

template <class T>
AsyncRuntime::Detached AsyncRuntime::drive(Task<T> task, detail::Completer<T> done) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        done.complete();
    } else {
        done.complete(co_await task);
    }
}

template <class T>
JoinHandle<T> AsyncRuntime::spawn(Task<T> task) {
    auto [handle, done] = make_join_pair<T>();
    Detached driver = drive<T>(std::move(task), std::move(done));
    post(detail::ResumeOnce(driver.handle));
    return handle;
}

template <class F>
auto AsyncRuntime::spawn_on_blocking_thread(F fn) -> JoinHandle<std::invoke_result_t<F&>> {
    return run_as_job(&AsyncRuntime::post_blocking, std::move(fn));
}

template <class F, class Then>
auto AsyncRuntime::spawn_on_blocking_thread_then(F fn, Then then) {
    using R = std::invoke_result_t<F&>;
    using Out = typename std::conditional_t<std::is_void_v<R>, std::invoke_result<Then&>,
                                            std::invoke_result<Then&, R>>::type;
    auto [handle, done] = make_join_pair<Out>();
    post_blocking(
        [this, fn = std::move(fn), then = std::move(then), done = std::move(done)]() mutable {
            auto resume = [then = std::move(then), done = std::move(done)](auto... result) mutable {
                if constexpr (std::is_void_v<Out>) {
                    then(std::move(result)...);
                    done.complete();
                } else {
                    done.complete(then(std::move(result)...));
                }
            };
            if constexpr (std::is_void_v<R>) {
                fn();
                post([resume = std::move(resume)]() mutable { resume(); });
            } else {
                post([resume = std::move(resume), result = fn()]() mutable {
                    resume(std::move(result));
                });
            }
        });
    return handle;
}

template <class F>
struct AsyncRuntime::BlockingAwaiter {
    using R = std::invoke_result_t<F&>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;

    AsyncRuntime& runtime;
    F fn;
    std::optional<Stored> result;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The awaiter lives in the suspended frame, so the blocking job may write into it.
        runtime.post_blocking([this, waiting] {
            if constexpr (std::is_void_v<R>) {
                fn();
                result.emplace(true);
            } else {
                result.emplace(fn());
            }
            runtime.post([waiting] { waiting.resume(); });
        });
    }
    R await_resume() {
        if constexpr (!std::is_void_v<R>)
            return std::move(*result);
    }
};

template <class F>
auto AsyncRuntime::blocking(F fn) {
    return BlockingAwaiter<F>{*this, std::move(fn), std::nullopt};
}

} // namespace qovra::framework
