// The API setters and the basic URL parser with a state override, as URL Pattern uses them.
#include "url/url.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qovra::url::StateOverride;
using qovra::url::Url;

Url parsed(const std::string& input) {
    auto url = qovra::url::parse(input);
    EXPECT_TRUE(url) << input;
    return url ? *url : Url{};
}

enum class Setter { Protocol, Username, Password, Host, Hostname, Port, Pathname, Search, Hash };

void apply(Url& url, Setter setter, std::string_view value) {
    switch (setter) {
    case Setter::Protocol:
        return url.set_protocol(value);
    case Setter::Username:
        return url.set_username(value);
    case Setter::Password:
        return url.set_password(value);
    case Setter::Host:
        return url.set_host(value);
    case Setter::Hostname:
        return url.set_hostname(value);
    case Setter::Port:
        return url.set_port(value);
    case Setter::Pathname:
        return url.set_pathname(value);
    case Setter::Search:
        return url.set_search(value);
    case Setter::Hash:
        return url.set_hash(value);
    }
}

struct SetterCase {
    const char* href;
    Setter setter;
    const char* value;
    const char* expected_href;
};

void run_cases(std::initializer_list<SetterCase> cases) {
    for (const auto& c : cases) {
        Url url = parsed(c.href);
        apply(url, c.setter, c.value);
        EXPECT_EQ(url.href(), c.expected_href) << "<" << c.href << "> value <" << c.value << ">";
        // Whatever a setter leaves must read back as the same URL.
        auto again = qovra::url::parse(url.href());
        ASSERT_TRUE(again) << url.href();
        EXPECT_EQ(again->href(), url.href());
    }
}

TEST(Setters, Protocol) {
    run_cases({
        {"https://h/p", Setter::Protocol, "http", "http://h/p"},
        {"https://h/p", Setter::Protocol, "WSS", "wss://h/p"},
        // Text after the scheme is ignored.
        {"https://h/p", Setter::Protocol, "ftp:junk", "ftp://h/p"},
        {"https://h/p", Setter::Protocol, "ftp://x", "ftp://h/p"},
        // The new scheme's default port goes.
        {"https://h:80/p", Setter::Protocol, "http", "http://h/p"},
        {"http://h:443/p", Setter::Protocol, "https", "https://h/p"},
        // Special and non-special schemes do not switch.
        {"https://h/p", Setter::Protocol, "foo", "https://h/p"},
        {"foo://h/p", Setter::Protocol, "https", "foo://h/p"},
        {"foo://h/p", Setter::Protocol, "bar", "bar://h/p"},
        {"mailto:a@b", Setter::Protocol, "news", "news:a@b"},
        // A file URL cannot have credentials or a port, nor leave file with an empty host.
        {"http://u@h/", Setter::Protocol, "file", "http://u@h/"},
        {"http://h:81/", Setter::Protocol, "file", "http://h:81/"},
        {"file:///x", Setter::Protocol, "https", "file:///x"},
        {"file://h/x", Setter::Protocol, "https", "https://h/x"},
        // Not a scheme at all.
        {"https://h/", Setter::Protocol, "", "https://h/"},
        {"https://h/", Setter::Protocol, "1http", "https://h/"},
        {"https://h/", Setter::Protocol, "ht tp", "https://h/"},
        {"https://h/", Setter::Protocol, "\xC3\xBC", "https://h/"},
    });
}

TEST(Setters, UsernameAndPassword) {
    run_cases({
        {"https://h/", Setter::Username, "a@b:c", "https://a%40b%3Ac@h/"},
        {"https://u:p@h/", Setter::Username, "", "https://:p@h/"},
        {"https://h/", Setter::Password, "p:w/", "https://:p%3Aw%2F@h/"},
        {"https://u:p@h/", Setter::Password, "", "https://u@h/"},
        // No credentials without a real host, nor on file URLs.
        {"file://h/x", Setter::Username, "u", "file://h/x"},
        {"foo:///x", Setter::Password, "p", "foo:///x"},
        {"mailto:a", Setter::Username, "u", "mailto:a"},
    });
}

