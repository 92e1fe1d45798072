#include "pattern/canonicalize.h"

#include "code_points.h"
#include "url/url.h"

#include <utility>

namespace qovra::urlpattern {

namespace {

// "https://dummy.invalid/", parsed afresh for each use.
url::Url create_dummy_url() {
    auto dummy = url::parse("https://dummy.invalid/");
    return dummy ? std::move(*dummy) : url::Url{};
}

} // namespace

std::expected<std::string, PatternError> canonicalize_protocol(std::string_view value) {
    if (value.empty())
        return std::string();
    // The protocol parses a dummy URL whole: the protocol setter's restrictions do not apply.
    std::string input(value);
    input += "://dummy.invalid/";
    auto parsed = url::parse(input);
    if (!parsed)
        return std::unexpected(PatternError::InvalidProtocol);
    return parsed->scheme();
}

std::expected<std::string, PatternError> canonicalize_username(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    dummy.set_username(value);
    return dummy.username();
}

std::expected<std::string, PatternError> canonicalize_password(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    dummy.set_password(value);
    return dummy.password();
}

std::expected<std::string, PatternError> canonicalize_hostname(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    if (!url::basic_parse_into(value, dummy, url::StateOverride::Hostname))
        return std::unexpected(PatternError::InvalidHostname);
    return dummy.hostname();
}

std::expected<std::string, PatternError> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    for (char c : value) {
        if (!url::is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' &&
            c != ':')
            return std::unexpected(PatternError::InvalidIpv6Hostname);
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

namespace {

std::expected<std::string, PatternError> canonicalize_port_of(std::string_view value,
                                                              std::string_view protocol) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    dummy.set_raw_scheme(std::string(protocol));
    if (!url::basic_parse_into(value, dummy, url::StateOverride::Port))
        return std::unexpected(PatternError::InvalidPort);
    return dummy.port();
}

} // namespace

std::expected<std::string, PatternError> canonicalize_port(std::string_view value) {
    // Without the protocol no port is a default one: the dummy URL's "https" would turn the "443"
    // of a pattern such as "443*" into "". Building a pattern drops a default port once it knows
    // both, and only then.
    return canonicalize_port_of(value, "");
}

std::expected<std::string, PatternError> canonicalize_port(std::string_view value,
                                                           std::string_view protocol) {
    return canonicalize_port_of(value, protocol);
}

std::expected<std::string, PatternError> canonicalize_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    // A piece that does not start with "/" gets "/-" in front, so the parser neither adds a
    // slash of its own nor collapses a leading dot segment; the two are taken off again.
    bool leading_slash = value.front() == '/';
    std::string modified_value = leading_slash ? "" : "/-";
    modified_value += value;
    url::Url dummy = create_dummy_url();
    // The pathname setter empties the path and parses from the path start state.
    dummy.set_pathname(modified_value);
    std::string result = dummy.pathname();
    if (!leading_slash)
        result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

std::expected<std::string, PatternError> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    dummy.set_opaque_path(std::string());
    // The opaque path state, and the query and fragment states after it, never fail.
    (void)url::basic_parse_into(value, dummy, url::StateOverride::OpaquePath);
    return dummy.pathname();
}

std::expected<std::string, PatternError> canonicalize_search(std::string_view value) {
    if (value.empty())
        return std::string();
    // The search setter strips one leading "?" before parsing from the query state; the
    // extra "?" keeps one that the value itself starts with.
    url::Url dummy = create_dummy_url();
    std::string input = "?";
    input += value;
    dummy.set_search(input);
    return dummy.query().value_or("");
}

std::expected<std::string, PatternError> canonicalize_hash(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    std::string input = "#";
    input += value;
    dummy.set_hash(input);
    return dummy.fragment().value_or("");
}

} // namespace qovra::urlpattern
