#include "manifest/permissions.h"
#include "manifest/standard_command_sets.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace qovra::manifest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> keys_of(const auto& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) {
        keys.push_back(key);
    }
    return keys;
}

TEST(PermissionIdentifier, HyphenatesTheCommand) {
    struct Case {
        const char* prefix;
        const char* command;
        const char* identifier;
    };
    for (const auto& c :
         {Case{"allow", "qovra_signin_forget_here", "allow-qovra-signin-forget-here"},
          Case{"deny", "qovra_window_ctl", "deny-qovra-window-ctl"},
          Case{"allow", "tts_stop", "allow-tts-stop"}, Case{"allow", "listen", "allow-listen"}}) {
        EXPECT_EQ(permission_identifier(c.prefix, c.command), c.identifier);
    }
}

TEST(ManifestMap, HoldsElevenManifestsInByteOrder) {
    EXPECT_THAT(keys_of(build_manifest_map()),
                ElementsAre("__app-acl__", "core", "core:app", "core:event", "core:image",
                            "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
                            "core:window"));
}

TEST(ManifestMap, EveryManifestHasNoNamedSetsAndNoSchema) {
    for (const auto& [key, manifest] : build_manifest_map()) {
        EXPECT_THAT(manifest.permission_sets, IsEmpty()) << key;
        EXPECT_FALSE(manifest.global_scope_schema) << key;
        for (const auto& [identifier, permission] : manifest.permissions) {
            EXPECT_EQ(identifier, permission.identifier);
            EXPECT_FALSE(permission.description);
            EXPECT_FALSE(permission.scopes_allowed);
            EXPECT_FALSE(permission.scopes_denied);
            EXPECT_FALSE(permission.platforms) << identifier << ": valid on every platform";
            EXPECT_FALSE(permission.version);
        }
    }
}

TEST(AppManifest, FortyPermissionsAllowThenDenyEachInByteOrder) {
    const auto map = build_manifest_map();
    const auto& manifest = map.at("__app-acl__");
    EXPECT_FALSE(manifest.default_set) << "core:default must never grant a page command";

    std::vector<std::string> expected;
    for (const char* prefix : {"allow-", "deny-"}) {
        for (const char* command : {"qovra-app-ready",
                                    "qovra-gate-open",
                                    "qovra-gate-show",
                                    "qovra-open-app-window",
                                    "qovra-open-window",
                                    "qovra-signin-forget",
                                    "qovra-signin-forget-here",
                                    "qovra-signin-mint",
                                    "qovra-signin-share",
                                    "qovra-signin-state",
                                    "qovra-update-begin",
                                    "qovra-update-chunk",
                                    "qovra-update-install",
                                    "qovra-window-ctl",
                                    "tts-available",
                                    "tts-speak",
                                    "tts-stop",
                                    "yorv-devtools",
                                    "yorv-private-window",
                                    "yorv-set-options"}) {
            expected.push_back(std::string(prefix) + command);
        }
    }
    EXPECT_THAT(keys_of(manifest.permissions), ElementsAreArray(expected));
}

TEST(AppManifest, EachPermissionNamesExactlyItsOwnCommand) {
    const auto map = build_manifest_map();
    const auto& permissions = map.at("__app-acl__").permissions;
    ASSERT_EQ(page_commands().size(), 20u);
    for (auto command : page_commands()) {
        const std::vector<std::string> just_it{std::string(command)};
        const auto& allow = permissions.at(permission_identifier("allow", command));
        EXPECT_EQ(allow.commands_allowed, just_it);
        EXPECT_THAT(allow.commands_denied, IsEmpty());
        const auto& deny = permissions.at(permission_identifier("deny", command));
        EXPECT_EQ(deny.commands_denied, just_it);
        EXPECT_THAT(deny.commands_allowed, IsEmpty());
    }
}

TEST(CoreManifest, DefaultStandsForTheNineDefaultsInOrder) {
    const auto map = build_manifest_map();
    const auto& core = map.at("core");
    EXPECT_THAT(core.permissions, IsEmpty());
    ASSERT_TRUE(core.default_set);
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    EXPECT_THAT(core.default_set->permissions,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
}

TEST(StandardManifests, DefaultSetsAdmitTheirCountsAndEveryCommandHasAllowAndDeny) {
    const std::pair<const char*, std::size_t> counts[] = {
        {"core:app", 8},   {"core:event", 4},   {"core:image", 5},
        {"core:menu", 22}, {"core:path", 8},    {"core:resources", 1},
        {"core:tray", 12}, {"core:webview", 4}, {"core:window", 28}};
    const auto map = build_manifest_map();
    for (const auto& [key, count] : counts) {
        const auto& manifest = map.at(key);
        ASSERT_TRUE(manifest.default_set) << key;
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->permissions.size(), count) << key;
        for (const auto& member : manifest.default_set->permissions) {
            ASSERT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
            EXPECT_TRUE(member.starts_with("allow-")) << member;
        }
        // allow-x and deny-x come in pairs.
        for (const auto& [identifier, permission] : manifest.permissions) {
            const bool allows = identifier.starts_with("allow-");
            const auto twin =
                (allows ? "deny-" : "allow-") + identifier.substr(identifier.find('-') + 1);
            EXPECT_TRUE(manifest.permissions.contains(twin)) << key << " " << identifier;
        }
    }
}

TEST(StandardManifests, WindowChangingCommandsExistButNoDefaultAdmitsThem) {
    const auto map = build_manifest_map();
    struct Case {
        const char* manifest;
        const char* command;
        std::size_t others;
    };
    for (const auto& c :
         {Case{"core:window", "set_size", 50}, Case{"core:window", "close", 50},
          Case{"core:webview", "clear_all_browsing_data", 14}, Case{"core:app", "app_show", 7}}) {
        const auto& manifest = map.at(c.manifest);
        const auto allow = permission_identifier("allow", c.command);
        EXPECT_TRUE(manifest.permissions.contains(allow)) << allow;
        const auto& defaults = manifest.default_set->permissions;
        EXPECT_EQ(std::find(defaults.begin(), defaults.end(), allow), defaults.end()) << allow;
        EXPECT_EQ(manifest.permissions.size() / 2 - defaults.size(), c.others) << c.manifest;
    }
}

TEST(StandardCommandSets, AreKnownOnceEachWithoutOverlap) {
    for (const auto& set : standard_command_sets()) {
        std::vector<std::string_view> all(set.default_commands.begin(), set.default_commands.end());
        all.insert(all.end(), set.other_commands.begin(), set.other_commands.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << set.name;
    }
}

} // namespace
