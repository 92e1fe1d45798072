/*
 * Maps each pattern error to a short English message. The views point at string literals, so they
 * stay valid for the whole run and the caller frees nothing.
 */
#include "url/pattern/error.h"

namespace qovra::urlpattern {

std::string_view describe(PatternError error) {
    switch (error) {
    case PatternError::InvalidUtf8:
        return "invalid UTF-8";
    case PatternError::PatternTooLong:
        return "pattern is too long";
    case PatternError::InvalidPatternCharacter:
        return "invalid character in pattern";
    case PatternError::UnexpectedToken:
        return "unexpected token in pattern";
    case PatternError::DuplicateGroupName:
        return "duplicate group name";
    case PatternError::RegexpGroupsUnsupported:
        return "regular expression groups are not supported";
    case PatternError::InvalidProtocol:
        return "invalid protocol";
    case PatternError::InvalidHostname:
        return "invalid hostname";
    case PatternError::InvalidIpv6Hostname:
        return "invalid IPv6 hostname";
    case PatternError::InvalidPort:
        return "invalid port";
    case PatternError::InvalidBaseUrl:
        return "invalid base URL";
    case PatternError::MissingProtocol:
        return "a pattern without a base URL must name a protocol";
    }
    // Reached only by a value that matches no case above. Keeping it outside the switch, without a
    // default label, lets compilers that check enum switches warn when a new enumerator has no
    // message.
    return "invalid pattern";
}

} // namespace qovra::urlpattern
