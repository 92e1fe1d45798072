/*
 * Normalises an Init before compilation in two passes: values inherited from the base URL go in
 * first, then the init's own values overwrite them. Whatever neither supplies stays unset, which
 * UrlPattern::create later reads as "*". The parsed base URL is kept through the second pass
 * because a relative pathname needs it again.
 */
#include "url/pattern/init.h"

#include "url/pattern/code_points.h"
#include "url/pattern/parser.h"
#include "url/url.h"

namespace qovra::urlpattern {

namespace {

// "is an absolute pathname" for the type "pattern".
bool is_absolute_pathname(std::string_view input) {
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (input.size() < 2)
        return false;
    // Pattern syntax may hide the slash: "\/" is an escaped one and "{/" opens a group with one.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

} // namespace

std::expected<Init, PatternError> process_pattern_init(const Init& init) {
    Init result;
    std::optional<url::Url> base_url;
    if (init.base_url) {
        auto parsed = url::parse(*init.base_url);
        if (!parsed)
            return std::unexpected(PatternError::InvalidBaseUrl);
        base_url = std::move(*parsed);
        // Each component the init leaves out comes from the base URL, unless the init names a
        // less specific one; username and password never do for a pattern.
        if (!init.protocol)
            result.protocol = escape_pattern_string(base_url->scheme());
        // Presence decides, not content: an init hostname of "" still stops inheritance from here
        // down. Base text is escaped so that pattern syntax in it matches literally.
        if (!init.protocol && !init.hostname)
            result.hostname = escape_pattern_string(base_url->hostname());
        // A port is only digits or empty, so it needs no escaping.
        if (!init.protocol && !init.hostname && !init.port)
            result.port = base_url->port();
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = escape_pattern_string(base_url->pathname());
        // A base without a query gives "", which matches only an empty search, unlike an unset
        // search, which becomes "*".
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = escape_pattern_string(base_url->query().value_or(""));
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash)
            result.hash = escape_pattern_string(base_url->fragment().value_or(""));
    }
    if (init.protocol) {
        std::string protocol = *init.protocol;
        // Drops one ":" at most, so "https:" becomes "https".
        if (!protocol.empty() && protocol.back() == ':')
            protocol.pop_back();
        result.protocol = std::move(protocol);
    }
    if (init.username)
        result.username = *init.username;
    if (init.password)
        result.password = *init.password;
    if (init.hostname)
        result.hostname = *init.hostname;
    if (init.port)
        result.port = *init.port;
    if (init.pathname) {
        result.pathname = *init.pathname;
        // A relative pathname is resolved against the base URL's directory.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(*result.pathname)) {
            std::string base_path = escape_pattern_string(base_url->pathname());
            // With base path "/a/b" and pathname "c", the last slash is at index 2, the kept
            // prefix is "/a/" and the result is "/a/c". A base path without a slash leaves the
            // pathname as given.
            auto slash_index = base_path.rfind('/');
            if (slash_index != std::string::npos)
                result.pathname = base_path.substr(0, slash_index + 1) + *result.pathname;
        }
    }
    if (init.search) {
        std::string_view search = *init.search;
        if (!search.empty() && search.front() == '?')
            search.remove_prefix(1);
        result.search = std::string(search);
    }
    if (init.hash) {
        std::string_view hash = *init.hash;
        if (!hash.empty() && hash.front() == '#')
            hash.remove_prefix(1);
        result.hash = std::string(hash);
    }
    return result;
}

} // namespace qovra::urlpattern
