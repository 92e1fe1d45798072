// The parses that the program's address rules depend on: hosts of platform addresses, ports,
// user info, IDNA hosts, trailing dots, IPv4/IPv6 forms and relative references.
#include "qovra/build_config.h"
#include "url/url.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using qovra::url::ParseError;
using qovra::url::Url;

// Changes ASCII letters only and leaves dots, digits and hyphens as they are. It does not depend
// on the locale, unlike std::toupper.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The panel host with every "." percent-encoded.
std::string with_encoded_dots(std::string_view host) {
    // "a.b" gives "a%2Eb". Both branches below must be std::string for the conditional to have one
    // type.
    std::string out;
    for (char c : host)
        out += c == '.' ? std::string("%2E") : std::string(1, c);
    return out;
}

// The panel host with its first letter in full width (U+FF41 is FULLWIDTH LATIN SMALL LETTER A).
std::string with_full_width_first_letter(std::string_view host) {
    // The host must not be empty and must start with a lower-case ASCII letter, or the offset
    // lands outside the full-width alphabet. For "c" the offset is 2, which gives U+FF43.
    char32_t full_width = 0xFF41 + (host[0] - 'a');
    std::string out;
    // Writes the code point as three UTF-8 bytes, the right length for U+0800 to U+FFFF. U+FF41
    // has the top bits 0xF, the middle bits 0x3D and the low bits 0x01, and becomes EF BD 81.
    out += static_cast<char>(0xE0 | (full_width >> 12));
    out += static_cast<char>(0x80 | ((full_width >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (full_width & 0x3F));
    out += host.substr(1);
    return out;
}

// Kept as std::string so the cases can be put together with "+". Taking both values from the build
// configuration keeps the expectations in step with the configured host.
const std::string panel_host(qovra::build::panel_host);
const std::string platform_origin(qovra::build::platform_origin);

// What the getters must return. An empty port means that none is written, either because it was
// absent or because it is the scheme's default. An opaque origin is the text "null".
struct Expected {
    std::string href;
    std::string hostname;
    std::string port;
    std::string origin;
};

// The cases fill this by position, so the order of the fields matters. "{}" as the base means no
// base. With expected unset and no error given, any failure passes.
struct ParseCase {
    std::string input;
    std::optional<std::string> base;
    std::optional<Expected> expected; // nullopt: the parse fails
    std::optional<ParseError> error = std::nullopt;
};

// The ASSERTs return from this function only, not from the test, so a failing case does not keep
// the cases after it from running.
void check(const ParseCase& c) {
    // All cases share the lines below, so the trace is what tells which input failed.
    SCOPED_TRACE("input <" + c.input + "> base <" + c.base.value_or("") + ">");
    std::optional<Url> base;
    if (c.base) {
        auto parsed = qovra::url::parse(*c.base);
        ASSERT_TRUE(parsed) << "base does not parse";
        // Copied into the outer optional because the parse result ends with this block, while the
        // parse below needs a pointer to a base that is still alive.
        base = *parsed;
    }
    auto url = qovra::url::parse(c.input, base ? &*base : nullptr);
    if (!c.expected) {
        // The message is evaluated only when the assertion fails, that is, when there is a URL
        // whose href can be read. The same holds the other way round for error() in the success
        // branch.
        ASSERT_FALSE(url) << "parsed as <" << url->href() << ">";
        if (c.error) {
            EXPECT_EQ(url.error(), *c.error) << qovra::url::describe(url.error());
        }
        // Without this return a parse that failed as intended would run into the checks below,
        // which dereference both the URL and the expected values.
        return;
    }
    ASSERT_TRUE(url) << qovra::url::describe(url.error());
    EXPECT_EQ(url->href(), c.expected->href);
    EXPECT_EQ(url->hostname(), c.expected->hostname);
    EXPECT_EQ(url->port(), c.expected->port);
    EXPECT_EQ(url->origin(), c.expected->origin);
}

TEST(OwnCases, PlatformAddresses) {
    const ParseCase cases[] = {
        // Scheme and host are lower-cased, path, query and fragment are not.
        {"HTTPS://" + upper(panel_host) + "/App/Quran?X=1#Y",
         {},
         Expected{"https://" + panel_host + "/App/Quran?X=1#Y", panel_host, "", platform_origin}},
        // The default port disappears, so the origin compares equal.
        {"https://" + panel_host + ":443/",
         {},
         Expected{"https://" + panel_host + "/", panel_host, "", platform_origin}},
        {"https://" + panel_host + ":0443",
         {},
         Expected{"https://" + panel_host + "/", panel_host, "", platform_origin}},
        // Another port, or http, is another origin.
        {"https://" + panel_host + ":8443/x",
         {},
         Expected{"https://" + panel_host + ":8443/x", panel_host, "8443",
                  platform_origin + ":8443"}},
        {"http://" + panel_host + "/",
         {},
         Expected{"http://" + panel_host + "/", panel_host, "", "http://" + panel_host}},
        {"http://" + panel_host + ":443/",
         {},
         Expected{"http://" + panel_host + ":443/", panel_host, "443",
                  "http://" + panel_host + ":443"}},
        // A trailing dot stays part of the host: it is not the panel host.
        {"https://" + panel_host + "./",
         {},
         Expected{"https://" + panel_host + "./", panel_host + ".", "", platform_origin + "."}},
        // User info before the real host.
        {"https://" + panel_host + "@evil.test/",
         {},
         Expected{"https://" + panel_host + "@evil.test/", "evil.test", "", "https://evil.test"}},
        {"https://" + panel_host + ":pw@evil.test/",
         {},
         Expected{"https://" + panel_host + ":pw@evil.test/", "evil.test", "",
                  "https://evil.test"}},
        // A backslash ends a special URL's authority.
        {"https://evil.test\\@" + panel_host + "/",
         {},
         Expected{"https://evil.test/@" + panel_host + "/", "evil.test", "", "https://evil.test"}},
        {"https://" + panel_host + ".evil.test/",
         {},
         Expected{"https://" + panel_host + ".evil.test/", panel_host + ".evil.test", "",
                  "https://" + panel_host + ".evil.test"}},
        // Percent-encoded and full-width forms of the host come out as the host itself.
        {"https://" + with_encoded_dots(panel_host) + "/",
         {},
         Expected{"https://" + panel_host + "/", panel_host, "", platform_origin}},
        {"https://" + with_full_width_first_letter(panel_host) + "/",
         {},
         Expected{"https://" + panel_host + "/", panel_host, "", platform_origin}},
        // Leading and trailing spaces and controls go, tabs and newlines inside too.
        {" \t\x01https://" + panel_host + "/a\nb\x1F ",
         {},
         Expected{"https://" + panel_host + "/ab", panel_host, "", platform_origin}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, PanelAndSiblingAddresses) {
    auto panel = qovra::url::parse(qovra::build::panel_address);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->scheme(), "https");
    EXPECT_EQ(panel->hostname(), panel_host);
    // The path and query are spelled out here, so a change to the configured panel address must be
    // made in these two lines as well.
    EXPECT_EQ(panel->pathname(), "/app/quran");
    EXPECT_EQ(panel->search(), "?standalone=1&sv=1.0.0.12");
    EXPECT_EQ(panel->origin(), platform_origin);
    // The configured address must already be in serialized form; otherwise comparing it as text
    // with a parsed URL would fail.
    EXPECT_EQ(panel->href(), qovra::build::panel_address);

    auto sibling = qovra::url::parse(std::string(qovra::build::sibling_origin) + "/game");
    ASSERT_TRUE(sibling);
    // The origin must come back exactly as configured, which rules out a trailing slash, an
    // upper-case host or a written default port in the setting.
    EXPECT_EQ(sibling->origin(), qovra::build::sibling_origin);
}

TEST(OwnCases, Ports) {
    // Port 0 is a real port and is kept, unlike the empty port in "h:", which counts as none.
    // 65535 is the largest value and 65536 the first refused. A letter, a minus sign or a second
    // colon gives PortInvalid, not PortOutOfRange.
    const ParseCase cases[] = {
        {"http://h:80/", {}, Expected{"http://h/", "h", "", "http://h"}},
        {"ws://h:80/", {}, Expected{"ws://h/", "h", "", "ws://h"}},
        {"wss://h:443/", {}, Expected{"wss://h/", "h", "", "wss://h"}},
        {"ftp://h:21/", {}, Expected{"ftp://h/", "h", "", "ftp://h"}},
        {"http://h:0/", {}, Expected{"http://h:0/", "h", "0", "http://h:0"}},
        {"http://h:65535/", {}, Expected{"http://h:65535/", "h", "65535", "http://h:65535"}},
        {"http://h:/", {}, Expected{"http://h/", "h", "", "http://h"}},
        // A non-special scheme has no default port.
        {"foo://h:80/", {}, Expected{"foo://h:80/", "h", "80", "null"}},
        {"http://h:65536/", {}, std::nullopt, ParseError::PortOutOfRange},
        {"http://h:99999999999999999999999/", {}, std::nullopt, ParseError::PortOutOfRange},
        {"http://h:8o/", {}, std::nullopt, ParseError::PortInvalid},
        {"http://h:-1/", {}, std::nullopt, ParseError::PortInvalid},
        {"http://h:1:2/", {}, std::nullopt, ParseError::PortInvalid},
        {"http://:80/", {}, std::nullopt, ParseError::HostMissing},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, UserInfo) {
    // An empty password loses its colon, and empty user info loses its "@". An empty name with a
    // password keeps both, since the password could not be written otherwise. Once an "@" has been
    // read, a host must follow.
    const ParseCase cases[] = {
        {"https://user:pass@h/", {}, Expected{"https://user:pass@h/", "h", "", "https://h"}},
        {"https://user:@h/", {}, Expected{"https://user@h/", "h", "", "https://h"}},
        {"https://:pass@h/", {}, Expected{"https://:pass@h/", "h", "", "https://h"}},
        {"https://@h/", {}, Expected{"https://h/", "h", "", "https://h"}},
        // Earlier "@"s belong to the user info; only the first ":" separates the password.
        {"https://a@b@h/", {}, Expected{"https://a%40b@h/", "h", "", "https://h"}},
        {"https://u:p:q@h/", {}, Expected{"https://u:p%3Aq@h/", "h", "", "https://h"}},
        {"https://\xC3\xBC ser@h/", {}, Expected{"https://%C3%BC%20ser@h/", "h", "", "https://h"}},
        {"https://user@/", {}, std::nullopt, ParseError::HostMissing},
        {"https://user@:80/", {}, std::nullopt, ParseError::HostMissing},
    };
    for (const auto& c : cases)
        check(c);
    // Text that is already percent-encoded stays as written: "%65" is not decoded to "e", and the
    // "%" of "%3A" is not encoded again.
    auto url = qovra::url::parse("https://us%65r:p%3Ass@h/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "p%3Ass");
}

TEST(OwnCases, InternationalHosts) {
    // Some literals are split after a hex escape because the next letter, such as "C", "d" or "b",
    // is a hex digit and would be read as part of it. The last two cases name no error, so just
    // the failure is checked.
    const ParseCase cases[] = {
        {"https://\xD9\x82\xD8\xB1\xD8\xA2\xD9\x86.\xD8\xA7\xDB\x8C\xD8\xB1\xD8\xA7\xD9\x86/",
         {},
         Expected{"https://xn--hgb3a0cs.xn--mgba3a4f16a/", "xn--hgb3a0cs.xn--mgba3a4f16a", "",
                  "https://xn--hgb3a0cs.xn--mgba3a4f16a"}},
        {"https://B\xC3\x9C"
         "CHER.de/",
         {},
         Expected{"https://xn--bcher-kva.de/", "xn--bcher-kva.de", "", "https://xn--bcher-kva.de"}},
        // Non-transitional processing keeps the sharp s.
        {"https://fa\xC3\x9F.de/",
         {},
         Expected{"https://xn--fa-hia.de/", "xn--fa-hia.de", "", "https://xn--fa-hia.de"}},
        // Trailing dots and empty labels pass through ToASCII unchanged.
        {"https://m\xC3\xBCnchen.de./",
         {},
         Expected{"https://xn--mnchen-3ya.de./", "xn--mnchen-3ya.de.", "",
                  "https://xn--mnchen-3ya.de."}},
        {"https://m\xC3\xBCnchen..de/",
         {},
         Expected{"https://xn--mnchen-3ya..de/", "xn--mnchen-3ya..de", "",
                  "https://xn--mnchen-3ya..de"}},
        // Percent-encoded UTF-8 is decoded before ToASCII.
        {"https://m%C3%BCnchen.de/",
         {},
         Expected{"https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de", "",
                  "https://xn--mnchen-3ya.de"}},
        // An ideographic full stop separates labels.
        {"https://m\xC3\xBCnchen\xE3\x80\x82"
         "de/",
         {},
         Expected{"https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de", "",
                  "https://xn--mnchen-3ya.de"}},
        // A ZERO WIDTH JOINER out of context fails CheckJoiners.
        {"https://a\xE2\x80\x8D"
         "b.de/",
         {},
         std::nullopt,
         ParseError::DomainToAscii},
        // A right-to-left label with a left-to-right letter fails CheckBidi.
        {"https://\xD7\x90"
         "a.de/",
         {},
         std::nullopt,
         ParseError::DomainToAscii},
        // Disallowed code points and bad punycode in a non-ASCII domain fail.
        {"https://a\xEF\xBF\xBD"
         "b/",
         {},
         std::nullopt,
         ParseError::DomainToAscii},
        {"https://xn--a.\xC3\xBC/", {}, std::nullopt, ParseError::DomainToAscii},
        // Forbidden code points, also when they arrive percent-encoded.
        {"https://a%20b/", {}, std::nullopt, ParseError::DomainInvalidCodePoint},
        {"https://a%25b/", {}, std::nullopt, ParseError::DomainInvalidCodePoint},
        {"https://a<b/", {}, std::nullopt},
        {"https://%00/", {}, std::nullopt},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, IdnaIgnoresHyphenAndLengthRules) {
    // ICU reports these; the URL Standard's non-strict ToASCII does not check them.
    const std::string long_label = "\xC3\xBC" + std::string(70, 'a');
    // The first label starts and ends with a hyphen; the second has hyphens in its third and
    // fourth places. Both contain a non-ASCII letter, because a purely ASCII host would not reach
    // ToASCII.
    const char* inputs[] = {"https://-\xC3\xBC-.de/", "https://\xC3\xBC"
                                                      "a--b.de/"};
    for (const char* input : inputs) {
        auto url = qovra::url::parse(input);
        ASSERT_TRUE(url) << input;
        // The prefix shows that the label was really converted, not just let through.
        EXPECT_TRUE(url->hostname().starts_with("xn--")) << url->hostname();
    }
    auto url = qovra::url::parse("https://" + long_label + ".de/");
    ASSERT_TRUE(url);
    // 63 is the longest label DNS allows. The label has 71 characters before conversion and grows
    // with it, so this shows that the limit isn't applied.
    EXPECT_GT(url->hostname().size(), 63u);
    // ASCII hosts are only lower-cased, even where ToASCII would object.
    auto hyphens = qovra::url::parse("https://-A-.xn--/");
    ASSERT_TRUE(hyphens);
    EXPECT_EQ(hyphens->hostname(), "-a-.xn--");
}

TEST(OwnCases, BidiRuleCoversEveryLabelOfLongDomains) {
    // In a domain with a right-to-left label, a label starting with a digit breaks the Bidi
    // rule; without one it is fine. Long domains must say the same as short ones.
    const std::string alef = "\xD7\x90";
    const std::string u_umlaut = "\xC3\xBC";
    // With 0 the two labels are neighbours; with 400 there are 800 bytes of plain labels between
    // them, so code that handles a long domain in pieces must still carry the right-to-left
    // property across.
    for (std::size_t filler : {0, 400}) {
        std::string middle;
        for (std::size_t i = 0; i < filler; ++i)
            middle += "a.";
        SCOPED_TRACE(filler);
        // The digit label comes after the right-to-left one here and before it in the next check,
        // so a single pass that looks only backwards would miss one of the two.
        EXPECT_EQ(qovra::url::parse("https://" + alef + "." + middle + "1a/").error(),
                  ParseError::DomainToAscii);
        EXPECT_EQ(qovra::url::parse("https://1a." + middle + alef + "/").error(),
                  ParseError::DomainToAscii);
        // The same digit label, now with no right-to-left label anywhere. The umlaut keeps the
        // domain on the ToASCII path, so success here is not just the ASCII shortcut.
        auto ltr = qovra::url::parse("https://" + u_umlaut + "." + middle + "1a/");
        ASSERT_TRUE(ltr);
        EXPECT_EQ(ltr->hostname(), "xn--tda." + middle + "1a");
    }
    // Now every label needs converting: 300 labels of three bytes become 300 of eight, so the
    // output grows from 900 to 2400 bytes and none may be skipped or cut off.
    std::string many;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        many += u_umlaut + ".";
        expected += "xn--tda.";
    }
    auto url = qovra::url::parse("https://" + many + "/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), expected);
}

TEST(OwnCases, Ipv4Hosts) {
    // A part may be decimal, octal after "0" or hex after "0x", and the last part fills all bytes
    // that are left. In "0x7f.1", 0x7f is 127 and the 1 fills three bytes as 0.0.1; 2130706433 is
    // 127 * 2^24 + 1. A last label of digits only makes the host a number, so "foo.09" fails,
    // while "0x1g" is not a number and stays a name.
    const ParseCase cases[] = {
        {"http://127.0.0.1/",
         {},
         Expected{"http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"}},
        {"http://0x7f.1/", {}, Expected{"http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"}},
        {"http://0177.0.0.1/",
         {},
         Expected{"http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"}},
        {"http://2130706433/",
         {},
         Expected{"http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"}},
        {"http://127.1/", {}, Expected{"http://127.0.0.1/", "127.0.0.1", "", "http://127.0.0.1"}},
        {"http://1.2.3.4./", {}, Expected{"http://1.2.3.4/", "1.2.3.4", "", "http://1.2.3.4"}},
        {"http://0x/", {}, Expected{"http://0.0.0.0/", "0.0.0.0", "", "http://0.0.0.0"}},
        {"http://4294967295/",
         {},
         Expected{"http://255.255.255.255/", "255.255.255.255", "", "http://255.255.255.255"}},
        {"http://4294967296/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://1.2.3.256/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://256.1.1.1/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://1.2.3.4.5/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://1.2.3.09/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://foo.0x1g/", {}, Expected{"http://foo.0x1g/", "foo.0x1g", "", "http://foo.0x1g"}},
        {"http://foo.09/", {}, std::nullopt, ParseError::Ipv4Invalid},
        {"http://1..2/", {}, std::nullopt, ParseError::Ipv4Invalid},
        // Only special URLs have IPv4 hosts.
        {"foo://0x7f.1/", {}, Expected{"foo://0x7f.1/", "0x7f.1", "", "null"}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, Ipv6Hosts) {
    // In 1:0:0:2:0:0:0:3 the run of three zeros is shortened, not the earlier run of two. An
    // embedded IPv4 tail becomes two groups: 192.168 is c0a8 and 0.1 is 1. That tail is stricter
    // than an IPv4 host: it needs four decimal parts without leading zeros.
    const ParseCase cases[] = {
        {"http://[0:0:0:0:0:0:0:1]/", {}, Expected{"http://[::1]/", "[::1]", "", "http://[::1]"}},
        {"http://[::]/", {}, Expected{"http://[::]/", "[::]", "", "http://[::]"}},
        {"http://[1::]:8080/",
         {},
         Expected{"http://[1::]:8080/", "[1::]", "8080", "http://[1::]:8080"}},
        // The first longest run of zeros is compressed; a single zero is not.
        {"http://[1:0:0:2:0:0:0:3]/",
         {},
         Expected{"http://[1:0:0:2::3]/", "[1:0:0:2::3]", "", "http://[1:0:0:2::3]"}},
        {"http://[1:0:2:0:3:0:4:0]/",
         {},
         Expected{"http://[1:0:2:0:3:0:4:0]/", "[1:0:2:0:3:0:4:0]", "",
                  "http://[1:0:2:0:3:0:4:0]"}},
        {"http://[ABCD:0EF::1]/",
         {},
         Expected{"http://[abcd:ef::1]/", "[abcd:ef::1]", "", "http://[abcd:ef::1]"}},
        {"http://[::ffff:192.168.0.1]/",
         {},
         Expected{"http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", "", "http://[::ffff:c0a8:1]"}},
        {"foo://[::1]/", {}, Expected{"foo://[::1]/", "[::1]", "", "null"}},
        {"http://[1::2::3]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[::1/", {}, std::nullopt},
        {"http://[1:2:3:4:5:6:7:8:9]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[1:2:3]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[12345::]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[::1.2.3]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[::1.2.3.256]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[::01.2.3.4]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[:1]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[1:]/", {}, std::nullopt, ParseError::Ipv6Invalid},
        {"http://[]/", {}, std::nullopt, ParseError::Ipv6Invalid},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, RelativeReferencesAgainstThePanel) {
    // The base has the path "/app/quran" and a query. Its last segment is dropped before a
    // relative path is added, so "x" lands in "/app/" and "../x" at the root.
    const std::string base(qovra::build::panel_address);
    const std::string root = "https://" + panel_host;
    // "?q=1" replaces just the query, and "#top" keeps it. "https:x" has the scheme of the base
    // and is read as relative, while "http:x" differs and makes "x" the host. The empty reference
    // gives the base back. A base with an opaque path, such as a mailto URL, can't resolve "x".
    const ParseCase cases[] = {
        {"../x", base, Expected{root + "/x", panel_host, "", platform_origin}},
        {"../../../../x", base, Expected{root + "/x", panel_host, "", platform_origin}},
        {"x?y", base, Expected{root + "/app/x?y", panel_host, "", platform_origin}},
        {"?q=1", base, Expected{root + "/app/quran?q=1", panel_host, "", platform_origin}},
        {"#top", base,
         Expected{std::string(qovra::build::panel_address) + "#top", panel_host, "",
                  platform_origin}},
        {"/a/./b/%2e%2E/c", base, Expected{root + "/a/c", panel_host, "", platform_origin}},
        {"\\\\evil.test\\x", base,
         Expected{"https://evil.test/x", "evil.test", "", "https://evil.test"}},
        {"//evil.test", base, Expected{"https://evil.test/", "evil.test", "", "https://evil.test"}},
        {"https:x", base, Expected{root + "/app/x", panel_host, "", platform_origin}},
        {"http:x", base, Expected{"http://x/", "x", "", "http://x"}},
        {"", base, Expected{base, panel_host, "", platform_origin}},
        {"x", std::nullopt, std::nullopt, ParseError::MissingSchemeNonRelativeUrl},
        {"x", "mailto:someone", std::nullopt, ParseError::MissingSchemeNonRelativeUrl},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(OwnCases, OtherSchemesAndPaths) {
    struct Case {
        const char* input;
        const char* href;
        const char* pathname;
    };
    // A URL without a host whose path begins with "//" is written with "/." in front, or "p" would
    // be read back as a host. A space in an opaque path is encoded only at its end, before "?" or
    // "#". ".." never removes a drive letter, "c|" becomes "c:", and a single quote is encoded
    // only in the query of a special URL.
    const Case cases[] = {
        {"foo://Host/P%41th", "foo://Host/P%41th", "/P%41th"},
        {"foo:bar baz", "foo:bar baz", "bar baz"},
        {"foo:a ?q", "foo:a%20?q", "a%20"},
        {"foo:a #f", "foo:a%20#f", "a%20"},
        {"data:text/plain,\xC3\xBC", "data:text/plain,%C3%BC", "text/plain,%C3%BC"},
        {"foo:/.//p", "foo:/.//p", "//p"},
        {"foo:/a/..//p", "foo:/.//p", "//p"},
        {"file:///C:/x/../..", "file:///C:/", "/C:/"},
        {"file://localhost/etc", "file:///etc", "/etc"},
        {"file:c|/x", "file:///c:/x", "/c:/x"},
        {"https://h/a b/\"`{}^", "https://h/a%20b/%22%60%7B%7D%5E", "/a%20b/%22%60%7B%7D%5E"},
        {"https://h/?'\"", "https://h/?%27%22", "/"},
        {"foo://h/?'\"", "foo://h/?'%22", "/"},
        {"https://h/#`a b", "https://h/#%60a%20b", "/"},
    };
    for (const auto& c : cases) {
        auto url = qovra::url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->pathname(), c.pathname) << c.input;
    }
    auto opaque = qovra::url::parse("mailto:a@b");
    ASSERT_TRUE(opaque);
    // With no slash after the scheme the rest is one opaque path, so the "@" in it is plain text
    // and not the end of user info.
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->origin(), "null");
}

TEST(OwnCases, BlobOrigins) {
    struct Case {
        const char* input;
        const char* origin;
    };
    // The origin is that of the URL inside the path, and only when that URL is http or https. The
    // inner default port 443 disappears and 81 stays; file, ws, a nested blob and text that is not
    // a URL all give "null".
    const Case cases[] = {
        {"blob:https://h:443/uuid", "https://h"},
        {"blob:http://h:81/uuid", "http://h:81"},
        {"blob:file:///x", "null"},
        {"blob:ws://h/", "null"},
        {"blob:uuid", "null"},
        {"blob:blob:https://h/", "null"},
    };
    for (const auto& c : cases) {
        auto url = qovra::url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
    }
}

TEST(OwnCases, RawRecordFields) {
    // The host is written in upper case and the port is not the default, so the checks below see
    // the normalized host and a port that is actually stored.
    auto url = qovra::url::parse("https://u:p@H:8080/a/b?q#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->is_special());
    EXPECT_TRUE(url->includes_credentials());
    EXPECT_EQ(url->serialized_host(), "h");
    EXPECT_EQ(url->port_number(), 8080);
    // The segments hold no slashes; pathname() is where these appear.
    EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(url->query(), "q");
    EXPECT_EQ(url->fragment(), "f");
    // An empty query or fragment is there, unlike a missing one, though the getters agree.
    auto empty = qovra::url::parse("https://h/?#");
    ASSERT_TRUE(empty);
    // Comparing with "" succeeds only if the optional holds a value, so this tells an empty query
    // from the missing one tested below.
    EXPECT_EQ(empty->query(), "");
    EXPECT_EQ(empty->fragment(), "");
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->href(), "https://h/?#");
    auto none = qovra::url::parse("https://h/");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->query());
    // The two differ only in the empty query and fragment, so equality has to take their presence
    // into account.
    EXPECT_NE(*empty, *none);
    auto file = qovra::url::parse("file:///x");
    ASSERT_TRUE(file);
    // A file URL without a host has an empty one, which is still a host but can carry neither user
    // info nor a port.
    EXPECT_EQ(file->serialized_host(), "");
    EXPECT_TRUE(file->cannot_have_username_password_port());
}

} // namespace
