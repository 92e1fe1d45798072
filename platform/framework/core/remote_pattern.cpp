#include "framework/core/remote_pattern.h"

#include "url/pattern/constructor_string_parser.h"
#include "url/pattern/url_pattern.h"

namespace qovra::framework {

namespace {

class CompiledPattern final : public UrlMatcher {
public:
    explicit CompiledPattern(urlpattern::UrlPattern pattern) : pattern_(std::move(pattern)) {}
    bool matches(const url::Url& address) const override { return pattern_.test(address); }

private:
    urlpattern::UrlPattern pattern_;
};

bool absent_or_empty(const std::optional<std::string>& component) {
    return !component || component->empty();
}

} // namespace

std::expected<std::shared_ptr<const UrlMatcher>, std::string>
compile_remote_pattern(std::string_view source) {
    auto init = urlpattern::parse_constructor_string(source);
    if (!init)
        return std::unexpected("invalid URL pattern `" + std::string(source) +
                               "`: " + std::string(urlpattern::describe(init.error())));
    // As for any constructor string without a base URL, the scheme must be named; a grant
    // without one would admit every scheme.
    if (!init->protocol)
        return std::unexpected(
            "invalid URL pattern `" + std::string(source) +
            "`: " + std::string(urlpattern::describe(urlpattern::PatternError::MissingProtocol)));
    // A grant names an origin; it admits every page of that origin.
    if (absent_or_empty(init->pathname) || init->pathname == "/")
        init->pathname = "*";
    if (absent_or_empty(init->search))
        init->search = "*";
    if (absent_or_empty(init->hash))
        init->hash = "*";
    // A port left out would match every port; the grant means the scheme's default port only.
    if (init->hostname && !init->port)
        init->port = "";
    auto pattern = urlpattern::UrlPattern::create(*init);
    if (!pattern)
        return std::unexpected("invalid URL pattern `" + std::string(source) +
                               "`: " + std::string(urlpattern::describe(pattern.error())));
    return std::make_shared<const CompiledPattern>(std::move(*pattern));
}

std::expected<GrantContext, std::string> GrantContext::remote(std::string_view source) {
    auto pattern = compile_remote_pattern(source);
    if (!pattern)
        return std::unexpected(std::move(pattern.error()));
    return GrantContext::remote(std::move(*pattern), std::string(source));
}

} // namespace qovra::framework
