#include "framework/core/async_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace qovra::framework {

namespace {

// The runtime whose worker the current thread is, if any.
thread_local const AsyncRuntime* current_runtime = nullptr;

} // namespace

BlockingPool::BlockingPool(std::chrono::milliseconds keep_alive) : keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
    stop();
}

bool BlockingPool::submit(Job job) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    reap_finished(lock);
    queue_.push_back(std::move(job));
    // Every queued job must have a thread that will take it: no job ever waits behind
    // another blocking job, however long that one runs.
    if (queue_.size() <= idle_) {
        wake_.notify_one();
        return true;
    }
    try {
        threads_.emplace_back([this] { run_thread(); });
    } catch (const std::system_error&) {
        // Out of threads: a queued job still runs once a thread frees up, if there is one.
        if (threads_.size() - finished_.size() == 0) {
            queue_.pop_back();
            return false;
        }
    }
    return true;
}

void BlockingPool::run_thread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_)
                break;
            ++idle_;
            bool woken =
                wake_.wait_for(lock, keep_alive_, [&] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woken)
                break; // idle for the whole keep-alive: retire
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr; // its captures go before the lock is taken again
        lock.lock();
    }
    if (!stopping_)
        finished_.push_back(std::this_thread::get_id());
}

void BlockingPool::reap_finished(std::unique_lock<std::mutex>& lock) {
    if (finished_.empty())
        return;
    std::vector<std::thread> done;
    for (auto id : finished_) {
        auto it = std::find_if(threads_.begin(), threads_.end(),
                               [&](const std::thread& t) { return t.get_id() == id; });
        if (it != threads_.end()) {
            done.push_back(std::move(*it));
            threads_.erase(it);
        }
    }
    finished_.clear();
    lock.unlock();
    for (auto& thread : done)
        thread.join(); // each has left its loop; the join only waits for its exit
    lock.lock();
}

void BlockingPool::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads = std::move(threads_);
        threads_.clear();
        finished_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads)
        thread.join();
}

std::size_t BlockingPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
}

std::size_t BlockingPool::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_;
}

AsyncRuntime::AsyncRuntime(std::size_t workers, std::chrono::milliseconds blocking_keep_alive)
    : worker_count_(workers != 0 ? workers
                                 : std::max<std::size_t>(1, std::thread::hardware_concurrency())),
      blocking_(blocking_keep_alive) {}

AsyncRuntime::~AsyncRuntime() {
    shutdown();
}

void AsyncRuntime::start_workers_locked() {
    if (!workers_.empty())
        return;
    workers_.reserve(worker_count_);
    for (std::size_t i = 0; i < worker_count_; ++i)
        workers_.emplace_back([this] { run_worker(); });
}

void AsyncRuntime::run_worker() {
    current_runtime = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return !queue_.empty() || stopped_; });
        if (queue_.empty())
            break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
    current_runtime = nullptr;
}

void AsyncRuntime::finish_one() {
    std::lock_guard lock(mutex_);
    if (--outstanding_ == 0)
        all_done_.notify_all();
}

Job AsyncRuntime::counted(Job job) {
    // The count drops only after the job and its captures are gone, so work that a job hands
    // on (a continuation, a resumed coroutine) is counted before the job itself stops counting.
    return [this, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        finish_one();
    };
}

bool AsyncRuntime::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        ++outstanding_;
        queue_.push_back(counted(std::move(job)));
        start_workers_locked();
    }
    work_ready_.notify_one();
    return true;
}

bool AsyncRuntime::post_blocking(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        ++outstanding_;
    }
    if (!blocking_.submit(counted(std::move(job)))) {
        finish_one();
        return false;
    }
    return true;
}

void AsyncRuntime::shutdown() {
    if (current_runtime == this) {
        std::fputs("qovra: the async runtime cannot shut down from its own worker thread\n",
                   stderr);
        std::abort();
    }
    std::vector<std::thread> workers;
    {
        std::unique_lock lock(mutex_);
        if (stopped_)
            return;
        all_done_.wait(lock, [&] { return outstanding_ == 0; });
        stopped_ = true;
        workers = std::move(workers_);
        workers_.clear();
    }
    work_ready_.notify_all();
    for (auto& worker : workers)
        worker.join();
    blocking_.stop();
}

std::size_t AsyncRuntime::worker_threads_started() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

bool AsyncRuntime::on_worker_thread() const {
    return current_runtime == this;
}

} // namespace qovra::framework
