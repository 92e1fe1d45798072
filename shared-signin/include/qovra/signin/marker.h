// signed-out-at: the sign-out marker through which a sign-out reaches the other programs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qovra::signin {

// The marker's value from its text: a decimal signed 64-bit integer with an optional sign,
// white space around it allowed; 0 for anything else.
std::int64_t parse_signed_out_at(std::string_view text);

// The marker in the sign-in directory; 0 when it is missing, unreadable or malformed, or
// when the directory is not one this user may trust.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// The value a sign-out writes: the current time, or one more than the stored marker when
// that is not older, so that successive sign-outs always grow. The increment wraps.
std::int64_t next_signed_out_at(std::int64_t now, std::int64_t stored);

// Replaces the marker with `value` and a line feed in one rename, so that readers see the
// old or the new value and never a partial one.
std::expected<void, std::string> write_signed_out_at(const std::filesystem::path& dir,
                                                     std::int64_t value);

} // namespace qovra::signin
