#include "qovra/build_config.h"
#include "url/pattern/url_pattern.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace qovra::urlpattern {
namespace {

const std::string origin(build::platform_origin); // https://<panel host>
const std::string panel_host(build::panel_host);
const std::string domain(build::platform_domain);
const std::string subdomains = "https://*." + domain;
const std::string sibling(build::sibling_origin);

UrlPattern make(std::string_view constructor_string, std::optional<std::string_view> base = {},
                PatternOptions options = {}) {
    auto pattern = UrlPattern::create(constructor_string, base, options);
    EXPECT_TRUE(pattern.has_value())
        << constructor_string << ": " << (pattern ? "" : describe(pattern.error()));
    if (!pattern)
        return *UrlPattern::create("https://invalid.invalid/never");
    return std::move(*pattern);
}

struct TableCase {
    std::string pattern;
    std::string input;
    bool matches;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.pattern << (c.matches ? " matches " : " refuses ") << c.input;
}

class PatternTable : public testing::TestWithParam<TableCase> {};

TEST_P(PatternTable, MatchesTheUrl) {
    const auto& c = GetParam();
    UrlPattern pattern = make(c.pattern);
    EXPECT_EQ(pattern.test(c.input), c.matches);
    // A parsed URL gives the same answer as its string.
    auto url = url::parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(pattern.test(*url), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, PatternTable,
    testing::Values(
        // The exact platform origin: any path, query and fragment, only HTTPS on port 443.
        TableCase{origin, origin + "/", true}, TableCase{origin, origin, true},
        TableCase{origin, origin + "/app/quran?standalone=1&sv=1#top", true},
        TableCase{origin, origin + ":443/", true},
        TableCase{origin, "HTTPS://" + panel_host + "/", true},
        TableCase{origin, origin + ":8443/", false}, TableCase{origin, origin + ":80/", false},
        TableCase{origin, "http://" + panel_host + "/", false},
        TableCase{origin, "wss://" + panel_host + "/", false},
        TableCase{origin, "https://" + panel_host + ".evil.test/", false},
        TableCase{origin, "https://x." + panel_host + "/", false},
        TableCase{origin, "https://evil.test/?" + origin, false},
        TableCase{origin, "https://evil.test/#" + origin, false},
        TableCase{origin, "https://" + domain + "/", false},
        // Username and password are wildcards unless the pattern names them.
        TableCase{origin, "https://user:pw@" + panel_host + "/", true},
        TableCase{sibling, sibling + "/play?x=1", true}, TableCase{sibling, origin + "/", false}));

INSTANTIATE_TEST_SUITE_P(
    Subdomains, PatternTable,
    testing::Values(TableCase{subdomains, "https://a." + domain + "/", true},
                    TableCase{subdomains, origin + "/x?y#z", true},
                    TableCase{subdomains, "https://a.b.c." + domain + "/deep", true},
                    TableCase{subdomains, "https://A.B." + domain + ":443", true},
                    TableCase{subdomains, "https://" + domain + "/", false},
                    TableCase{subdomains, "https://evil" + domain + "/", false},
                    TableCase{subdomains, "https://a." + domain + ".evil.test/", false},
                    TableCase{subdomains, "https://a." + domain + ":8443/", false},
                    TableCase{subdomains, "http://a." + domain + "/", false},
                    TableCase{subdomains, "https://a-" + domain + "/", false}));

INSTANTIATE_TEST_SUITE_P(
    SchemesAndPorts, PatternTable,
    testing::Values(TableCase{"https://example.com:8443", "https://example.com:8443/", true},
                    TableCase{"https://example.com:8443", "https://example.com/", false},
                    // An explicit default port is the same as none.
                    TableCase{"https://example.com:443", "https://example.com/", true},
                    TableCase{"http://example.com:080", "http://example.com/", true},
                    TableCase{"http://example.com:80/*", "http://example.com/a", true},
                    // A port that is another scheme's default is kept.
                    TableCase{"https://example.com:80", "https://example.com:80/", true},
                    TableCase{"https://example.com:80", "https://example.com/", false},
                    TableCase{"https://example.com:*", "https://example.com:1/", true},
                    TableCase{"https://example.com:*", "https://example.com/", true},
                    TableCase{"http{s}?://example.com", "http://example.com/", true},
                    TableCase{"http{s}?://example.com", "https://example.com/", true},
                    TableCase{"http{s}?://example.com", "ftp://example.com/", false},
                    TableCase{"*://example.com", "wss://example.com/", true},
                    TableCase{"data:*", "data:text/plain,hi", true},
                    TableCase{"data\\:text/*", "data:text/plain,hi", true},
                    TableCase{"data\\:text/*", "data:image/png,x", false}));

INSTANTIATE_TEST_SUITE_P(
    PathsQueriesFragments, PatternTable,
    testing::Values(TableCase{"https://example.com/foo/*", "https://example.com/foo/", true},
                    TableCase{"https://example.com/foo/*", "https://example.com/foo/a/b?c#d", true},
                    TableCase{"https://example.com/foo/*", "https://example.com/foo", false},
                    TableCase{"https://example.com/foo/*", "https://example.com/foobar", false},
                    TableCase{"https://example.com/foo", "https://example.com/foo?x#y", true},
                    TableCase{"https://example.com/foo", "https://example.com/foo/", false},
                    // Pattern and input paths are both canonicalised.
                    TableCase{"https://example.com/a/../b", "https://example.com/b", true},
                    TableCase{"https://example.com/a b", "https://example.com/a%20b", true},
                    TableCase{"https://example.com/caf\xc3\xa9", "https://example.com/caf%C3%A9",
                              true},
                    TableCase{"https://example.com/p?q=1", "https://example.com/p?q=1#f", true},
                    TableCase{"https://example.com/p?q=1", "https://example.com/p?q=2", false},
                    TableCase{"https://example.com/p?q=1", "https://example.com/p", false},
                    // Naming the fragment makes the query empty.
                    TableCase{"https://example.com/p#top", "https://example.com/p#top", true},
                    TableCase{"https://example.com/p#top", "https://example.com/p?x#top", false},
                    TableCase{"https://example.com/p#top", "https://example.com/p#bottom", false},
                    // An escaped "?" still starts the search.
                    TableCase{"https://example.com/a\\?b", "https://example.com/a?b", true},
                    TableCase{"https://example.com/a\\?b", "https://example.com/a?c", false},
                    TableCase{"https://example.com/*?*", "https://example.com/a?b", true}));

INSTANTIATE_TEST_SUITE_P(
    GroupsModifiersEscapes, PatternTable,
    testing::Values(
        TableCase{"https://example.com/users/:id", "https://example.com/users/42", true},
        TableCase{"https://example.com/users/:id", "https://example.com/users/42/x", false},
        TableCase{"https://:sub.example.com", "https://a.example.com/", true},
        TableCase{"https://:sub.example.com", "https://a.b.example.com/", false},
        TableCase{"https://example.com/products/:id?", "https://example.com/products", true},
        TableCase{"https://example.com/products/:id?", "https://example.com/products/", false},
        TableCase{"https://example.com/book{s}?", "https://example.com/book", true},
        TableCase{"https://example.com/book{s}?", "https://example.com/books", true},
        TableCase{"https://example.com/{old/}?page", "https://example.com/old/page", true},
        TableCase{"https://example.com/{old/}?page", "https://example.com/page", true},
        TableCase{"https://example.com/:a+", "https://example.com/x/y/z", true},
        TableCase{"https://example.com/:a+", "https://example.com/", false},
        TableCase{"https://example.com/a\\*b", "https://example.com/a*b", true},
        TableCase{"https://example.com/a\\*b", "https://example.com/axb", false},
        TableCase{"https://example.com/\\:id", "https://example.com/:id", true},
        TableCase{"https://example.com/\\:id", "https://example.com/42", false},
        // A regular expression equal to a wildcard is that wildcard.
        TableCase{"https://example.com/(.*)", "https://example.com/a/b", true},
        TableCase{"https://example.com/:x([^\\/]+?)", "https://example.com/a/b", false}));

TEST(UrlPattern, ComponentsOfAnOriginPattern) {
    UrlPattern pattern = make(subdomains);
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.username(), "*");
    EXPECT_EQ(pattern.password(), "*");
    EXPECT_EQ(pattern.hostname(), "*." + domain);
    EXPECT_EQ(pattern.port(), "");
    EXPECT_EQ(pattern.pathname(), "*");
    EXPECT_EQ(pattern.search(), "*");
    EXPECT_EQ(pattern.hash(), "*");
}

TEST(UrlPattern, ComponentsAreCanonicalised) {
    UrlPattern pattern = make("HTTPS://EXAMPLE.com:0443/a b/./c?x y#z w");
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.hostname(), "example.com");
    // The default port goes only beside a protocol written as the special scheme itself: the
    // port pattern on its own keeps its digits.
    EXPECT_EQ(pattern.port(), "443");
    EXPECT_EQ(pattern.pathname(), "/a%20b/c");
    EXPECT_EQ(pattern.search(), "x%20y");
    EXPECT_EQ(pattern.hash(), "z%20w");
    // IPv6 colons are escaped in patterns; the address is lower-cased.
    EXPECT_EQ(make("https://[\\:\\:AB]:8080").hostname(), "[\\:\\:ab]");
    EXPECT_TRUE(make("https://[\\:\\:AB]:8080").test("https://[0::ab]:8080/"));
    EXPECT_EQ(make("https://xn--caf-dma.example/").hostname(), "xn--caf-dma.example");
    EXPECT_EQ(make("https://caf\xc3\xa9.example/").hostname(), "xn--caf-dma.example");
}

