/*
 * Moves jobs from other threads onto the thread that runs GLib's default main loop, through one
 * mutex-guarded queue. post appends a job and schedules a source if none is pending, and drain
 * then empties the queue in order. attach has to come first, since post refuses jobs while alive_
 * is false.
 */
#include "framework/gui_thread.h"

#include <glib.h>
#include <utility>

namespace qovra::framework {

void GuiThread::attach() {
    std::lock_guard lock(mutex_);
    thread_ = std::this_thread::get_id();
    alive_ = true;
}

bool GuiThread::is_current() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

bool GuiThread::is_alive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

bool GuiThread::post(Job job) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (!alive_)
            return false;
        queue_.push_back(std::move(job));
        // exchange returns the old flag: of three posts before a drain, only the first schedules a
        // source and the other two jobs run in the same pass.
        schedule = !std::exchange(drain_scheduled_, true);
    }
    if (schedule) {
        // An idle source, not g_main_context_invoke: that would run the job on the calling
        // thread whenever it can acquire the context, e.g. before the loop runs.
        auto* keep = new std::shared_ptr<GuiThread>(shared_from_this());
        // The source carries its own shared_ptr, so this object outlives the pending callback.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GuiThread::drain, keep, [](gpointer data) {
            delete static_cast<std::shared_ptr<GuiThread>*>(data);
        });
    }
    return true;
}

int GuiThread::drain(void* data) {
    (*static_cast<std::shared_ptr<GuiThread>*>(data))->run_queued();
    return G_SOURCE_REMOVE;
}

void GuiThread::run_queued() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                // Cleared under the lock that saw the queue empty, so a later post schedules a new
                // source and no job is stranded.
                drain_scheduled_ = false;
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called unlocked, so a job may itself post; the loop then picks that job up too.
        job(true);
    }
}

void GuiThread::shut_down() {
    std::deque<Job> discarded;
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
        discarded.swap(queue_);
    }
    // Passing false lets a thread blocked in call wake with its ended_text.
    for (auto& job : discarded)
        job(false);
}

} // namespace qovra::framework
