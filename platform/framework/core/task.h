// A lazy coroutine, started by the async runtime or awaited by another task.
#pragma once

#include <coroutine>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

namespace qovra::framework {

template <class T>
class Task;

namespace detail {

struct PromiseBase {
    // The coroutine to resume at the end; null when the task was started by a plain resume instead
    // of being awaited.
    std::coroutine_handle<> continuation;

    // The body waits for the first resume, which leaves time to store `continuation`. Started
    // eagerly, it could finish before that and never wake its awaiter.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Hands control straight to the awaiting coroutine, if any.
    struct FinalAwaiter {
        // Suspending at the end keeps the frame, and the result in it, until the `Task` destroys
        // it. Otherwise the frame would free itself and `~Task` would destroy it again.
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            // Returning the handle instead of resuming it here keeps the stack from growing along
            // a chain of awaiting tasks.
            if (auto next = self.promise().continuation)
                return next;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Failures travel as values; an escaping exception is a bug.
    void unhandled_exception() noexcept { std::abort(); }
};

template <class T>
struct Promise : PromiseBase {
    // Empty until `co_return`, so `T` needs no default constructor.
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class V>
    void return_value(V&& v) {
        value.emplace(std::forward<V>(v));
    }
    // Requires a finished coroutine and moves the result out, so a task is awaited at most once.
    T take() { return std::move(*value); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() noexcept {}
};

} // namespace detail

// Owns its coroutine frame. `co_await task` runs it to completion and yields its result.
template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using value_type = T;

    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_)
            handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        // Must be set before the body runs, as the final awaiter reads it. There is no null check:
        // a moved-from task must not be awaited.
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().take(); }

private:
    std::coroutine_handle<promise_type> handle_;
};

template <class T>
Task<T> detail::Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> detail::Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

} // namespace qovra::framework
