/*
 * Loads the shared record from the vault and signs the device out. Sign-out runs under the device
 * lock and in a fixed order: read the record, log out at the server with its token, delete the
 * vault entry, then write the marker.
 */
#include "qovra/signin/store.h"

#include "qovra/signin/directory.h"
#include "qovra/signin/lock.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/net/exchanges.h"
#include "signin_dir_handle.h"

#include <algorithm>

namespace qovra::signin {

SigninStore make_signin_store(std::filesystem::path dir) {
    return SigninStore{vault_target(), std::move(dir), lock_wait, signin_client()};
}

std::expected<std::optional<SharedRecord>, std::string>
load_shared_record(const SigninStore& store) {
    auto entry = vault_entry(store.vault);
    if (!entry)
        return std::unexpected(entry.error());
    auto text = entry->read();
    if (!text) {
        // A missing entry is a normal result with no record, unlike a vault that fails.
        if (text.error().missing)
            return std::optional<SharedRecord>();
        return std::unexpected(text.error().text);
    }
    // Text that does not parse also gives an empty optional, so callers see it as no record.
    auto record = SharedRecord::from_json(*text);
    // The secret does not outlive the parse.
    std::fill(text->begin(), text->end(), '\0');
    return record;
}

std::expected<bool, SigninCode> sign_out_shared(const SigninStore& store) {
    auto lock = acquire_device_lock(store.dir, store.lock_wait);
    if (!lock)
        return std::unexpected(SigninCode::busy());

    auto loaded = load_shared_record(store);
    if (!loaded)
        return std::unexpected(SigninCode::no_vault());
    const bool had_record = loaded->has_value();
    // Must precede the deletion, since the token comes from the stored record. The outcome is not
    // reported, so sign-out goes on regardless.
    if (had_record)
        logout_everywhere(store.client, (*loaded)->refresh_token());

    // Runs even without a usable record, which also clears an entry whose text did not parse.
    if (auto deleted = vault_delete(store.vault); !deleted)
        return std::unexpected(SigninCode::no_vault());

    // Other programs learn of the sign-out only through the marker; failures to write it
    // do not undo the sign-out itself.
    (void)create_signin_dir(store.dir);
    const std::int64_t value = next_signed_out_at(now_millis(), read_signed_out_at(store.dir));
    (void)write_signed_out_at(store.dir, value);

    lock->release();
    return had_record;
}

} // namespace qovra::signin
