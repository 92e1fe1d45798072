// What every command does with its call: read an argument, answer by the reply convention, run
// as a task. The shell's commands, the sign-in commands and the built-in sets share these.
#pragma once

#include "framework/call.h"
#include "framework/core/task.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

namespace qovra::framework {

// Reads one argument into `into`; on failure rejects the call with the reader's text, so the
// caller only has to stop.
template <class Value>
bool read_argument(Call& call, std::expected<Value, std::string> read_value, Value& into) {
    if (!read_value) {
        call.reject(read_value.error());
        return false;
    }
    into = std::move(*read_value);
    return true;
}

// A value resolves the page's promise (nothing as null), a text rejects it.
template <class Value>
void answer(Call& call, std::expected<Value, std::string> outcome) {
    if (!outcome) {
        call.reject(outcome.error());
        return;
    }
    if constexpr (std::is_void_v<Value>)
        call.resolve(nlohmann::json());
    else
        call.resolve(nlohmann::json(std::move(*outcome)));
}

// Moves the whole call into `command` on the async runtime; the task answers it later. The
// task's handle is dropped: it runs on by itself.
inline void start_task(Call&& call, Task<void> (*command)(Call)) {
    auto& runtime = call.app().runtime();
    (void)runtime.spawn(command(std::move(call)));
}

} // namespace qovra::framework
