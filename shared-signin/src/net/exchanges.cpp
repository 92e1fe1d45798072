/*
 * Trades sign-in credentials with the server through JSON POSTs: an access credential for a
 * ticket, a ticket for a session, a refresh token for a new pair of tokens. These three share one
 * path: build the body, send it through exchange(), then check the reply's members before copying
 * them out. An error from exchange() is handed on unchanged, while a reply of the wrong shape
 * becomes NetError::BadReply. The logout call goes to post_json() directly and drops its outcome.
 */
#include "qovra/signin/net/exchanges.h"

#include "qovra/signin/text.h"

namespace qovra::signin {

namespace {

constexpr std::size_t ticket_min = 16;

// The member as a string, when the value is an object that has it as one.
const std::string* string_member(const nlohmann::json& value, const char* name) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(name);
    if (found == value.end() || !found->is_string())
        return nullptr;
    // Points into value's own storage, so the caller must copy the string before that JSON value
    // is changed or destroyed.
    return found->get_ptr<const std::string*>();
}

std::expected<nlohmann::json, NetError> exchange(const HttpClient& client, std::string_view path,
                                                 const std::string& body,
                                                 std::optional<std::string_view> bearer = {}) {
    auto reply = post_json(client, path, body, bearer);
    if (!reply)
        return std::unexpected(reply.error());
    return read_reply(*reply);
}

} // namespace

std::expected<std::string, NetError> request_ticket(const HttpClient& client,
                                                    std::string_view access) {
    // The values of the pairs are finished JSON text, hence json_quote() around each string.
    const std::string body = compact_sorted_object({{"panel", json_quote("yorv-desktop")}});
    auto value = exchange(client, "/api/sso/ticket", body, access);
    if (!value)
        return std::unexpected(value.error());
    const std::string* ticket = string_member(*value, "ticket");
    // Counted in bytes: a ticket of 15 is a bad reply, one of 16 passes.
    if (!ticket || ticket->size() < ticket_min)
        return std::unexpected(NetError::BadReply);
    return *ticket;
}

std::expected<ClientSession, NetError> redeem_ticket(const HttpClient& client,
                                                     std::string_view ticket) {
    const std::string body = compact_sorted_object({{"ticket", json_quote(ticket)}});
    auto value = exchange(client, "/api/sso/client-session", body);
    if (!value)
        return std::unexpected(value.error());
    // A reply that is no object gets end() here; the test below asks is_object() again first, so
    // user is dereferenced only after a successful find.
    const auto user = value->is_object() ? value->find("user") : value->end();
    if (!value->is_object() || user == value->end() || !user->is_object())
        return std::unexpected(NetError::BadReply);
    const std::string* id = string_member(*user, "id");
    const std::string* token = string_member(*value, "token");
    const std::string* refresh = string_member(*value, "refreshToken");
    // The id must have content; for the two tokens it is enough to be strings.
    if (!id || id->empty() || !token || !refresh)
        return std::unexpected(NetError::BadReply);
    return ClientSession{*id, *token, *refresh};
}

std::expected<RefreshedSession, NetError> refresh_session(const HttpClient& client,
                                                          std::string_view refresh_token) {
    const std::string body = compact_sorted_object({{"refreshToken", json_quote(refresh_token)}});
    auto value = exchange(client, "/api/auth/refresh", body);
    if (!value)
        return std::unexpected(value.error());
    const std::string* token = string_member(*value, "token");
    const std::string* refresh = string_member(*value, "refreshToken");
    // Both members are required: a reply with a new token but no refreshToken is refused whole.
    if (!token || !refresh)
        return std::unexpected(NetError::BadReply);
    return RefreshedSession{*token, *refresh};
}

void logout_everywhere(const HttpClient& client, std::string_view refresh_token) {
    // Here "true" goes in without json_quote(), which makes it a JSON boolean instead of a string.
    const std::string body = compact_sorted_object(
        {{"refreshToken", json_quote(refresh_token)}, {"everywhere", "true"}});
    (void)post_json(client, "/api/auth/logout", body, std::nullopt, false);
}

} // namespace qovra::signin
