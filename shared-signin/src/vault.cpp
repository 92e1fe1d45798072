/*
 * Keeps one secret per service and user pair in the desktop's secret service, through libsecret.
 * vault_entry() opens a connection and binds it to a target; read(), store() and remove() then
 * each begin with a fresh search by the two attributes. Several items may match, so read() and
 * store() work on the most recently modified one, while remove() deletes every match. The vault_*
 * functions open an entry for a single operation. GLib errors are turned into text, and the smart
 * pointers release what the library hands over.
 */
#include "qovra/signin/vault.h"

#include "base/glib_ref.h"
#include "qovra/signin/text.h"

#include <cstring>
#include <libsecret/secret.h>
#include <memory>
#include <vector>

namespace qovra::signin {

namespace {

// Given to newly created items only; searches go by the attributes.
constexpr const char* label = "Qovra shared sign-in";

// Each of these has one owner here, so a sole-owner pointer does.
template <typename T>
using GObjectPtr = std::unique_ptr<T, base::FreeWith<g_object_unref>>;
using ErrorPtr = base::GErrorPtr;
using HashTablePtr = std::unique_ptr<GHashTable, base::FreeWith<g_hash_table_unref>>;
using SecretValuePtr = std::unique_ptr<SecretValue, base::FreeWith<secret_value_unref>>;

// Accepts a null error, for calls that report failure without setting one.
std::string error_text(const GError* error, const char* fallback) {
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

// Generic-password schema whose name is not matched on lookup, so items that other clients
// stored under the same two attributes (secret-tool, for one) are found too.
const SecretSchema* entry_schema() {
    // Static because callers receive a pointer to it. The zeroed attributes after the second mark
    // the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Owns the items of one search.
class ItemList {
public:
    // Takes over the list and one reference to each item. Copying is disabled because two owners
    // would free both twice; a null list is simply empty.
    explicit ItemList(GList* items) : items_(items) {}
    ~ItemList() { g_list_free_full(items_, g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // The pointers are borrowed: they are valid only while this ItemList lives, so callers keep
    // the search result until they are done with an item.
    std::vector<SecretItem*> items() const {
        std::vector<SecretItem*> out;
        for (GList* node = items_; node; node = node->next)
            out.push_back(SECRET_ITEM(node->data));
        return out;
    }

private:
    GList* items_;
};

SecretItem* newest_item(const std::vector<SecretItem*>& items) {
    SecretItem* newest = nullptr;
    for (SecretItem* item : items) {
        // On equal times the earlier item in the list stays: for times 5, 9, 9 the second is
        // chosen. An empty list gives null.
        if (!newest || secret_item_get_modified(item) > secret_item_get_modified(newest))
            newest = item;
    }
    return newest;
}

} // namespace

struct VaultEntry::Impl {
    GObjectPtr<SecretService> service;
    VaultTarget target;

    HashTablePtr attributes() const {
        // Created without free functions, so the table only borrows its strings. It must not
        // outlive this Impl, nor may target change while the table is in use.
        HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"),
                            const_cast<char*>(target.service.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("username"),
                            const_cast<char*>(target.user.c_str()));
        return table;
    }

    std::expected<std::unique_ptr<ItemList>, std::string> search(SecretSearchFlags flags) const {
        GError* raw = nullptr;
        const HashTablePtr table = attributes();
        // ALL asks for every match and not just the first, which newest_item() and remove() rely
        // on; UNLOCK asks for locked items to be unlocked.
        GList* found = secret_service_search_sync(
            service.get(), entry_schema(), table.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | flags),
            nullptr, &raw);
        ErrorPtr error(raw);
        // The error decides, not the list: a null list without an error means that nothing
        // matched.
        if (error)
            return std::unexpected(error_text(error.get(), "search failed"));
        return std::make_unique<ItemList>(found);
    }
};

VaultTarget vault_target() {
    return {"ir.qovra.desktop.signin", "shared"};
}

VaultEntry::VaultEntry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted in this file because unique_ptr needs the complete
// Impl to delete it.
VaultEntry::VaultEntry(VaultEntry&&) noexcept = default;
VaultEntry& VaultEntry::operator=(VaultEntry&&) noexcept = default;
VaultEntry::~VaultEntry() = default;

std::expected<VaultEntry, std::string> vault_entry(const VaultTarget& target) {
    GError* raw = nullptr;
    // A connection of its own rather than the library's process-wide one: that one keeps its
    // session with a keyring daemon that has since died or been replaced, and would fail every
    // later operation of this process.
    SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                      SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service)
        return std::unexpected(error_text(error.get(), "no secret service"));
    auto impl = std::make_unique<VaultEntry::Impl>();
    // Adopts the reference that the open call returned, without adding another.
    impl->service.reset(service);
    impl->target = target;
    return VaultEntry(std::move(impl));
}

std::expected<std::string, VaultError> VaultEntry::read() const {
    auto found = impl_->search(SECRET_SEARCH_LOAD_SECRETS);
    if (!found)
        return std::unexpected(VaultError{false, found.error()});
    SecretItem* newest = newest_item((*found)->items());
    // The only case flagged as missing; every other failure sets false, so callers can tell an
    // absent entry from a broken vault.
    if (!newest)
        return std::unexpected(VaultError{true, "no such entry"});
    SecretValuePtr value(secret_item_get_secret(newest));
    // The search may return an item without its secret, for instance a locked one. It is loaded
    // once more on its own, and if it is still absent the read fails.
    if (!value) {
        GError* raw = nullptr;
        secret_item_load_secret_sync(newest, nullptr, &raw);
        ErrorPtr error(raw);
        if (error)
            return std::unexpected(VaultError{false, error_text(error.get(), "")});
        value.reset(secret_item_get_secret(newest));
        if (!value)
            return std::unexpected(VaultError{false, "the secret is locked"});
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built with the explicit length, so NUL bytes inside the secret are kept; a null pointer
    // gives empty text.
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    if (!is_valid_utf8(text))
        return std::unexpected(VaultError{false, "the secret is not valid UTF-8"});
    return text;
}

std::expected<void, std::string> VaultEntry::store(std::string_view text) const {
    // The length is passed because a string_view need not end in NUL. The library makes its own
    // copy of the bytes.
    SecretValuePtr value(
        secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    auto found = impl_->search(SECRET_SEARCH_NONE);
    if (!found)
        return std::unexpected(found.error());
    // An entry that exists keeps its item, whichever client made it (their attributes may
    // differ from ours beyond the two names); only its secret is replaced.
    if (SecretItem* newest = newest_item((*found)->items())) {
        GError* raw = nullptr;
        const gboolean replaced = secret_item_set_secret_sync(newest, value.get(), nullptr, &raw);
        ErrorPtr error(raw);
        if (!replaced || error)
            return std::unexpected(error_text(error.get(), "store failed"));
        return {};
    }
    // Nothing matched, so a new item is made in the default collection under both attributes,
    // where later searches find it.
    const HashTablePtr table = impl_->attributes();
    GError* raw = nullptr;
    const gboolean stored =
        secret_service_store_sync(impl_->service.get(), entry_schema(), table.get(),
                                  SECRET_COLLECTION_DEFAULT, label, value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored || error)
        return std::unexpected(error_text(error.get(), "store failed"));
    return {};
}

std::expected<void, std::string> VaultEntry::remove() const {
    auto found = impl_->search(SECRET_SEARCH_NONE);
    if (!found)
        return std::unexpected(found.error());
    // Deletes all matches, as an older duplicate left behind would become the newest and be read
    // again. No match counts as success. The loop ends at the first failure, with the items before
    // it already deleted.
    for (SecretItem* item : (*found)->items()) {
        GError* raw = nullptr;
        const gboolean deleted = secret_item_delete_sync(item, nullptr, &raw);
        ErrorPtr error(raw);
        if (!deleted || error)
            return std::unexpected(error_text(error.get(), "delete failed"));
    }
    return {};
}

// Failing to reach the service is reported with missing set to false, so it is not mistaken for an
// absent entry.
std::expected<std::string, VaultError> vault_read(const VaultTarget& target) {
    auto entry = vault_entry(target);
    if (!entry)
        return std::unexpected(VaultError{false, entry.error()});
    return entry->read();
}

std::expected<void, std::string> vault_store(const VaultTarget& target, std::string_view text) {
    auto entry = vault_entry(target);
    if (!entry)
        return std::unexpected(entry.error());
    return entry->store(text);
}

std::expected<void, std::string> vault_delete(const VaultTarget& target) {
    auto entry = vault_entry(target);
    if (!entry)
        return std::unexpected(entry.error());
    return entry->remove();
}

} // namespace qovra::signin