TEST(Setters, HostAndHostname) {
    run_cases({
        {"https://h/p?q", Setter::Hostname, "Example.COM", "https://example.com/p?q"},
        {"https://h/p", Setter::Hostname,
         "b\xC3\xBC"
         "cher.de",
         "https://xn--bcher-kva.de/p"},
        {"https://h/p", Setter::Hostname, "0x7f.1", "https://127.0.0.1/p"},
        {"https://h/p", Setter::Hostname, "[::1]", "https://[::1]/p"},
        // A path, query or fragment after the host is cut off.
        {"https://h/p", Setter::Hostname, "a/b", "https://a/p"},
        {"https://h/p", Setter::Hostname, "a?b", "https://a/p"},
        // The hostname setter refuses a port, and a special URL refuses an empty host.
        {"https://h:81/p", Setter::Hostname, "x:1", "https://h:81/p"},
        {"https://h/p", Setter::Hostname, "", "https://h/p"},
        {"https://h/p", Setter::Hostname, "a b", "https://h/p"},
        {"https://h/p", Setter::Hostname, "1.2.3.256", "https://h/p"},
        // A non-special URL may have an empty host, unless it has credentials or a port.
        {"foo://h/p", Setter::Hostname, "", "foo:///p"},
        {"foo://u@h/p", Setter::Hostname, "", "foo://u@h/p"},
        {"foo://h:1/p", Setter::Hostname, "", "foo://h:1/p"},
        {"foo://h/p", Setter::Hostname, "X%41", "foo://X%41/p"},
        // URLs with opaque paths have no host to set.
        {"mailto:a@b", Setter::Hostname, "h", "mailto:a@b"},
        {"mailto:a@b", Setter::Host, "h", "mailto:a@b"},
        // File URLs: localhost is the empty host.
        {"file://h/x", Setter::Hostname, "localhost", "file:///x"},
        {"file://h/x", Setter::Host, "", "file:///x"},
        {"file:///x", Setter::Host, "h", "file://h/x"},
        // The host setter also takes a port; without one the port stays.
        {"https://h/p", Setter::Host, "x:8080", "https://x:8080/p"},
        {"https://h:81/p", Setter::Host, "x", "https://x:81/p"},
        {"https://h/p", Setter::Host, "x:443", "https://x/p"},
        // The host is set before the port fails, as the standard's in-place parse does.
        {"https://h/p", Setter::Host, "x:65536", "https://x/p"},
        {"https://h/p", Setter::Host, "x:", "https://x/p"},
        {"https://h/p", Setter::Host, ":80", "https://h/p"},
    });
}

TEST(Setters, Port) {
    run_cases({
        {"https://h/", Setter::Port, "8080", "https://h:8080/"},
        {"https://h:81/", Setter::Port, "443", "https://h/"},
        {"https://h:81/", Setter::Port, "", "https://h/"},
        {"https://h:81/", Setter::Port, "00082", "https://h:82/"},
        // Digits up to the first other code point count.
        {"https://h/", Setter::Port, "8080abc", "https://h:8080/"},
        {"https://h/", Setter::Port, "8080/x", "https://h:8080/"},
        {"https://h:81/", Setter::Port, "abc", "https://h:81/"},
        {"https://h:81/", Setter::Port, "65536", "https://h:81/"},
        {"https://h:81/", Setter::Port, "-1", "https://h:81/"},
        {"foo://h/", Setter::Port, "80", "foo://h:80/"},
        {"file://h/x", Setter::Port, "80", "file://h/x"},
        {"foo:///x", Setter::Port, "80", "foo:///x"},
    });
}

