/*
 * Builds the platform URL that hands over a ticket together with the place to go next. Both values
 * are percent-encoded first, so an & or = inside one cannot start another query parameter.
 */
#include "qovra/build_config.h"
#include "qovra/signin/net/exchanges.h"

namespace qovra::signin {

std::string encode_query_value(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // The unsigned copy keeps both indexes within 0 to 15: '/' (0x2F) becomes %2F, and a
            // byte such as 0xC3 becomes %C3.
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string handoff_url(std::string_view ticket, std::string_view next) {
    std::string url(build::platform_origin);
    url += "/api/sso/session?ticket=";
    url += encode_query_value(ticket);
    url += "&next=";
    url += encode_query_value(next);
    return url;
}

} // namespace qovra::signin
