// The handle of a spawned job: wait for its result, or drop it and let the job run on.
#pragma once

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace qovra::framework {

// "task dropped before it finished" — the job was discarded (the runtime had stopped).
inline constexpr const char* task_dropped_text = "task dropped before it finished";

namespace detail {

template <class T>
struct JoinState {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Stored> value;
    bool dropped = false;
};

// The job's side: completes the state once, or marks it dropped when destroyed unfinished.
template <class T>
class Completer {
public:
    explicit Completer(std::shared_ptr<JoinState<T>> state) : state_(std::move(state)) {}
    Completer(Completer&&) noexcept = default;
    Completer& operator=(Completer&&) = delete;
    Completer(const Completer&) = delete;
    ~Completer() {
        if (state_)
            finish([](auto& s) { s.dropped = true; });
    }

    template <class... V>
    void complete(V&&... value) {
        finish([&](auto& s) {
            if constexpr (std::is_void_v<T>)
                s.value.emplace(true);
            else
                s.value.emplace(std::forward<V>(value)...);
        });
        state_.reset();
    }

private:
    template <class Fn>
    void finish(Fn fn) {
        {
            std::lock_guard lock(state_->mutex);
            fn(*state_);
        }
        state_->done.notify_all();
    }
    std::shared_ptr<JoinState<T>> state_;
};

} // namespace detail

// Dropping the handle detaches the job; it runs on by itself.
template <class T>
class JoinHandle {
public:
    explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

    // Waits for the job; the error when the job was dropped before it finished.
    std::expected<T, std::string> join() {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return state_->value.has_value() || state_->dropped; });
        if (!state_->value)
            return std::unexpected(std::string(task_dropped_text));
        if constexpr (std::is_void_v<T>)
            return {};
        else
            return std::move(*state_->value);
    }

    // Whether the job has finished or been dropped.
    bool finished() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value() || state_->dropped;
    }

private:
    std::shared_ptr<detail::JoinState<T>> state_;
};

// A new shared state with both of its ends.
template <class T>
std::pair<JoinHandle<T>, detail::Completer<T>> make_join_pair() {
    auto state = std::make_shared<detail::JoinState<T>>();
    return {JoinHandle<T>(state), detail::Completer<T>(state)};
}

} // namespace qovra::framework
