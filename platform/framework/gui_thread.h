// Runs work on the GUI thread from any thread, and knows when the event loop has ended.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qovra::framework {

class GuiThread : public std::enable_shared_from_this<GuiThread> {
public:
    // `bool ran`: false when the job is discarded because the loop ended before it ran.
    using Job = std::move_only_function<void(bool ran)>;

    // Binds to the calling thread, which owns the default main context from now on.
    void attach();
    bool is_current() const;
    bool is_alive() const;

    // Queues `job` for the GUI thread; false (job not run) once the loop has ended.
    bool post(Job job);

    // Runs `fn` on the GUI thread and returns its result: at once on the GUI thread, otherwise
    // posted and waited for. An ended loop gives `ended_text`.
    template <class T>
    std::expected<T, std::string> call(std::function<std::expected<T, std::string>()> fn,
                                       std::string_view ended_text);

    // Stops taking work; queued jobs are discarded so their waiters wake.
    void shut_down();

private:
    static int drain(void* data);
    void run_queued();

    std::thread::id thread_;
    mutable std::mutex mutex_;
    std::deque<Job> queue_;
    bool alive_ = false;
    bool drain_scheduled_ = false;
};

template <class T>
std::expected<T, std::string> GuiThread::call(std::function<std::expected<T, std::string>()> fn,
                                              std::string_view ended_text) {
    if (is_current())
        return fn();
    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::expected<T, std::string>> result;
    };
    auto slot = std::make_shared<Slot>();
    auto finish = [slot](std::expected<T, std::string> result) {
        {
            std::lock_guard lock(slot->mutex);
            slot->result.emplace(std::move(result));
        }
        slot->done.notify_all();
    };
    bool posted = post([fn = std::move(fn), finish, ended = std::string(ended_text)](bool ran) {
        finish(ran ? fn() : std::unexpected(ended));
    });
    if (!posted)
        return std::unexpected(std::string(ended_text));
    std::unique_lock lock(slot->mutex);
    slot->done.wait(lock, [&] { return slot->result.has_value(); });
    return std::move(*slot->result);
}

} // namespace qovra::framework
