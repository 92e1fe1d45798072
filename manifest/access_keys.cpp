/*
 * Expands permission references into the command keys they admit. resolve_allowed_keys feeds each
 * reference to one Resolver, which looks it up in the manifest map, follows sets recursively down
 * to single permissions and gathers their commands in a shared ordered set. The first reference
 * that fails ends the whole resolution, and the keys gathered until then are dropped with the
 * resolver.
 */
#include "manifest/access_keys.h"

#include <set>

namespace qovra::manifest {
namespace {

// Includes the colon, so the manifest "core" itself does not match and has no command prefix; it
// can only contribute through its default set.
constexpr std::string_view standard_prefix = "core:";

// `plugin:window|` for `core:window`; nothing before the bare names of the program's own.
std::expected<std::string, std::string> key_prefix(std::string_view manifest_key) {
    if (manifest_key == app_manifest_key) {
        return "";
    }
    if (manifest_key.starts_with(standard_prefix) && manifest_key.size() > standard_prefix.size()) {
        return "plugin:" + std::string(manifest_key.substr(standard_prefix.size())) + "|";
    }
    return std::unexpected("no commands in manifest " + std::string(manifest_key));
}

// Holds a reference to the manifests, so the map must outlive the resolver.
class Resolver {
public:
    explicit Resolver(const ManifestMap& manifests) : manifests_(manifests) {}

    std::expected<void, std::string> add(std::string_view reference, int depth = 0) {
        // Top-level references start at depth 0 and each set adds one, so depth 8 still resolves
        // and 9 fails. This also ends sets that contain each other.
        if (depth > 8) {
            return std::unexpected("permission sets nest too deep at " + std::string(reference));
        }
        std::string_view manifest_key = app_manifest_key;
        std::string_view name = reference;
        // The last colon separates the name, because manifest keys contain colons themselves:
        // "core:window:default" splits into "core:window" and "default". Without a colon the
        // program's own manifest is meant.
        if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
            manifest_key = reference.substr(0, colon);
            name = reference.substr(colon + 1);
        }
        const auto manifest = manifests_.find(std::string(manifest_key));
        if (manifest == manifests_.end()) {
            return std::unexpected("unknown manifest in " + std::string(reference));
        }
        if (name == "default") {
            if (!manifest->second.default_set) {
                return std::unexpected("no default set in " + std::string(reference));
            }
            return add_set(manifest->first, *manifest->second.default_set, depth);
        }
        // Sets are looked up before permissions, so a set hides a permission of the same name.
        if (const auto set = manifest->second.permission_sets.find(std::string(name));
            set != manifest->second.permission_sets.end()) {
            return add_set(manifest->first, set->second, depth);
        }
        const auto permission = manifest->second.permissions.find(std::string(name));
        if (permission == manifest->second.permissions.end()) {
            return std::unexpected("unknown permission " + std::string(reference));
        }
        auto prefix = key_prefix(manifest->first);
        if (!prefix) {
            return std::unexpected(prefix.error());
        }
        // Only the allowed commands are read; a deny permission resolves but adds no key. Keys
        // reached by several routes are stored once.
        for (const auto& command : permission->second.commands_allowed) {
            keys_.insert(*prefix + command);
        }
        return {};
    }

    std::vector<std::string> keys() const { return {keys_.begin(), keys_.end()}; }

private:
    // A set's members are either fully qualified or permissions of the set's own manifest.
    std::expected<void, std::string> add_set(const std::string& manifest_key,
                                             const PermissionSet& set, int depth) {
        for (const auto& member : set.permissions) {
            const bool qualified = member.find(':') != std::string::npos;
            // In manifest "core:window" the member "allow-close" becomes
            // "core:window:allow-close". Members of the program's own manifest stay bare, since
            // add already resolves bare names there.
            auto added =
                add(qualified || manifest_key == app_manifest_key ? member
                                                                  : manifest_key + ":" + member,
                    depth + 1);
            if (!added) {
                return added;
            }
        }
        return {};
    }

    const ManifestMap& manifests_;
    std::set<std::string> keys_;
};

} // namespace

std::vector<std::string> grant_set_permissions() {
    std::vector<std::string> permissions{"core:default"};
    // Page commands are named one by one because their manifest has no default set; "tts_speak"
    // gives "allow-tts-speak".
    for (auto command : page_commands()) {
        permissions.push_back(permission_identifier("allow", command));
    }
    return permissions;
}

std::expected<std::vector<std::string>, std::string>
resolve_allowed_keys(const ManifestMap& manifests, std::span<const std::string> permissions) {
    Resolver resolver(manifests);
    for (const auto& reference : permissions) {
        if (auto added = resolver.add(reference); !added) {
            return std::unexpected(added.error());
        }
    }
    return resolver.keys();
}

} // namespace qovra::manifest
