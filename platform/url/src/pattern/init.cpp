/*
 * Merges an Init with its defaults and its base URL into one Init of processed components. The
 * base URL fills in what the init leaves out, then the init's own values overwrite the result in
 * turn, protocol first because port and pathname depend on it. For the type Pattern values stay
 * pattern text and only base URL parts are escaped; for Url they are canonicalized. The first
 * failure ends the call.
 */
#include "url/pattern/init.h"

#include "pattern/canonicalize.h"
#include "scheme.h"
#include "url/pattern/parser.h"
#include "url/url.h"

namespace qovra::urlpattern {

namespace {

// "is an absolute pathname"
bool is_absolute_pathname(std::string_view input, InitType type) {
    // 1-2.
    if (input.empty())
        return false;
    // Enough for both types. Past this point only a pattern can still be absolute, as in "{/a}" or
    // an escaped leading slash.
    if (input[0] == '/')
        return true;
    // 3-4.
    if (type == InitType::Url || input.size() < 2)
        return false;
    // 5-7. An escaped slash, or one that opens a group, starts a pattern's path too.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// "process a base URL string"
std::string process_base_url_string(std::string_view input, InitType type) {
    // Text from a base URL is literal, so in a pattern it is escaped: a "*" in the base's path
    // must not turn into a wildcard.
    if (type != InitType::Pattern)
        return std::string(input);
    return escape_pattern_string(input);
}

std::expected<std::string, PatternError> process_protocol(std::string_view value, InitType type) {
    // 1. One trailing ":" goes.
    if (value.ends_with(':'))
        value.remove_suffix(1);
    // 2-3.
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize_protocol(value);
}

std::expected<std::string, PatternError>
process_pathname(std::string_view value, std::string_view protocol, InitType type) {
    // 1.
    if (type == InitType::Pattern)
        return std::string(value);
    // 2. No protocol at all is taken for a special one, the most common case.
    if (protocol.empty() || url::is_special_scheme(protocol))
        return canonicalize_pathname(value);
    // 3.
    return canonicalize_opaque_pathname(value);
}

// "process search for init" and "process hash for init": one leading `decoration` goes.
std::expected<std::string, PatternError>
process_search_or_hash(std::string_view value, char decoration, InitType type,
                       std::expected<std::string, PatternError> (*canonicalize)(std::string_view)) {
    if (value.starts_with(decoration))
        value.remove_prefix(1);
    if (type == InitType::Pattern)
        return std::string(value);
    return canonicalize(value);
}

// Sets `into` from a processing step, or passes its failure on.
std::expected<void, PatternError> assign(std::optional<std::string>& into,
                                         std::expected<std::string, PatternError> value) {
    // On failure `into` keeps its old value.
    if (!value)
        return std::unexpected(value.error());
    into = std::move(*value);
    return {};
}

} // namespace

std::expected<Init, PatternError> process_init(const Init& init, InitType type,
                                               const Init& defaults) {
    // 1-9.
    Init result = defaults;
    // The base URL is used up here, so the result does not carry one, not even from the defaults.
    result.base_url.reset();
    // 10-11. Each component the init leaves out comes from the base URL, unless the init names
    // a less specific one. A pattern never takes the username and password.
    std::optional<url::Url> base_url;
    // Each test below also requires that no protocol is given, so an init with its own protocol
    // inherits nothing here. A base URL that does not parse fails the call even if none of its
    // parts is needed.
    if (init.base_url) {
        auto parsed = url::parse(*init.base_url);
        if (!parsed)
            return std::unexpected(PatternError::InvalidBaseUrl);
        // Kept beyond this block, because a relative pathname is resolved against it later.
        base_url = std::move(*parsed);
        const url::Url& base = *base_url;
        if (!init.protocol)
            result.protocol = process_base_url_string(base.scheme(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username)
            result.username = process_base_url_string(base.username(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username && !init.password)
            result.password = process_base_url_string(base.password(), type);
        if (!init.protocol && !init.hostname)
            result.hostname = process_base_url_string(base.hostname(), type);
        // Not escaped: a parsed URL's port is empty or made of digits, which mean nothing special
        // in a pattern.
        if (!init.protocol && !init.hostname && !init.port)
            result.port = base.port();
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_url_string(base.pathname(), type);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_url_string(base.query().value_or(""), type);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash)
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
    // 12.
    if (init.protocol) {
        if (auto ok = assign(result.protocol, process_protocol(*init.protocol, type)); !ok)
            return std::unexpected(ok.error());
    }
    // 13-15.
    if (init.username) {
        // The plain string converts to a successful std::expected, so both branches go through
        // assign alike.
        auto value =
            type == InitType::Pattern ? *init.username : canonicalize_username(*init.username);
        if (auto ok = assign(result.username, std::move(value)); !ok)
            return std::unexpected(ok.error());
    }
    if (init.password) {
        auto value =
            type == InitType::Pattern ? *init.password : canonicalize_password(*init.password);
        if (auto ok = assign(result.password, std::move(value)); !ok)
            return std::unexpected(ok.error());
    }
    if (init.hostname) {
        auto value =
            type == InitType::Pattern ? *init.hostname : canonicalize_hostname(*init.hostname);
        if (auto ok = assign(result.hostname, std::move(value)); !ok)
            return std::unexpected(ok.error());
    }
    // 16-17.
    const std::string result_protocol = result.protocol.value_or("");
    if (init.port) {
        auto value =
            type == InitType::Pattern ? *init.port : canonicalize_port(*init.port, result_protocol);
        if (auto ok = assign(result.port, std::move(value)); !ok)
            return std::unexpected(ok.error());
    }
    // 18. A relative pathname is resolved against the base URL's directory.
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // Applies even when the init names its own protocol or hostname; a base URL and a relative
        // pathname are enough. An opaque path has no directory to resolve against.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            // Escaped before joining, so that the init's own part keeps its pattern syntax.
            std::string base_path = process_base_url_string(base_url->pathname(), type);
            // For the base path "/a/c" the last slash is at 2, so "/a/" is kept and "b" becomes
            // "/a/b". Without a slash the pathname stays as given.
            auto slash_index = base_path.rfind('/');
            if (slash_index != std::string::npos)
                pathname = base_path.substr(0, slash_index + 1) + pathname;
        }
        if (auto ok = assign(result.pathname, process_pathname(pathname, result_protocol, type));
            !ok)
            return std::unexpected(ok.error());
    }
    // 19-20.
    if (init.search) {
        if (auto ok = assign(result.search,
                             process_search_or_hash(*init.search, '?', type, canonicalize_search));
            !ok)
            return std::unexpected(ok.error());
    }
    if (init.hash) {
        // Uses the same helper as the search, with "#" as the one leading character to drop.
        if (auto ok = assign(result.hash,
                             process_search_or_hash(*init.hash, '#', type, canonicalize_hash));
            !ok)
            return std::unexpected(ok.error());
    }
    // 21.
    return result;
}

} // namespace qovra::urlpattern
