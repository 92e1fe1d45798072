// The URL parser and setters on arbitrary input. Layout: line 1 the input, line 2 an optional
// base URL, further lines setter calls, each a letter naming the setter and the value after it.
//
// Invariants: parsing never crashes; a parsed URL's href parses again to the same href and the
// same record; the getters are pieces of the href in order; after every setter the URL still
// serializes to an href that parses back to it.
#include "fuzz_check.h"
#include "url/url.h"

#include <string>

namespace {

using qovra::fuzz::check;
using qovra::url::Url;

void check_serialization(const Url& url) {
    const std::string href = url.href();
    auto again = qovra::url::parse(href);
    check(again.has_value(), "a serialized URL does not parse", href);
    check(again->href() == href, "serializing is not idempotent", href);
    check(*again == url, "the reparsed record differs", href);

    const std::string protocol = url.protocol();
    check(href.starts_with(protocol), "href does not start with protocol", href);
    // The getters hide an empty query or fragment; the href keeps its "?" or "#".
    std::string tail;
    if (url.query()) {
        tail += "?" + *url.query();
    }
    if (url.fragment()) {
        tail += "#" + *url.fragment();
    }
    check(href.ends_with(url.pathname() + tail), "href does not end with path, query, fragment",
          href);
    if (url.has_host()) {
        check(href.compare(protocol.size(), 2, "//") == 0, "a host without //", href);
        check(href.find(url.host(), protocol.size() + 2) != std::string::npos, "host not in href",
              href);
    }
    (void)url.origin();
}

void apply_setter(Url& url, char which, std::string_view value) {
    switch (which) {
    case 'p':
        url.set_protocol(value);
        break;
    case 'u':
        url.set_username(value);
        break;
    case 'w':
        url.set_password(value);
        break;
    case 'h':
        url.set_host(value);
        break;
    case 'n':
        url.set_hostname(value);
        break;
    case 'o':
        url.set_port(value);
        break;
    case 'a':
        url.set_pathname(value);
        break;
    case 's':
        url.set_search(value);
        break;
    case 'f':
        url.set_hash(value);
        break;
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines = qovra::fuzz::split_lines(qovra::fuzz::as_text(data, size));

    auto url = qovra::url::parse(lines[0]);
    if (url) {
        check_serialization(*url);
    }
    if (lines.size() >= 2) {
        if (auto base = qovra::url::parse(lines[1])) {
            if (auto relative = qovra::url::parse(lines[0], &*base)) {
                check_serialization(*relative);
                url = std::move(relative);
            }
        }
    }
    if (!url) {
        return 0;
    }
    for (std::size_t at = 2; at < lines.size(); ++at) {
        if (lines[at].empty()) {
            continue;
        }
        apply_setter(*url, lines[at][0], lines[at].substr(1));
        check_serialization(*url);
    }
    return 0;
}