TEST(UrlPattern, SpecialProtocolDecidesHowThePathIsEncoded) {
    // Special schemes encode the path as a hierarchical path, others as an opaque path.
    EXPECT_EQ(make("https://e.com/a b").pathname(), "/a%20b");
    EXPECT_EQ(make("http{s}?://e.com/a b").pathname(), "/a%20b");
    EXPECT_EQ(make("*://e.com/a b").pathname(), "/a%20b");
    EXPECT_EQ(make("foo\\:a b").pathname(), "a b");
    EXPECT_EQ(make("foo\\:a\xc3\xa9").pathname(), "a%C3%A9");
    EXPECT_EQ(make("foo\\:/a/../b").pathname(), "/a/../b");
    EXPECT_EQ(make("https://e.com/a/../b").pathname(), "/b");
    // In a pathname a group takes a leading "/" as its prefix only for special schemes: the
    // optional group makes the "/" optional with it.
    EXPECT_FALSE(make("https://e.com/:a?").test("https://e.com/"));
    EXPECT_TRUE(make("https://e.com/:a?").test("https://e.com/x"));
    auto opaque = make("foo\\:/:a?").exec("foo:/");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->pathname, (ComponentResult{"/", {{"a", std::nullopt}}}));
}

TEST(UrlPattern, ExecGivesComponentResultsWithGroups) {
    UrlPattern pattern = make("https://:sub.example.com/users/:id/*");
    auto result = pattern.exec("https://app.example.com/users/42/posts/7?x#y");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->inputs,
              std::vector<std::string>{"https://app.example.com/users/42/posts/7?x#y"});
    EXPECT_EQ(result->protocol, (ComponentResult{"https", {}}));
    EXPECT_EQ(result->username, (ComponentResult{"", {{"0", ""}}}));
    EXPECT_EQ(result->hostname, (ComponentResult{"app.example.com", {{"sub", "app"}}}));
    EXPECT_EQ(result->port, (ComponentResult{"", {}}));
    EXPECT_EQ(result->pathname,
              (ComponentResult{"/users/42/posts/7", {{"id", "42"}, {"0", "posts/7"}}}));
    EXPECT_EQ(result->search, (ComponentResult{"x", {{"0", "x"}}}));
    EXPECT_EQ(result->hash, (ComponentResult{"y", {{"0", "y"}}}));
}

