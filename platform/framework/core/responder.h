// The one-shot answer to a page's command call.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qovra::framework {

// A call's outcome: the resolved JSON value, or the rejection value (a JSON string).
using Reply = std::expected<nlohmann::json, nlohmann::json>;
using ReplyFn = std::move_only_function<void(Reply)>;
// Runs when a responder is destroyed unanswered; it may still answer through `reply`.
using DroppedFn = std::move_only_function<void(ReplyFn& reply)>;

// Answers a call exactly once, from any thread. Movable, not copyable; later answers are
// ignored (and reported on standard error in debug builds).
class Responder {
public:
    Responder(ReplyFn reply, DroppedFn dropped);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    // Resolve with a JSON value; false when the call had been answered already.
    bool resolve(nlohmann::json value);
    // Reject with a text, sent to the page as a JSON string; false when already answered.
    bool reject(std::string_view text);
    // Whether an answer has gone out; true for a moved-from responder, which answers nothing.
    bool answered() const;

    struct State;

private:
    void drop_if_unanswered();
    std::shared_ptr<State> state_;
};

// A responder for `command` that, destroyed unanswered, rejects with "Command {} not found".
Responder make_command_responder(std::string command, ReplyFn reply);

} // namespace qovra::framework
