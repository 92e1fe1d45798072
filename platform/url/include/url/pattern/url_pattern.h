// A WHATWG URL pattern: eight compiled components, built from a constructor string such as
// "https://*.example.com/:section/*" or from separate component strings, and matched against
// parsed URLs or URL strings.
#pragma once

#include "url/pattern/component.h"
#include "url/pattern/error.h"
#include "url/pattern/init.h"
#include "url/url.h"

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qovra::urlpattern {

struct PatternOptions {
    bool ignore_case = false;
};

struct ComponentResult {
    std::string input;
    // In pattern order; nullopt for a group that took no part in the match.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;

    bool operator==(const ComponentResult&) const = default;
};

struct MatchResult {
    std::vector<std::string> inputs; // the URL string, and the base URL string when given
    std::optional<Init> init;        // or the components, when exec() was given those
    ComponentResult protocol;
    ComponentResult username;
    ComponentResult password;
    ComponentResult hostname;
    ComponentResult port;
    ComponentResult pathname;
    ComponentResult search;
    ComponentResult hash;
};

// Immutable once built: one pattern may be matched from several threads at once.
class UrlPattern {
public:
    // A constructor string must name its protocol unless a base URL is given.
    static std::expected<UrlPattern, PatternError>
    create(std::string_view constructor_string, std::optional<std::string_view> base_url = {},
           PatternOptions options = {});
    // Components left out of `init` match anything, or come from its base URL.
    static std::expected<UrlPattern, PatternError> create(const Init& init,
                                                          PatternOptions options = {});

    // The normalised pattern strings.
    const std::string& protocol() const { return protocol_.pattern_string; }
    const std::string& username() const { return username_.pattern_string; }
    const std::string& password() const { return password_.pattern_string; }
    const std::string& hostname() const { return hostname_.pattern_string; }
    const std::string& port() const { return port_.pattern_string; }
    const std::string& pathname() const { return pathname_.pattern_string; }
    const std::string& search() const { return search_.pattern_string; }
    const std::string& hash() const { return hash_.pattern_string; }

    std::optional<MatchResult> exec(const url::Url& url) const;
    // nullopt also when the input or the base URL does not parse.
    std::optional<MatchResult> exec(std::string_view input,
                                    std::optional<std::string_view> base_url = {}) const;
    bool test(const url::Url& url) const { return exec(url).has_value(); }
    bool test(std::string_view input, std::optional<std::string_view> base_url = {}) const {
        return exec(input, base_url).has_value();
    }
    // A URL given by its components, each canonicalized as the URL parser would; components
    // left out are empty, or come from the init's base URL. nullopt also when a component does
    // not canonicalize.
    std::optional<MatchResult> exec(const Init& input) const;
    bool test(const Init& input) const { return exec(input).has_value(); }

private:
    UrlPattern() = default;

    // The URL's components in the order of Init's fields, protocol to hash.
    std::optional<MatchResult> match_components(const std::array<std::string, 8>& strings) const;

    Component protocol_;
    Component username_;
    Component password_;
    Component hostname_;
    Component port_;
    Component pathname_;
    Component search_;
    Component hash_;
};

} // namespace qovra::urlpattern
