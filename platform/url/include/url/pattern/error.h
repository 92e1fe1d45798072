// Why a URL pattern could not be built; each is a TypeError case of the URL Pattern standard, or
// one of our own limits.
#pragma once

#include <string_view>

namespace qovra::urlpattern {

enum class PatternError {
    InvalidUtf8,
    PatternTooLong,
    InvalidPatternCharacter, // the strict tokenizer refused a code point or a sequence
    UnexpectedToken,         // a required token was missing, e.g. an unclosed "{"
    DuplicateGroupName,
    RegexpGroupsUnsupported,
    InvalidProtocol,
    InvalidHostname,
    InvalidIpv6Hostname,
    InvalidPort,
    InvalidBaseUrl,
    MissingProtocol, // a constructor string without a base URL must start with a protocol
};

std::string_view describe(PatternError error);

} // namespace qovra::urlpattern