TEST(UrlPattern, ExecWithBaseUrls) {
    UrlPattern pattern = make("/users/:id", "https://example.com");
    EXPECT_EQ(pattern.protocol(), "https");
    EXPECT_EQ(pattern.hostname(), "example.com");
    EXPECT_EQ(pattern.search(), "*");
    auto result = pattern.exec("/users/7", "https://example.com/other");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->inputs, (std::vector<std::string>{"/users/7", "https://example.com/other"}));
    EXPECT_EQ(result->pathname.groups, (decltype(result->pathname.groups){{"id", "7"}}));
    // Relative paths resolve against the base's directory.
    EXPECT_EQ(make("../admin/*", "https://d.example/forum/?page=2").pathname(), "/admin/*");
    // Inputs that do not parse match nothing.
    EXPECT_FALSE(pattern.exec("/users/7").has_value());
    EXPECT_FALSE(pattern.exec("/users/7", "not a url").has_value());
    EXPECT_FALSE(pattern.exec("https://exa mple.com/users/7").has_value());
    EXPECT_FALSE(pattern.exec("https://example.com/users/\xff").has_value());
}

TEST(UrlPattern, ExecOnAParsedUrl) {
    auto url = url::parse("https://a.b." + domain + "/x?y#z");
    ASSERT_TRUE(url.has_value());
    auto result = make(subdomains).exec(*url);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->inputs, std::vector<std::string>{url->href()});
    EXPECT_EQ(result->hostname, (ComponentResult{"a.b." + domain, {{"0", "a.b"}}}));
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHash) {
    UrlPattern folded = make("https://example.com/Foo?Q#H", {}, {.ignore_case = true});
    EXPECT_TRUE(folded.test("https://example.com/fOO?q#h"));
    UrlPattern exact = make("https://example.com/Foo?Q#H");
    EXPECT_FALSE(exact.test("https://example.com/fOO?q#h"));
    EXPECT_TRUE(exact.test("https://example.com/Foo?Q#H"));
    // Opaque paths fold too.
    EXPECT_TRUE(make("foo\\:ABC", {}, {.ignore_case = true}).test("foo:abc"));
}

