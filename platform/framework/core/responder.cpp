/*
 * Lets one answer through per call, whichever thread it comes from. Resolving and rejecting take
 * the reply callback out of the shared state under its lock and run it afterwards. Destruction and
 * move assignment instead pass that callback to the dropped handler. Whichever path sets
 * `answered` first wins, and the others do nothing.
 */
#include "framework/core/responder.h"

#include "framework/core/access.h"

#include <cstdio>
#include <mutex>

namespace qovra::framework {

struct Responder::State {
    std::mutex mutex;
    bool answered = false;
    ReplyFn reply;
    DroppedFn dropped;
};

namespace {

// Takes the reply callback for the one answer; null when the call was answered already.
ReplyFn take_reply(Responder::State& state) {
    std::lock_guard lock(state.mutex);
    if (state.answered) {
#ifndef NDEBUG
        std::fputs("qovra: a command call was answered twice; the later answer is ignored\n",
                   stderr);
#endif
        return nullptr;
    }
    // The flag decides, not the callback, since a moved-from function object need not be empty.
    state.answered = true;
    return std::move(state.reply);
}

bool send(const std::shared_ptr<Responder::State>& state, Reply reply) {
    if (!state)
        return false;
    ReplyFn fn = take_reply(*state);
    if (!fn)
        return false;
    // Outside the lock: the callback may do anything, including post to another thread.
    fn(std::move(reply));
    return true;
}

} // namespace

Responder::Responder(ReplyFn reply, DroppedFn dropped) : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
    state_->dropped = std::move(dropped);
}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // Has to precede the overwrite, or the call held so far would lose its dropped handler
        // without an answer.
        drop_if_unanswered();
        state_ = std::move(other.state_);
    }
    return *this;
}

Responder::~Responder() {
    drop_if_unanswered();
}

void Responder::drop_if_unanswered() {
    if (!state_)
        return;
    ReplyFn reply;
    DroppedFn dropped;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->answered)
            return;
        state_->answered = true;
        reply = std::move(state_->reply);
        dropped = std::move(state_->dropped);
    }
    // `reply` is a local here, so a handler that wants to answer after returning must move it out.
    if (dropped)
        dropped(reply);
    state_.reset();
}

bool Responder::resolve(nlohmann::json value) {
    return send(state_, Reply(std::move(value)));
}

bool Responder::reject(std::string_view text) {
    return send(state_, Reply(std::unexpect, nlohmann::json(std::string(text))));
}

bool Responder::answered() const {
    if (!state_)
        return true;
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

Responder make_command_responder(std::string command, ReplyFn reply) {
    // The inner `reply` is the callback handed back on dropping; it hides the outer parameter,
    // which has been moved from.
    return Responder(std::move(reply), [command = std::move(command)](ReplyFn& reply) {
        if (reply)
            reply(Reply(std::unexpect, nlohmann::json(command_not_found_text(command))));
    });
}

} // namespace qovra::framework
