// Running one function on a thread with a stack of a given size and waiting for its result.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace qovra::shell {

inline constexpr std::size_t context_thread_stack = 8u * 1024u * 1024u;

namespace detail {
// Starts `body` on a thread of `stack_bytes` and joins it; the system's error text when the
// thread cannot be made.
std::expected<void, std::string> run_joined_on_stack(std::size_t stack_bytes,
                                                     std::function<void()> body);
} // namespace detail

// `make()` run on a new thread of `stack_bytes`, joined before this returns.
template <class Value, class Make>
std::expected<Value, std::string> run_on_stack(std::size_t stack_bytes, Make make) {
    std::optional<Value> value;
    auto started = detail::run_joined_on_stack(stack_bytes, [&] { value.emplace(make()); });
    if (!started)
        return std::unexpected(std::move(started.error()));
    return std::move(*value);
}

} // namespace qovra::shell
