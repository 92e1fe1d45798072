#include "qovra/build_config.h"
#include "url/pattern/constructor_string_parser.h"
#include "url/pattern/parser.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::urlpattern {
namespace {

struct ConstructorCase {
    std::string input;
    Init expected;
};

void PrintTo(const ConstructorCase& c, std::ostream* os) {
    *os << c.input;
}

class ConstructorString : public testing::TestWithParam<ConstructorCase> {};

std::string field(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "(absent)";
}

TEST_P(ConstructorString, SplitsIntoComponents) {
    const auto& c = GetParam();
    auto init = parse_constructor_string(c.input);
    ASSERT_TRUE(init.has_value()) << describe(init.error());
    EXPECT_EQ(field(init->protocol), field(c.expected.protocol));
    EXPECT_EQ(field(init->username), field(c.expected.username));
    EXPECT_EQ(field(init->password), field(c.expected.password));
    EXPECT_EQ(field(init->hostname), field(c.expected.hostname));
    EXPECT_EQ(field(init->port), field(c.expected.port));
    EXPECT_EQ(field(init->pathname), field(c.expected.pathname));
    EXPECT_EQ(field(init->search), field(c.expected.search));
    EXPECT_EQ(field(init->hash), field(c.expected.hash));
    EXPECT_FALSE(init->base_url.has_value());
}

const std::string origin(build::platform_origin);
const std::string host(build::panel_host);
const std::string domain(build::platform_domain);

INSTANTIATE_TEST_SUITE_P(
    Cases, ConstructorString,
    testing::Values(
        // An origin: a hostname without a port means the default port; the rest is left out.
        ConstructorCase{origin, {.protocol = "https", .hostname = host, .port = ""}},
        ConstructorCase{"https://*." + domain,
                        {.protocol = "https", .hostname = "*." + domain, .port = ""}},
        ConstructorCase{"https://example.com:8080/foo?bar#baz",
                        {.protocol = "https",
                         .hostname = "example.com",
                         .port = "8080",
                         .pathname = "/foo",
                         .search = "bar",
                         .hash = "baz"}},
        ConstructorCase{"https://user\\:pass@example.com/",
                        {.protocol = "https",
                         .username = "user",
                         .password = "pass",
                         .hostname = "example.com",
                         .port = "",
                         .pathname = "/"}},
        // Jumping to a later component gives the skipped ones their empty defaults.
        ConstructorCase{"https://example.com#top",
                        {.protocol = "https",
                         .hostname = "example.com",
                         .port = "",
                         .pathname = "/",
                         .search = "",
                         .hash = "top"}},
        ConstructorCase{"https://example.com?q",
                        {.protocol = "https",
                         .hostname = "example.com",
                         .port = "",
                         .pathname = "/",
                         .search = "q"}},
        // A special scheme implies an authority even without "//".
        ConstructorCase{
            "https\\:example.com/x",
            {.protocol = "https", .hostname = "example.com", .port = "", .pathname = "/x"}},
        // ":name" is a named group even right after a scheme, so the colon needs escaping.
        ConstructorCase{"data:text/plain", {.pathname = "data:text/plain"}},
        // A non-special scheme without "//" has an opaque path.
        ConstructorCase{
            "data\\:text/plain,hi",
            {.protocol = "data", .hostname = "", .port = "", .pathname = "text/plain,hi"}},
        ConstructorCase{
            "foo://host?x",
            {.protocol = "foo", .hostname = "host", .port = "", .pathname = "", .search = "x"}},
        // Pattern syntax in the protocol can still be special.
        ConstructorCase{"http{s}?://example.com",
                        {.protocol = "http{s}?", .hostname = "example.com", .port = ""}},
        // Relative patterns.
        ConstructorCase{"/foo/:bar", {.pathname = "/foo/:bar"}},
        ConstructorCase{"?q=1", {.search = "q=1"}}, ConstructorCase{"#frag", {.hash = "frag"}},
        // A "?" after a group or wildcard is its modifier, not the search.
        ConstructorCase{
            "https://example.com/:id?",
            {.protocol = "https", .hostname = "example.com", .port = "", .pathname = "/:id?"}},
        ConstructorCase{
            "https://example.com/*?x",
            {.protocol = "https", .hostname = "example.com", .port = "", .pathname = "/*?x"}},
        // An escaped "?" still starts the search; the escape is dropped with it.
        ConstructorCase{"https://example.com/a\\?b",
                        {.protocol = "https",
                         .hostname = "example.com",
                         .port = "",
                         .pathname = "/a",
                         .search = "b"}},
        // Named groups and IPv6 brackets are not mistaken for the port.
        ConstructorCase{"https://a.c:hmm.example.com:8080",
                        {.protocol = "https", .hostname = "a.c:hmm.example.com", .port = "8080"}},
        ConstructorCase{
            "https://[::1]:8080/",
            {.protocol = "https", .hostname = "[::1]", .port = "8080", .pathname = "/"}},
        // Nothing inside "{...}" ends a component.
        ConstructorCase{"https://example.c{om/fo}o",
                        {.protocol = "https", .hostname = "example.c{om/fo}o", .port = ""}},
        ConstructorCase{
            "https://{a{b}c}/d",
            {.protocol = "https", .hostname = "{a{b}c}", .port = "", .pathname = "/d"}}));

TEST(ConstructorStringError, BadInputIsRefused) {
    EXPECT_EQ(parse_constructor_string("https://\xc3(").error(), PatternError::InvalidUtf8);
    EXPECT_EQ(parse_constructor_string(std::string(max_pattern_length + 1, 'a')).error(),
              PatternError::PatternTooLong);
    // The protocol is compiled while parsing, so its errors surface here.
    EXPECT_EQ(parse_constructor_string("a b://x").error(), PatternError::InvalidProtocol);
    EXPECT_EQ(parse_constructor_string("(https|http)://x").error(),
              PatternError::RegexpGroupsUnsupported);
}

TEST(ConstructorStringError, DeeplyNestedGroupsEndWithoutRecursion) {
    std::string input = "https://example.com/" + std::string(max_pattern_length - 40, '{');
    auto init = parse_constructor_string(input);
    ASSERT_TRUE(init.has_value());
    EXPECT_EQ(init->hostname, "example.com");
}

} // namespace
} // namespace qovra::urlpattern