TEST(UrlPattern, CreateFromInit) {
    auto pattern =
        UrlPattern::create(Init{.protocol = "https:", .hostname = "example.com", .search = "?a=1"});
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->port(), "*");
    EXPECT_EQ(pattern->pathname(), "*");
    EXPECT_EQ(pattern->search(), "a=1");
    EXPECT_TRUE(pattern->test("https://example.com:8080/x?a=1"));
    EXPECT_FALSE(pattern->test("https://example.com/x?a=2"));

    // A base URL fills what the init leaves out, up to the first component it names.
    auto based = UrlPattern::create(
        Init{.pathname = "c/:d", .base_url = "https://example.com:8080/a/b?x#y"});
    ASSERT_TRUE(based.has_value());
    EXPECT_EQ(based->protocol(), "https");
    EXPECT_EQ(based->hostname(), "example.com");
    EXPECT_EQ(based->port(), "8080");
    EXPECT_EQ(based->username(), "*");
    EXPECT_EQ(based->pathname(), "/a/c/:d");
    EXPECT_EQ(based->search(), "*");
    EXPECT_EQ(based->hash(), "*");
    // Base URL text is escaped: it never turns into pattern syntax.
    auto escaped = UrlPattern::create(Init{.base_url = "https://example.com/a:b*?c+"});
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->pathname(), "/a\\:b\\*");
    EXPECT_EQ(escaped->search(), "c\\+");
    EXPECT_TRUE(escaped->test("https://example.com/a:b*?c+"));
    EXPECT_FALSE(escaped->test("https://example.com/a:bxx?c+"));

    EXPECT_EQ(UrlPattern::create(Init{.base_url = "nope"}).error(), PatternError::InvalidBaseUrl);
    EXPECT_EQ(UrlPattern::create(Init{.pathname = "/(\\d+)"}).error(),
              PatternError::RegexpGroupsUnsupported);
}

