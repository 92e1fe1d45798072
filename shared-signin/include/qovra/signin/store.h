// The two store operations on the shared record: load it, and sign out everywhere.
#pragma once

#include "qovra/signin/code.h"
#include "qovra/signin/net/client.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qovra::signin {

// Everything one sign-in operation needs; built fresh for each operation.
struct SigninStore {
    VaultTarget vault;
    std::filesystem::path dir;
    std::chrono::milliseconds lock_wait;
    HttpClient client;
};

// vault_target(), the directory, a 3 s lock wait and signin_client().
SigninStore make_signin_store(std::filesystem::path dir);

// The stored record; nullopt when there is none or its text is no valid record; the
// credential store's error text when the vault cannot be opened or read. Takes no lock.
std::expected<std::optional<SharedRecord>, std::string>
load_shared_record(const SigninStore& store);

// Ends the shared session for every program of the family: under device.lock, logs the
// stored session out on the platform, deletes the entry and raises the sign-out marker.
// True when a record was removed; Busy or NoVault on failure.
std::expected<bool, SigninCode> sign_out_shared(const SigninStore& store);

} // namespace qovra::signin
