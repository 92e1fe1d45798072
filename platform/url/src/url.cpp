/*
 * Implements the URL record: its serializers, the getters that add delimiters, the setters, and
 * the entry points to the parser. Most setters check whether the URL may have the part at all,
 * then run the parser on the value with a state override that confines it to that part. Absent and
 * empty are different states for host, query and fragment: href() writes the delimiter of an empty
 * one, while search() and hash() return "" for both.
 */
#include "url/url.h"

#include "base/utf8.h"
#include "parser.h"
#include "percent_encoding.h"
#include "scheme.h"

namespace qovra::url {

std::string_view describe(ParseError error) {
    switch (error) {
    case ParseError::MissingSchemeNonRelativeUrl:
        return "relative URL without a base";
    case ParseError::HostMissing:
        return "host missing";
    case ParseError::DomainToAscii:
        return "domain cannot be converted to ASCII";
    case ParseError::DomainInvalidCodePoint:
        return "forbidden code point in domain";
    case ParseError::Ipv4Invalid:
        return "invalid IPv4 address";
    case ParseError::Ipv6Invalid:
        return "invalid IPv6 address";
    case ParseError::PortOutOfRange:
        return "port out of range";
    case ParseError::PortInvalid:
        return "invalid port";
    case ParseError::OpaqueHostInvalid:
        return "forbidden code point in host";
    case ParseError::Failure:
        return "invalid URL";
    }
    // Reached only by a value that is none of the enumerators above.
    return "invalid URL";
}

bool Url::is_special() const {
    return is_special_scheme(scheme_);
}

// Either one is enough: with no username and the password "pw", href() writes "//:pw@" before the
// host.
bool Url::includes_credentials() const {
    return !username_.empty() || !password_.empty();
}

// The setters for username, password and port do nothing when this holds.
bool Url::cannot_have_username_password_port() const {
    return !host_ || host_->empty() || scheme_ == "file";
}

// The URL serializer.
std::string Url::href() const {
    // 1. The scheme and ":".
    std::string output = scheme_ + ":";
    // 2. "//", credentials, host and port when there is a host.
    if (host_) {
        output += "//";
        if (includes_credentials()) {
            output += username_;
            if (!password_.empty())
                output += ":" + password_;
            output += "@";
        }
        output += *host_;
        if (port_)
            output += ":" + std::to_string(*port_);
    }
    // 3. "/." keeps a path that starts with an empty segment from reading as a host.
    if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty())
        output += "/.";
    // 4-6. Path, query and fragment.
    output += pathname();
    if (query_)
        output += "?" + *query_;
    if (fragment_)
        output += "#" + *fragment_;
    return output;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL's origin is that of the URL in its path, for http, https and file only.
        auto path_url = parse(pathname());
        if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https" ||
                         path_url->scheme_ == "file"))
            return path_url->origin();
        return "null";
    }
    // Tuple origins; file and every other scheme have opaque ones.
    if (!is_special() || scheme_ == "file")
        return "null";
    std::string output = scheme_ + "://" + host_.value_or("");
    // port_ is written whenever it is set; nothing here compares it with the scheme's default
    // port.
    if (port_)
        output += ":" + std::to_string(*port_);
    return output;
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::host() const {
    if (!host_)
        return "";
    if (!port_)
        return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or("");
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : "";
}

// The URL path serializer.
std::string Url::pathname() const {
    // An opaque path is kept whole as the single element of path_ and gets no leading '/'.
    // Otherwise each segment is preceded by one, so the segments "a" and "" give "/a/".
    if (opaque_path_)
        return path_.empty() ? "" : path_[0];
    std::string output;
    for (const auto& segment : path_) {
        output += '/';
        output += segment;
    }
    return output;
}

std::string Url::search() const {
    if (!query_ || query_->empty())
        return "";
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty())
        return "";
    return "#" + *fragment_;
}

namespace {

// Setters keep what the parser changed before a failure, as the standard's setters do.
void run_setter(Url& url, std::string_view value, StateOverride state) {
    (void)Parser::run(value, nullptr, url, state);
}

} // namespace

void Url::set_protocol(std::string_view value) {
    // The parser needs the ':' to see where the scheme ends, so "https" is passed on as "https:".
    std::string input(value);
    input += ':';
    run_setter(*this, input, StateOverride::SchemeStart);
}

void Url::set_username(std::string_view value) {
    if (cannot_have_username_password_port())
        return;
    // Encodes directly without the parser, so delimiters cannot break out of the field: "a:b" is
    // stored as "a%3Ab". An empty value clears the username.
    username_ =
        utf8_percent_encode(base::utf8::decode_without_bom(value), PercentEncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
    if (cannot_have_username_password_port())
        return;
    password_ =
        utf8_percent_encode(base::utf8::decode_without_bom(value), PercentEncodeSet::Userinfo);
}

void Url::set_host(std::string_view value) {
    if (opaque_path_)
        return;
    run_setter(*this, value, StateOverride::Host);
}

void Url::set_hostname(std::string_view value) {
    if (opaque_path_)
        return;
    run_setter(*this, value, StateOverride::Hostname);
}

void Url::set_port(std::string_view value) {
    if (cannot_have_username_password_port())
        return;
    // An empty value removes the port, so it is handled here and not given to the parser.
    if (value.empty()) {
        port_.reset();
        return;
    }
    run_setter(*this, value, StateOverride::Port);
}

void Url::set_pathname(std::string_view value) {
    if (opaque_path_)
        return;
    // The old segments have to go first, because the parser adds to path_ and the new path would
    // otherwise follow the old one.
    path_.clear();
    run_setter(*this, value, StateOverride::PathStart);
}

void Url::set_search(std::string_view value) {
    if (value.empty()) {
        query_.reset();
        return;
    }
    if (value.front() == '?')
        value.remove_prefix(1);
    query_ = std::string();
    run_setter(*this, value, StateOverride::Query);
}

void Url::set_hash(std::string_view value) {
    if (value.empty()) {
        fragment_.reset();
        return;
    }
    if (value.front() == '#')
        value.remove_prefix(1);
    // Makes the fragment present and empty before the parser fills it, which also discards the old
    // text.
    fragment_ = std::string();
    run_setter(*this, value, StateOverride::Fragment);
}

// `base` may be null, and then a relative input fails. On failure the partly filled `url` is
// dropped and only the error is returned.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    Url url;
    auto result = Parser::run(input, base, url, StateOverride::None);
    if (!result)
        return std::unexpected(result.error());
    return url;
}

// Differs from the setters, which keep partial changes: here the edit is all or nothing, and the
// result tells which.
bool basic_parse_into(std::string_view input, Url& url, StateOverride state) {
    // Work on a copy so that a failure leaves `url` exactly as it was.
    Url edited = url;
    if (!Parser::run(input, nullptr, edited, state))
        return false;
    url = std::move(edited);
    return true;
}

} // namespace qovra::url
