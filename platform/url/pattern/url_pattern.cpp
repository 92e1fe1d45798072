/*
 * Builds a UrlPattern from a constructor string or an Init, and matches URLs against it. Both
 * create overloads end in the Init one, which completes the eight components and compiles each
 * into its own Component, protocol before pathname. Both exec overloads end in match_components,
 * which runs each program on the matching piece of the URL and succeeds only when all eight match.
 * Failures while creating come back as a PatternError, while a failed match or an unparsable input
 * is an empty optional.
 */
#include "url/pattern/url_pattern.h"

#include "url/pattern/canonicalize.h"
#include "url/pattern/code_points.h"
#include "url/pattern/constructor_string_parser.h"

namespace qovra::urlpattern {

namespace {

// "hostname pattern is an IPv6 address"
bool hostname_pattern_is_ipv6_address(std::string_view input) {
    if (input.size() < 2)
        return false;
    if (input[0] == '[')
        return true;
    // A bracket behind "{" or "\" still opens an address, so "{[" and "\[" count too.
    return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// Whether `text` is the port `port` written in ASCII digits, leading zeros allowed.
bool represents_port(std::string_view text, std::string_view port) {
    // An empty `port` represents nothing, so it never equals a given text. Pattern text such as
    // "*" fails the digit test below and is left alone by create.
    if (text.empty() || port.empty())
        return false;
    for (char c : text)
        if (!is_ascii_digit(static_cast<unsigned char>(c)))
            return false;
    // "0080" has its first significant digit at index 2 and gives "80"; "000" has none and gives
    // "0".
    auto first_significant = text.find_first_not_of('0');
    std::string_view digits =
        first_significant == std::string_view::npos ? "0" : text.substr(first_significant);
    return digits == port;
}

// Runs one component on its piece of the URL. The result keeps the input text and pairs group name
// i with capture i, which relies on compile_component collecting names in part order.
std::optional<ComponentResult> match_component(const Component& component, std::string input) {
    auto groups = run_program(component.program, input);
    if (!groups)
        return std::nullopt;
    ComponentResult result;
    // The move must come after run_program, which reads `input`.
    result.input = std::move(input);
    for (std::size_t i = 0; i < component.group_names.size() && i < groups->size(); ++i)
        result.groups.emplace_back(component.group_names[i], std::move((*groups)[i]));
    return result;
}

} // namespace

std::expected<UrlPattern, PatternError> UrlPattern::create(std::string_view constructor_string,
                                                           std::optional<std::string_view> base_url,
                                                           PatternOptions options) {
    // 1. Parse the constructor string into an init.
    auto init = parse_constructor_string(constructor_string);
    if (!init)
        return std::unexpected(init.error());
    // 2. Without a base URL, a relative pattern has nothing to resolve against.
    if (!base_url && !init->protocol)
        return std::unexpected(PatternError::MissingProtocol);
    // The base URL travels inside the init, so one that doesn't parse is reported as
    // InvalidBaseUrl by process_pattern_init.
    if (base_url)
        init->base_url = std::string(*base_url);
    return create(*init, options);
}

// Completes the init, then compiles the components in a fixed order and returns the first error.
// The pattern is a local until the end, so a failure never exposes a half-built one.
std::expected<UrlPattern, PatternError> UrlPattern::create(const Init& init,
                                                           PatternOptions options) {
    // 1. Process the init as a pattern.
    auto processed = process_pattern_init(init);
    if (!processed)
        return std::unexpected(processed.error());
    // 2. What is still missing matches anything.
    for (auto* component :
         {&processed->protocol, &processed->username, &processed->password, &processed->hostname,
          &processed->port, &processed->pathname, &processed->search, &processed->hash})
        if (!*component)
            *component = "*";
    // 3. A special scheme's default port is the same as no port.
    if (is_special_scheme(*processed->protocol) &&
        represents_port(*processed->port, default_port_of(*processed->protocol)))
        processed->port = "";

    // The loop above gave all eight optionals a value, which is why they are dereferenced below
    // without a check.
    UrlPattern pattern;
    auto compile = [](Component& into, const std::string& input, EncodingCallback callback,
                      const Options& compile_options) -> std::expected<void, PatternError> {
        auto component = compile_component(input, callback, compile_options);
        if (!component)
            return std::unexpected(component.error());
        // Reached only on success, so `into` keeps its default state when compilation fails.
        into = std::move(*component);
        return {};
    };
    // 4. Compile each component with its encoding callback and options.
    if (auto ok = compile(pattern.protocol_, *processed->protocol, canonicalize_protocol,
                          default_options());
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = compile(pattern.username_, *processed->username, canonicalize_username,
                          default_options());
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = compile(pattern.password_, *processed->password, canonicalize_password,
                          default_options());
        !ok)
        return std::unexpected(ok.error());
    // The callback is chosen from the pattern text before compiling, because a bracketed address
    // such as "[::1]" needs different canonicalisation from a domain name.
    EncodingCallback hostname_callback = hostname_pattern_is_ipv6_address(*processed->hostname)
                                             ? canonicalize_ipv6_hostname
                                             : canonicalize_hostname;
    if (auto ok =
            compile(pattern.hostname_, *processed->hostname, hostname_callback, hostname_options());
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = compile(pattern.port_, *processed->port, canonicalize_port, default_options());
        !ok)
        return std::unexpected(ok.error());
    // The caller's ignore_case is applied from here on, to pathname, search and hash. Protocol,
    // username, password, hostname and port were compiled without it.
    Options compile_options = default_options();
    compile_options.ignore_case = options.ignore_case;
    // 5. A protocol that can be special gets hierarchical pathname rules, else opaque ones.
    if (protocol_component_matches_special_scheme(pattern.protocol_)) {
        // The check above runs protocol_'s program, so the protocol must be compiled first.
        // "https" or a missing protocol ("*") leads here, while "data" takes the opaque branch.
        Options path_options = pathname_options();
        path_options.ignore_case = options.ignore_case;
        if (auto ok = compile(pattern.pathname_, *processed->pathname, canonicalize_pathname,
                              path_options);
            !ok)
            return std::unexpected(ok.error());
    } else if (auto ok = compile(pattern.pathname_, *processed->pathname,
                                 canonicalize_opaque_pathname, compile_options);
               !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok =
            compile(pattern.search_, *processed->search, canonicalize_search, compile_options);
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = compile(pattern.hash_, *processed->hash, canonicalize_hash, compile_options); !ok)
        return std::unexpected(ok.error());
    return pattern;
}

bool UrlPattern::has_regexp_groups() const {
    for (const Component* component :
         {&protocol_, &username_, &password_, &hostname_, &port_, &pathname_, &search_, &hash_})
        if (component->has_regexp_groups)
            return true;
    return false;
}

std::optional<MatchResult> UrlPattern::exec(const url::Url& url) const {
    // The URL's serialised form stands as the single recorded input.
    return match_components(url, {url.href()});
}

std::optional<MatchResult> UrlPattern::exec(std::string_view input,
                                            std::optional<std::string_view> base_url) const {
    // Inputs are Unicode strings: bytes that are not UTF-8 match nothing.
    if (!decode_utf8(input) || (base_url && !decode_utf8(*base_url)))
        return std::nullopt;
    // Records the texts as the caller gave them, not as parsed: the input first, then the base URL
    // if there is one.
    std::vector<std::string> inputs{std::string(input)};
    std::optional<url::Url> base;
    if (base_url) {
        auto parsed_base = url::parse(*base_url);
        // A base URL that doesn't parse means no match, even when the input is an absolute URL.
        if (!parsed_base)
            return std::nullopt;
        base = std::move(*parsed_base);
        inputs.emplace_back(*base_url);
    }
    // `base` is declared outside the block above so that this pointer still refers to a live
    // object; it is null when no base was given.
    auto parsed = url::parse(input, base ? &*base : nullptr);
    if (!parsed)
        return std::nullopt;
    return match_components(*parsed, std::move(inputs));
}

// Shared end of both exec overloads; `inputs` is only stored in the result and plays no part in
// matching.
std::optional<MatchResult> UrlPattern::match_components(const url::Url& url,
                                                        std::vector<std::string> inputs) const {
    MatchResult result;
    result.inputs = std::move(inputs);
    // Each component of the URL, serialised as the URL getters do without their decorations.
    const std::pair<const Component*, std::pair<ComponentResult*, std::string>> pieces[] = {
        {&protocol_, {&result.protocol, url.scheme()}},
        {&username_, {&result.username, url.username()}},
        {&password_, {&result.password, url.password()}},
        {&hostname_, {&result.hostname, url.serialized_host().value_or("")}},
        {&port_, {&result.port, url.port()}},
        {&pathname_, {&result.pathname, url.pathname()}},
        {&search_, {&result.search, url.query().value_or("")}},
        {&hash_, {&result.hash, url.fragment().value_or("")}},
    };
    // Each entry ties a component to the result field it fills and the text it tests. An absent
    // host, query or fragment is tested as "", so search can't tell a missing query from an empty
    // one.
    for (const auto& [component, target] : pieces) {
        // The first component that fails ends the match, and the fields already filled are dropped
        // with `result`.
        auto matched = match_component(*component, target.second);
        if (!matched)
            return std::nullopt;
        *target.first = std::move(*matched);
    }
    return result;
}

} // namespace qovra::urlpattern