TEST(Setters, Pathname) {
    run_cases({
        {"https://h/a?q#f", Setter::Pathname, "b c", "https://h/b%20c?q#f"},
        // "?" and "#" are part of the path here, so they are encoded.
        {"https://h/a", Setter::Pathname, "x?y#z", "https://h/x%3Fy%23z"},
        {"https://h/a", Setter::Pathname, "/../../a/./b/..", "https://h/a/"},
        {"https://h/a", Setter::Pathname, "\\x\\y", "https://h/x/y"},
        {"https://h/a", Setter::Pathname, "", "https://h/"},
        // Only special URLs read a backslash as a slash; it is not encoded either.
        {"foo://h/a", Setter::Pathname, "\\x", "foo://h/\\x"},
        {"foo://h/a", Setter::Pathname, "y", "foo://h/y"},
        {"foo://h/a", Setter::Pathname, "", "foo://h"},
        {"foo:/a", Setter::Pathname, "", "foo:/"},
        // A path starting with an empty segment keeps "/." in front when there is no host.
        {"foo:/a", Setter::Pathname, "//x", "foo:/.//x"},
        {"mailto:a", Setter::Pathname, "b", "mailto:a"},
        {"file:///a", Setter::Pathname, "c|/x", "file:///c:/x"},
    });
}

TEST(Setters, SearchAndHash) {
    run_cases({
        {"https://h/?a#f", Setter::Search, "", "https://h/#f"},
        {"https://h/", Setter::Search, "?x y", "https://h/?x%20y"},
        {"https://h/", Setter::Search, "??x", "https://h/??x"},
        {"https://h/", Setter::Search, "?", "https://h/?"},
        {"https://h/", Setter::Search, "#'", "https://h/?%23%27"},
        {"foo://h/", Setter::Search, "'", "foo://h/?'"},
        {"mailto:a", Setter::Search, "b", "mailto:a?b"},
        {"https://h/#a", Setter::Hash, "", "https://h/"},
        {"https://h/", Setter::Hash, "#a b", "https://h/#a%20b"},
        {"https://h/", Setter::Hash, "##`", "https://h/##%60"},
        {"https://h/", Setter::Hash, "#", "https://h/#"},
        {"mailto:a", Setter::Hash, "b", "mailto:a#b"},
    });
    Url url = parsed("https://h/");
    url.set_search("?");
    EXPECT_EQ(url.search(), "");
    EXPECT_EQ(url.query(), "");
}

TEST(BasicParseInto, FailureLeavesTheUrlUnchanged) {
    // The host setter keeps the host it set before the port failed; basic_parse_into does not.
    Url url = parsed("https://h:81/p");
    const Url before = url;
    EXPECT_FALSE(qovra::url::basic_parse_into("x:65536", url, StateOverride::Host));
    EXPECT_EQ(url, before);
    EXPECT_FALSE(qovra::url::basic_parse_into("a b", url, StateOverride::Hostname));
    EXPECT_FALSE(qovra::url::basic_parse_into("x", url, StateOverride::Port));
    EXPECT_FALSE(qovra::url::basic_parse_into("1:", url, StateOverride::SchemeStart));
    // User info with no host after it.
    EXPECT_FALSE(qovra::url::basic_parse_into("u:p@", url, StateOverride::Authority));
    EXPECT_EQ(url, before);
}

TEST(BasicParseInto, CanonicalisesComponentsOnADummyUrl) {
    struct Case {
        const char* dummy;
        StateOverride state;
        const char* input;
        const char* href;
    };
    const Case cases[] = {
        {"https://dummy.invalid/", StateOverride::Hostname, "EXAMPLE.com", "https://example.com/"},
        {"https://dummy.invalid/", StateOverride::Host, "a.b:8080", "https://a.b:8080/"},
        {"https://dummy.invalid/", StateOverride::Port, "0443", "https://dummy.invalid/"},
        {"https://dummy.invalid/", StateOverride::Port, "8080", "https://dummy.invalid:8080/"},
        {"fake://dummy.invalid/", StateOverride::Port, "443", "fake://dummy.invalid:443/"},
        {"fake:", StateOverride::SchemeStart, "Web+Demo:", "web+demo:"},
        {"https://dummy.invalid/", StateOverride::SchemeStart, "HTTP:", "http://dummy.invalid/"},
        {"https://dummy.invalid/", StateOverride::Scheme, "ws:", "ws://dummy.invalid/"},
        {"https://dummy.invalid/", StateOverride::Query, "a b'", "https://dummy.invalid/?a%20b%27"},
        {"https://dummy.invalid/?", StateOverride::Query, "#x", "https://dummy.invalid/?%23x"},
        {"https://dummy.invalid/#", StateOverride::Fragment, "a b`",
         "https://dummy.invalid/#a%20b%60"},
        {"https://dummy.invalid/", StateOverride::None, "HTTP://Other/x", "http://other/x"},
    };
    for (const auto& c : cases) {
        Url url = parsed(c.dummy);
        EXPECT_TRUE(qovra::url::basic_parse_into(c.input, url, c.state)) << c.input;
        EXPECT_EQ(url.href(), c.href) << c.dummy << " <- " << c.input;
    }
}

