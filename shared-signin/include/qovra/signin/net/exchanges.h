// The platform's sign-in API: the four calls and the hand-off address.
#pragma once

#include "qovra/signin/net/client.h"

#include <expected>
#include <string>
#include <string_view>

namespace qovra::signin {

struct ClientSession {
    std::string user_id;
    std::string token; // the access token
    std::string refresh_token;
};

struct RefreshedSession {
    std::string token;
    std::string refresh_token;
};

// POST /api/sso/ticket with the access token as bearer; a ticket of at least 16 bytes.
std::expected<std::string, NetError> request_ticket(const HttpClient& client,
                                                    std::string_view access);
// POST /api/sso/client-session; a user with a non-empty id, a token and a refresh token.
std::expected<ClientSession, NetError> redeem_ticket(const HttpClient& client,
                                                     std::string_view ticket);
// POST /api/auth/refresh; a new access token and refresh token, unchecked in length.
std::expected<RefreshedSession, NetError> refresh_session(const HttpClient& client,
                                                          std::string_view refresh_token);
// POST /api/auth/logout for every session; the reply, and any failure, are dropped.
void logout_everywhere(const HttpClient& client, std::string_view refresh_token);

// Every byte but ASCII letters, digits and - . _ ~ as %XX with upper-case digits.
std::string encode_query_value(std::string_view text);

// The platform's hand-off page that redeems `ticket` and then shows `next`.
std::string handoff_url(std::string_view ticket, std::string_view next);

} // namespace qovra::signin
