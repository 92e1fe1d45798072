// The shared record's entry in the desktop's Secret Service.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qovra::signin {

// The entry is named by service and user alone, as the `service` and `username` attributes
// that Secret Service clients commonly use, so every program of the family finds it.
struct VaultTarget {
    std::string service;
    std::string user;
};

VaultTarget vault_target();

struct VaultError {
    // The store holds no such entry: told apart by kind, never by the text.
    bool missing = false;
    std::string text; // the credential store's description
};

// An opened connection to the Secret Service for one target; every operation opens anew.
class VaultEntry {
public:
    VaultEntry(VaultEntry&&) noexcept;
    VaultEntry& operator=(VaultEntry&&) noexcept;
    ~VaultEntry();

    // The newest matching item's secret; `missing` when none matches. A secret that is not
    // valid UTF-8 is a failure, not a missing entry.
    std::expected<std::string, VaultError> read() const;
    // Creates the entry or replaces its secret.
    std::expected<void, std::string> store(std::string_view text) const;
    // Deletes every matching item; none at all counts as success.
    std::expected<void, std::string> remove() const;

    struct Impl;

private:
    friend std::expected<VaultEntry, std::string> vault_entry(const VaultTarget& target);
    explicit VaultEntry(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

std::expected<VaultEntry, std::string> vault_entry(const VaultTarget& target);

std::expected<std::string, VaultError> vault_read(const VaultTarget& target);
std::expected<void, std::string> vault_store(const VaultTarget& target, std::string_view text);
std::expected<void, std::string> vault_delete(const VaultTarget& target);

} // namespace qovra::signin
