// Reading a call's body as the bridge delivers it: JSON text or raw bytes, within the bounds.
#pragma once

#include "framework/core/call_args.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qovra::framework {

// The deepest nesting of arrays and objects in `json`, counting only up to `limit + 1`: the
// scan stops as soon as the bound is passed. Brackets inside strings do not count. The text
// need not be valid JSON; the reader judges that afterwards.
std::size_t json_nesting_depth(std::string_view json, std::size_t limit);

// The object, when `text` is a JSON object whose keys and values are all strings of printable
// ASCII without escapes (blanks allowed where JSON allows them); nothing for any other text,
// which the full reader must judge. What it gives equals what the full reader gives.
std::optional<nlohmann::json> read_flat_string_object(std::string_view text);

// The body of a call to `command`: the bytes, or the JSON object (`null` reads as an empty
// object). Refusals are "invalid args for command {command}: {reason}".
std::expected<CallBody, std::string> read_call_body(std::string_view command, bool is_bytes,
                                                    std::string_view json,
                                                    std::span<const std::uint8_t> bytes);

// "invalid args for command {command}: {reason}".
std::string invalid_body_text(std::string_view command, std::string_view reason);

} // namespace qovra::framework
