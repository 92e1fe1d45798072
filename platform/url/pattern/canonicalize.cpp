#include "url/pattern/canonicalize.h"

#include "url/pattern/code_points.h"
#include "url/url.h"

#include <array>
#include <utility>

namespace qovra::urlpattern {

namespace {

// "https://dummy.invalid/", parsed afresh for each use.
url::Url create_dummy_url() {
    auto dummy = url::parse("https://dummy.invalid/");
    return dummy ? std::move(*dummy) : url::Url{};
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> special_schemes{{
    {"ftp", "21"},
    {"file", ""},
    {"http", "80"},
    {"https", "443"},
    {"ws", "80"},
    {"wss", "443"},
}};

bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

void percent_encode_byte(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0x0F]);
}

} // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& [name, port] : special_schemes)
        if (name == scheme)
            return true;
    return false;
}

std::string_view default_port_of(std::string_view special_scheme) {
    for (const auto& [name, port] : special_schemes)
        if (name == special_scheme)
            return port;
    return "";
}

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
        if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':')
            return std::unexpected(PatternError::InvalidIpv6Hostname);
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

std::expected<std::string, PatternError> canonicalize_port(std::string_view value) {
    if (value.empty())
        return std::string();
    url::Url dummy = create_dummy_url();
    if (!url::basic_parse_into(value, dummy, url::StateOverride::Port))
        return std::unexpected(PatternError::InvalidPort);
    return dummy.port();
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
    // The basic URL parser's opaque path state on an empty opaque path, done here: the URL
    // library's state overrides stop at the path start state. Tabs and newlines go first.
    std::string input;
    for (char c : value)
        if (!is_tab_or_newline(c))
            input.push_back(c);
    std::string path;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        // A "?" or "#" ends the path; what follows belongs to the query or the fragment.
        if (c == '?' || c == '#')
            break;
        if (c == ' ') {
            bool before_query_or_fragment =
                i + 1 < input.size() && (input[i + 1] == '?' || input[i + 1] == '#');
            path += before_query_or_fragment ? "%20" : " ";
            continue;
        }
        // The C0 control percent-encode set: C0 controls and everything above "~", which in
        // UTF-8 is every byte of a non-ASCII code point.
        if (c < 0x20 || c > 0x7E)
            percent_encode_byte(path, c);
        else
            path.push_back(static_cast<char>(c));
    }
    return path;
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
