#include "signin/signin_workers.h"

#include "qovra/signin/code.h"
#include "qovra/signin/lock.h"
#include "qovra/signin/net/exchanges.h"
#include "qovra/signin/record.h"
#include "qovra/signin/store.h"
#include "qovra/signin/text.h"
#include "qovra/signin/vault.h"
#include "signin/signin_log.h"

#include <optional>
#include <string_view>
#include <utility>

namespace qovra::signin_shell {

// The shared sign-in library this glue drives.
using namespace qovra::signin;
namespace {

using CodeResult = std::expected<void, SigninCode>;

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

// Stores the redeemed session as the shared record; the session's access token is not kept.
CodeResult store_session(const SigninStore& store, const ClientSession& session) {
    const auto record = SharedRecord::create(session.user_id, session.refresh_token);
    if (!record)
        return std::unexpected(SigninCode::no_vault());
    if (!vault_store(store.vault, record->to_json()))
        return std::unexpected(SigninCode::no_vault());
    return {};
}

CodeResult redeem_and_store(const SigninStore& store, std::string_view ticket) {
    const auto session = redeem_ticket(store.client, ticket);
    if (!session)
        return std::unexpected(SigninCode::from(session.error()));
    return store_session(store, *session);
}

// Runs `body` under device.lock; the lock is released before the caller logs.
template <class Body>
CodeResult under_lock(const SigninStore& store, Body body) {
    auto lock = acquire_device_lock(store.dir, store.lock_wait);
    if (!lock)
        return std::unexpected(SigninCode::busy());
    CodeResult outcome = body();
    lock->release();
    return outcome;
}

// The one log line and the reply of a mint or an adoption.
WorkerResult finish_write(std::string_view operation, const CodeResult& outcome) {
    if (!outcome) {
        log_signin(std::string(operation) + ": " + outcome.error().text());
        return std::unexpected(outcome.error().text());
    }
    log_signin(std::string(operation) + ": shared record written");
    return true;
}

} // namespace

WorkerResult mint_shared_record(std::filesystem::path dir, std::string access) {
    CodeResult outcome;
    {
        const SigninStore store = make_signin_store(std::move(dir));
        if (is_blank(access)) {
            outcome = std::unexpected(SigninCode::other("bad-token"));
        } else {
            outcome = under_lock(store, [&]() -> CodeResult {
                // Sent exactly as the page gave it: the platform decides what it accepts.
                const auto ticket = request_ticket(store.client, access);
                if (!ticket)
                    return std::unexpected(SigninCode::from(ticket.error()));
                return redeem_and_store(store, *ticket);
            });
        }
    }
    return finish_write("mint", outcome);
}

WorkerResult adopt_shared_record(std::filesystem::path dir, std::string ticket) {
    CodeResult outcome;
    {
        const SigninStore store = make_signin_store(std::move(dir));
        if (is_blank(ticket))
            outcome = std::unexpected(SigninCode::other("bad-ticket"));
        else
            outcome = under_lock(store, [&] { return redeem_and_store(store, ticket); });
    }
    return finish_write("adopt", outcome);
}

WorkerResult forget_shared_record(std::filesystem::path dir) {
    std::optional<std::expected<bool, SigninCode>> outcome;
    {
        const SigninStore store = make_signin_store(std::move(dir));
        outcome = sign_out_shared(store);
    }
    if (!*outcome) {
        log_signin("forget: " + outcome->error().text());
        return std::unexpected(outcome->error().text());
    }
    log_signin(**outcome ? "forget: record removed" : "forget: no record");
    return **outcome;
}

} // namespace qovra::signin_shell
