// The updater's own base64 reader: lenient about padding and line breaks, strict about the
// alphabet, so that a page's chunk is either read whole or refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qovra::shell {

// The standard alphabet only ("-" and "_" are refused). TAB, LF, CR and SPACE are skipped; the
// first "=" ends the text, whatever follows it; leftover bits short of a byte are dropped.
// Nothing when any other byte occurs before the first "=".
std::optional<std::string> decode_base64(std::string_view text);

// The same, into `out`, whose allocation is kept for the next chunk: a buffer already in memory
// decodes at memory speed, a fresh one pays for its pages first. False (and `out` empty) when
// `text` is refused.
bool decode_base64_into(std::string_view text, std::string& out);

} // namespace qovra::shell