TEST(BasicParseInto, PathsOnAnEmptiedPath) {
    struct Case {
        const char* dummy;
        StateOverride state;
        const char* input;
        const char* pathname;
    };
    const Case cases[] = {
        {"https://dummy.invalid/", StateOverride::PathStart, "/a b/../c", "/c"},
        {"https://dummy.invalid/", StateOverride::PathStart, "/-/.", "/-/"},
        {"https://dummy.invalid/", StateOverride::PathStart, "a?b#c", "/a%3Fb%23c"},
        {"https://dummy.invalid/", StateOverride::Path, "a%2fb", "/a%2fb"},
        {"https://dummy.invalid/", StateOverride::PathStart, "/a\\b", "/a/b"},
        {"fake://dummy.invalid/", StateOverride::PathStart, "/a\\b", "/a\\b"},
    };
    for (const auto& c : cases) {
        Url url = parsed(c.dummy);
        url.clear_path();
        EXPECT_TRUE(qovra::url::basic_parse_into(c.input, url, c.state)) << c.input;
        EXPECT_EQ(url.pathname(), c.pathname) << c.dummy << " <- " << c.input;
    }
}

TEST(BasicParseInto, OpaquePathAndRawScheme) {
    // The opaque path state keeps spaces and "/" and encodes only C0 controls and non-ASCII.
    Url url = parsed("https://dummy.invalid/");
    url.set_opaque_path("");
    EXPECT_TRUE(qovra::url::basic_parse_into("a b/\x01\xC3\xBC", url, StateOverride::OpaquePath));
    EXPECT_EQ(url.pathname(), "a b/%01%C3%BC");
    // Without a prepared opaque path the parser makes one instead of writing past the path.
    Url bare = parsed("https://dummy.invalid/");
    bare.clear_path();
    EXPECT_TRUE(qovra::url::basic_parse_into("x", bare, StateOverride::OpaquePath));
    EXPECT_EQ(bare.pathname(), "x");
    // A raw scheme makes the port state drop that scheme's default port, and keep others.
    Url ws = parsed("https://dummy.invalid/");
    ws.set_raw_scheme("ws");
    EXPECT_TRUE(qovra::url::basic_parse_into("80", ws, StateOverride::Port));
    EXPECT_EQ(ws.port(), "");
    Url fake = parsed("https://dummy.invalid/");
    fake.set_raw_scheme("fake");
    EXPECT_TRUE(qovra::url::basic_parse_into("443", fake, StateOverride::Port));
    EXPECT_EQ(fake.port(), "443");
    Url query = parsed("https://dummy.invalid/");
    query.set_raw_query("");
    EXPECT_TRUE(qovra::url::basic_parse_into("a#b", query, StateOverride::Query));
    EXPECT_EQ(query.query(), "a%23b");
    Url fragment = parsed("https://dummy.invalid/");
    fragment.set_raw_fragment("");
    EXPECT_TRUE(qovra::url::basic_parse_into("a#b c", fragment, StateOverride::Fragment));
    EXPECT_EQ(fragment.fragment(), "a#b%20c");
}

TEST(BasicParseInto, RefusedSchemeSwitchIsNotFailure) {
    Url url = parsed("https://h/");
    const Url before = url;
    EXPECT_TRUE(qovra::url::basic_parse_into("foo:", url, StateOverride::SchemeStart));
    EXPECT_EQ(url, before);
}

} // namespace
