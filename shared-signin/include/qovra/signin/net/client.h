// The HTTPS client of the sign-in and the classification of the platform's replies.
#pragma once

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qovra::signin {

enum class NetError {
    Refused,     // 401 or 403
    Unavailable, // not sent, no head in time, or another status outside 200 to 299
    BadReply,    // 2xx, but the body was not read in time, is no JSON or lacks a field
};

std::string_view net_error_text(NetError error); // "refused", "unavailable", "bad-reply"

// How a sign-in client talks to the platform origin: TLS through OpenSSL with the system's
// certificate authorities, proxies from the usual environment variables.
struct HttpClient {
    std::optional<std::string> user_agent;
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::chrono::milliseconds head_timeout; // from the start of the request to its reply's head
    std::optional<std::chrono::milliseconds> body_timeout; // a fresh limit once the head is in
};

// "QovraDesktop-Signin/0.1.0", 4 s to connect, 8 s to the head, then 8 s for the body; the
// client library's defaults with a 30 s limit when that cannot be set up.
HttpClient signin_client();

// A reply's head, and its body when it was read whole within the body limit.
struct Reply {
    long status = 0;
    std::optional<std::string> body;
};

// A compact JSON object with its members in ascending byte order of their keys; the values
// are JSON texts already.
std::string compact_sorted_object(std::vector<std::pair<std::string, std::string>> members);

// POSTs a JSON body to the platform origin followed by `path`. The bearer token, when given,
// is never logged or traced. Only a 2xx body is read; with `read_body` false none is.
std::expected<Reply, NetError> post_json(const HttpClient& client, std::string_view path,
                                         std::string_view body,
                                         std::optional<std::string_view> bearer = std::nullopt,
                                         bool read_body = true);

// 401 and 403 are Refused, other statuses outside 2xx Unavailable; a body not read or not
// JSON is BadReply; otherwise the JSON value, of any type.
std::expected<nlohmann::json, NetError> read_reply(const Reply& reply);

} // namespace qovra::signin