TEST(UrlPattern, APortPatternKeepsDefaultPortDigitsBesideAWildcard) {
    // Each piece of fixed text of a port pattern is canonicalized alone. Were "443" taken for
    // https's default port there, "443*" would become "*" and admit every port.
    auto pattern = UrlPattern::create(Init{.protocol = "https", .port = "443*"});
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->port(), "443*");
    EXPECT_TRUE(pattern->test("https://example.com:4430/"));
    EXPECT_FALSE(pattern->test("https://example.com:8443/"));
    EXPECT_FALSE(pattern->test("https://example.com/"));
    // A whole port that is the protocol's default is still the same as none.
    EXPECT_EQ(UrlPattern::create(Init{.protocol = "https", .port = "0443"})->port(), "");
}

TEST(UrlPattern, ExecOnAnInitCanonicalizesItsComponents) {
    UrlPattern pattern = make("https://example.com/a/:id");
    // Each component is canonicalized as the URL parser would; what the init leaves out is empty.
    const Init input{.protocol = "HTTPS:",
                     .hostname = "EXAMPLE.com",
                     .port = "0443",
                     .pathname = "/a/./b c",
                     .search = "?q"};
    auto result = pattern.exec(input);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->init, input);
    EXPECT_TRUE(result->inputs.empty());
    EXPECT_EQ(result->protocol, (ComponentResult{"https", {}}));
    EXPECT_EQ(result->hostname, (ComponentResult{"example.com", {}}));
    EXPECT_EQ(result->port, (ComponentResult{"", {}}));
    EXPECT_EQ(result->pathname, (ComponentResult{"/a/b%20c", {{"id", "b%20c"}}}));
    EXPECT_EQ(result->search, (ComponentResult{"q", {{"0", "q"}}}));
    EXPECT_EQ(result->username, (ComponentResult{"", {{"0", ""}}}));
    EXPECT_TRUE(pattern.test(input));
    // A component that does not canonicalize matches nothing, as bytes that are not UTF-8 do.
    EXPECT_FALSE(pattern.test(Init{.protocol = "https", .hostname = "exa mple.com"}));
    EXPECT_FALSE(pattern.test(Init{.protocol = "https", .port = "99999"}));
    EXPECT_FALSE(
        pattern.test(Init{.protocol = "https", .hostname = "example.com", .pathname = "/a/\xff"}));
    EXPECT_FALSE(pattern.test(Init{.base_url = "not a url"}));
}

