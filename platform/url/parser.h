// The basic URL parser's state machine.
#pragma once

#include "url/url.h"

#include <expected>
#include <string_view>

namespace qovra::url {

class Parser {
public:
    // The basic URL parser. Without a state override it starts from a fresh URL record (the
    // given `url` is overwritten) and trims the input; with one it edits `url` in place the way
    // the standard's setters need, including the edits a later step's failure leaves behind.
    // A plain early return of the standard counts as success.
    static std::expected<void, ParseError> run(std::u32string input, const Url* base, Url& url,
                                               StateOverride state_override);
};

} // namespace qovra::url
