#include "signin/start_handoff.h"

#include "qovra/signin/directory.h"
#include "qovra/signin/lock.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/net/exchanges.h"
#include "qovra/signin/record.h"
#include "qovra/signin/store.h"
#include "qovra/signin/url/same_origin_path.h"
#include "qovra/signin/vault.h"
#include "signin/signin_switch.h"

#include <expected>
#include <utility>

namespace qovra::signin_shell {

// The shared sign-in library this glue drives.
using namespace qovra::signin;
namespace {

// U+2192 RIGHTWARDS ARROW, in UTF-8.
constexpr std::string_view success_line = "start: shared session \xE2\x86\x92 ticket hand-off";

HandoffError from_exchange(NetError error) {
    return error == NetError::Refused ? HandoffError::Refused : HandoffError::Offline;
}

// Steps under device.lock: load, rotate, store, ticket. The access token of the refresh lives
// only in this frame and goes nowhere but the ticket request.
std::expected<std::string, HandoffError> rotate_and_ticket(const SigninStore& store) {
    const auto loaded = load_shared_record(store);
    if (!loaded)
        return std::unexpected(HandoffError::NoVault);
    if (!loaded->has_value())
        return std::unexpected(HandoffError::NoRecord);
    const SharedRecord& stored = **loaded;

    const auto refreshed = refresh_session(store.client, stored.refresh_token());
    if (!refreshed) {
        // A refused refresh token is dead everywhere: drop it so no program tries it again.
        if (refreshed.error() == NetError::Refused)
            (void)vault_delete(store.vault);
        return std::unexpected(from_exchange(refreshed.error()));
    }

    const auto rotated = SharedRecord::create(stored.user_id(), refreshed->refresh_token);
    if (!rotated)
        return std::unexpected(HandoffError::NoVault);
    if (!vault_store(store.vault, rotated->to_json()))
        return std::unexpected(HandoffError::NoVault);

    auto ticket = request_ticket(store.client, refreshed->token);
    if (!ticket) {
        if (ticket.error() == NetError::Refused)
            (void)vault_delete(store.vault);
        return std::unexpected(from_exchange(ticket.error()));
    }
    return std::move(*ticket);
}

} // namespace

std::string_view handoff_error_text(HandoffError error) {
    switch (error) {
    case HandoffError::NoRecord:
        return "no-record";
    case HandoffError::Refused:
        return "refused";
    case HandoffError::Offline:
        return "offline";
    case HandoffError::Busy:
        return "busy";
    case HandoffError::NoVault:
        return "no-vault";
    }
    return "offline";
}

std::string start_handoff(std::string_view start_address) {
    if (!shared_signin_enabled()) {
        log_signin("start: off");
        return std::string(start_address);
    }

    std::expected<std::string, HandoffError> ticket = std::unexpected(HandoffError::Busy);
    {
        const SigninStore store = make_signin_store(signin_dir());
        // Sign-outs made before this start are settled by this start; only later ones count.
        last_signed_out_at.exchange(read_signed_out_at(store.dir));

        if (auto lock = acquire_device_lock(store.dir, store.lock_wait)) {
            ticket = rotate_and_ticket(store);
            lock->release();
        }

        if (!ticket) {
            log_signin("start: own sign-in (" + std::string(handoff_error_text(ticket.error())) +
                       ")");
            return std::string(start_address);
        }
        log_signin(success_line);
    }
    return handoff_url(*ticket, same_origin_path(start_address));
}

} // namespace qovra::signin_shell