TEST(UrlPattern, ExecOnAnInitTakesWhatItLeavesOutFromItsBaseUrl) {
    auto any_user = UrlPattern::create(Init{.username = "u", .password = "p"});
    ASSERT_TRUE(any_user.has_value());
    // Unlike a pattern, a URL to match takes the credentials of its base URL too.
    EXPECT_TRUE(any_user->test(Init{.base_url = "https://u:p@example.com/"}));
    // Naming the hostname stops everything from the base URL below it, credentials included.
    EXPECT_FALSE(any_user->test(Init{.hostname = "example.com", .base_url = "https://u:p@e.com/"}));
    UrlPattern pattern = make("https://example.com/a/:id");
    // A relative pathname resolves against the base URL's directory, unescaped.
    auto result = pattern.exec(Init{.pathname = "x*", .base_url = "https://example.com/a/b?q"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pathname, (ComponentResult{"/a/x*", {{"id", "x*"}}}));
    EXPECT_EQ(result->search, (ComponentResult{"", {{"0", ""}}}));
}

struct ErrorCase {
    std::string pattern;
    std::optional<std::string> base;
    PatternError error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.pattern;
}

class PatternErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(PatternErrors, AreFailureValues) {
    const auto& c = GetParam();
    auto pattern = UrlPattern::create(c.pattern, c.base);
    ASSERT_FALSE(pattern.has_value());
    EXPECT_EQ(pattern.error(), c.error) << describe(pattern.error());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternErrors,
    testing::Values(
        ErrorCase{"https://example.com/(\\d+)", {}, PatternError::RegexpGroupsUnsupported},
        ErrorCase{"https://example.com/:id(\\d+)", {}, PatternError::RegexpGroupsUnsupported},
        ErrorCase{"https://(a|b).example.com", {}, PatternError::RegexpGroupsUnsupported},
        ErrorCase{"https://example.com/?(x)", {}, PatternError::RegexpGroupsUnsupported},
        ErrorCase{"/users/:id", {}, PatternError::MissingProtocol},
        ErrorCase{"ht{tp://x", {}, PatternError::MissingProtocol},
        ErrorCase{"ht{tp", "https://example.com", PatternError::UnexpectedToken},
        ErrorCase{"/users", "not a url", PatternError::InvalidBaseUrl},
        ErrorCase{"https://exa mple.com", {}, PatternError::InvalidHostname},
        ErrorCase{"https://example.com:99999", {}, PatternError::InvalidPort},
        ErrorCase{"https://example.com:\\x", {}, PatternError::InvalidPort},
        ErrorCase{"https://[\\:\\:1x]", {}, PatternError::InvalidIpv6Hostname},
        ErrorCase{"https://[::1]", {}, PatternError::InvalidPatternCharacter},
        ErrorCase{"https://example.com/:id/:id", {}, PatternError::DuplicateGroupName},
        ErrorCase{"https://example.com/{", {}, PatternError::UnexpectedToken},
        ErrorCase{
            "https://example.com/" + std::string(10000, '{'), {}, PatternError::UnexpectedToken},
        ErrorCase{"https://example.com/a\\", {}, PatternError::InvalidPatternCharacter},
        ErrorCase{"https://example.com/\xc0\xaf", {}, PatternError::InvalidUtf8},
        ErrorCase{"https://example.com/" + std::string(max_pattern_length, 'a'),
                  {},
                  PatternError::PatternTooLong}));

TEST(UrlPattern, ErrorTextsNameTheProblem) {
    EXPECT_EQ(describe(PatternError::RegexpGroupsUnsupported),
              "regular expression groups are not supported");
    EXPECT_EQ(describe(PatternError::InvalidUtf8), "invalid UTF-8");
}

} // namespace
} // namespace qovra::urlpattern

namespace qovra::urlpattern {
namespace {

TEST(UrlPattern, RandomTextNeverCrashesCreateOrExec) {
    // Pattern syntax, URL delimiters, non-ASCII and bytes that are not UTF-8, in random order.
    const std::vector<std::string> pieces{"https://",
                                          "http{s}?://",
                                          ":",
                                          "::",
                                          "a",
                                          "*",
                                          "{",
                                          "}",
                                          "(",
                                          ")",
                                          "?",
                                          "+",
                                          "\\",
                                          "/",
                                          ".",
                                          "@",
                                          "#",
                                          "[",
                                          "]",
                                          "%",
                                          "%zz",
                                          " ",
                                          "\t",
                                          "\xc3\xa9",
                                          "\xff",
                                          "\xc3",
                                          "\xed\xa0\x80",
                                          ":name",
                                          "(.*)",
                                          "\xf0\x9f\x98\x80",
                                          std::string(1, '\0'),
                                          "8080",
                                          "..",
                                          "xn--",
                                          "%00"};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int j = 0, length = static_cast<int>(random() % 16); j < length; ++j)
            text += pieces[random() % pieces.size()];
        auto with_base = UrlPattern::create(text, "https://example.com/base/");
        auto without_base = UrlPattern::create(text);
        for (const auto* pattern : {&with_base, &without_base}) {
            if (!pattern->has_value())
                continue;
            (void)(*pattern)->exec(text);
            (void)(*pattern)->exec(text, "https://example.com/");
            (void)(*pattern)->test("https://example.com/a/b?c#d");
        }
    }
}

} // namespace
} // namespace qovra::urlpattern
