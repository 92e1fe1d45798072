/*
 * Compiles a URL pattern into eight components and matches URLs against them. Both create()
 * overloads end in the one that takes an Init, which fills the gaps with wildcards and compiles
 * each part with its own encoding callback and options. The exec() overloads reduce a parsed URL,
 * a string or an Init to eight strings, and match_components() runs each string through its
 * component. That works by position, so the order protocol, username, password, hostname, port,
 * pathname, search, hash has to be the same wherever such a list is built. Bad patterns give an
 * error, whereas bad inputs simply do not match.
 */
#include "url/pattern/url_pattern.h"

#include "base/utf8.h"
#include "code_points.h"
#include "pattern/canonicalize.h"
#include "scheme.h"
#include "url/pattern/constructor_string_parser.h"

namespace qovra::urlpattern {

namespace {

// "hostname pattern is an IPv6 address"
bool hostname_pattern_is_ipv6_address(std::string_view input) {
    // Also guards the reads of input[1] below; a lone "[" does not count as an address.
    if (input.size() < 2)
        return false;
    if (input[0] == '[')
        return true;
    // The bracket may open a group, as in "{[", or be escaped, as in "\[".
    return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

// Whether `text` is `port` written in ASCII digits, leading zeros allowed.
bool represents_port(std::string_view text, std::optional<std::uint16_t> port) {
    if (text.empty() || !port)
        return false;
    // Pattern syntax such as "80*" or "(80)" fails here, so only a plain number can count as the
    // default port.
    for (char c : text)
        if (!url::is_ascii_digit(static_cast<unsigned char>(c)))
            return false;
    // "0080" becomes "80" and equals port 80. For "000" nothing significant is found, and
    // substr(npos) would throw, hence the separate "0".
    auto first_significant = text.find_first_not_of('0');
    std::string_view digits =
        first_significant == std::string_view::npos ? "0" : text.substr(first_significant);
    return digits == std::to_string(*port);
}

// No value means that the component did not match; a match without groups still returns a result
// with its input. The input is matched first and moved into the result afterwards.
std::optional<ComponentResult> match_component(const Component& component, std::string input) {
    auto groups = run_program(component.program, input);
    if (!groups)
        return std::nullopt;
    ComponentResult result;
    result.input = std::move(input);
    // Pairs names and captures by index and stops at the shorter list, so neither is read past its
    // end.
    for (std::size_t i = 0; i < component.group_names.size() && i < groups->size(); ++i)
        result.groups.emplace_back(component.group_names[i], std::move((*groups)[i]));
    return result;
}

using ComponentStrings = std::array<std::string, 8>;

// Each component of the URL, serialized as the URL getters do without their decorations.
ComponentStrings components_of(const url::Url& url) {
    // Uses scheme(), query() and fragment() rather than protocol(), search() and hash(), which add
    // ':', '?' and '#'. An absent host, query or fragment becomes an empty string and so looks the
    // same as an empty one.
    return {
        url.scheme(), url.username(), url.password(),           url.serialized_host().value_or(""),
        url.port(),   url.pathname(), url.query().value_or(""), url.fragment().value_or(""),
    };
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
    // Set only after the check above, which asks whether the constructor string itself gave a
    // protocol.
    if (base_url)
        init->base_url = std::string(*base_url);
    return create(*init, options);
}

// The steps depend on their order: the wildcards go in first, so that each component can be
// dereferenced from then on, and the default port is dropped before the port is compiled. With
// protocol "https" and port "443" the port pattern becomes "", which stands for no port. With the
// protocol left out it is "*", which is no special scheme, so "443" stays.
std::expected<UrlPattern, PatternError> UrlPattern::create(const Init& init,
                                                           PatternOptions options) {
    // 1. Process the init as a pattern.
    auto processed = process_init(init, InitType::Pattern);
    if (!processed)
        return std::unexpected(processed.error());
    // 2. What is still missing matches anything.
    for (auto* component :
         {&processed->protocol, &processed->username, &processed->password, &processed->hostname,
          &processed->port, &processed->pathname, &processed->search, &processed->hash})
        if (!*component)
            *component = "*";
    // 3. A special scheme's default port is the same as no port.
    if (url::is_special_scheme(*processed->protocol) &&
        represents_port(*processed->port, url::default_port(*processed->protocol)))
        processed->port = "";

    UrlPattern pattern;
    // Stores the component only on success. When one fails, create() returns its error and the
    // partly filled pattern is dropped.
    auto compile = [](Component& into, const std::string& input, EncodingCallback callback,
                      const Options& compile_options) -> std::expected<void, PatternError> {
        auto component = compile_component(input, callback, compile_options);
        if (!component)
            return std::unexpected(component.error());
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
    // One callback serves the whole hostname pattern, so the choice between address and name is
    // made from its opening characters before compiling.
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
    // ignore_case goes into the pathname, search and hash options alone; protocol, username,
    // password, hostname and port are compiled without it.
    Options compile_options = default_options();
    compile_options.ignore_case = options.ignore_case;
    // 5. A protocol that can be special gets hierarchical pathname rules, else opaque ones.
    if (protocol_component_matches_special_scheme(pattern.protocol_)) {
        // Starts from the pathname options instead of the default ones, so ignore_case has to be
        // copied in again.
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

// Records the serialized URL as the single input, since there is no original string to report.
std::optional<MatchResult> UrlPattern::exec(const url::Url& url) const {
    std::optional<MatchResult> result = match_components(components_of(url));
    if (result)
        result->inputs.push_back(url.href());
    return result;
}

std::optional<MatchResult> UrlPattern::exec(std::string_view input,
                                            std::optional<std::string_view> base_url) const {
    // Inputs are Unicode strings: bytes that are not UTF-8 match nothing.
    if (!base::utf8::is_valid(input) || (base_url && !base::utf8::is_valid(*base_url)))
        return std::nullopt;
    // Lives outside the block below because the parse of the input takes a pointer to it.
    std::optional<url::Url> base;
    if (base_url) {
        auto parsed_base = url::parse(*base_url);
        if (!parsed_base)
            return std::nullopt;
        // A base that does not parse has already ended the match by now, even if the input is an
        // absolute URL that would not need it.
        base = std::move(*parsed_base);
    }
    auto parsed = url::parse(input, base ? &*base : nullptr);
    if (!parsed)
        return std::nullopt;
    std::optional<MatchResult> result = match_components(components_of(*parsed));
    if (!result)
        return result;
    // The strings are reported as the caller gave them, not as the parser normalized them; the
    // base follows the input when there is one.
    result->inputs.emplace_back(input);
    if (base_url)
        result->inputs.emplace_back(*base_url);
    return result;
}

// Invalid UTF-8 in any given component, or an init that cannot be processed, counts as no match.
std::optional<MatchResult> UrlPattern::exec(const Init& input) const {
    for (const auto* component :
         {&input.protocol, &input.username, &input.password, &input.hostname, &input.port,
          &input.pathname, &input.search, &input.hash, &input.base_url})
        if (*component && !base::utf8::is_valid(**component))
            return std::nullopt;
    // Components that neither the init nor its base URL give are empty.
    const Init empty{"", "", "", "", "", "", "", "", std::nullopt};
    auto applied = process_init(input, InitType::Url, empty);
    if (!applied)
        return std::nullopt;
    // Dereferences all eight components without a check and so relies on process_init() having set
    // each one, for which `empty` supplies the starting values. The list follows the order of
    // ComponentStrings.
    std::optional<MatchResult> result = match_components(
        {std::move(*applied->protocol), std::move(*applied->username),
         std::move(*applied->password), std::move(*applied->hostname), std::move(*applied->port),
         std::move(*applied->pathname), std::move(*applied->search), std::move(*applied->hash)});
    if (result)
        result->init = input;
    return result;
}

std::optional<MatchResult> UrlPattern::match_components(const ComponentStrings& strings) const {
    MatchResult result;
    // Pairs each compiled component with its slot in `result`. Entry i must belong to string i, so
    // a reordering here has to be made in components_of() and in exec(const Init&) too.
    const std::pair<const Component*, ComponentResult*> components[] = {
        {&protocol_, &result.protocol}, {&username_, &result.username},
        {&password_, &result.password}, {&hostname_, &result.hostname},
        {&port_, &result.port},         {&pathname_, &result.pathname},
        {&search_, &result.search},     {&hash_, &result.hash},
    };
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // The first component that fails ends the match, and the results gathered so far are
        // discarded with `result`.
        auto matched = match_component(*components[i].first, strings[i]);
        if (!matched)
            return std::nullopt;
        *components[i].second = std::move(*matched);
    }
    return result;
}

} // namespace qovra::urlpattern
