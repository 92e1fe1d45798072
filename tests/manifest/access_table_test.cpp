/*
 * Checks which commands a page may call, from the list of granted keys down to single decisions.
 * The key tests resolve permissions against the manifest map; the fixture builds one table from
 * that map, which its tests share and must only read. A decision takes a command key, a window
 * label and a caller, and yields either an admission with its route or an error text. The last
 * test asks a cache the same questions and compares its answers with the direct ones. Expected
 * keys and sources are spelled out here in order, so a change of the grants needs a matching
 * change here.
 */
#include "framework/core/access.h"
#include "framework/core/access_cache.h"
#include "manifest/access_keys.h"
#include "manifest/access_table.h"
#include "qovra/build_config.h"
#include "url/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace qovra;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The admitted keys in byte-wise ascending order, written out independently of the manifests.
const std::vector<std::string> expected_keys = {"plugin:app|bundle_type",
                                                "plugin:app|framework_version",
                                                "plugin:app|identifier",
                                                "plugin:app|name",
                                                "plugin:app|register_listener",
                                                "plugin:app|remove_listener",
                                                "plugin:app|supports_multiple_windows",
                                                "plugin:app|version",
                                                "plugin:event|emit",
                                                "plugin:event|emit_to",
                                                "plugin:event|listen",
                                                "plugin:event|unlisten",
                                                "plugin:image|from_bytes",
                                                "plugin:image|from_path",
                                                "plugin:image|new",
                                                "plugin:image|rgba",
                                                "plugin:image|size",
                                                "plugin:menu|append",
                                                "plugin:menu|create_default",
                                                "plugin:menu|get",
                                                "plugin:menu|insert",
                                                "plugin:menu|is_checked",
                                                "plugin:menu|is_enabled",
                                                "plugin:menu|items",
                                                "plugin:menu|new",
                                                "plugin:menu|popup",
                                                "plugin:menu|prepend",
                                                "plugin:menu|remove",
                                                "plugin:menu|remove_at",
                                                "plugin:menu|set_accelerator",
                                                "plugin:menu|set_as_app_menu",
                                                "plugin:menu|set_as_help_menu_for_nsapp",
                                                "plugin:menu|set_as_window_menu",
                                                "plugin:menu|set_as_windows_menu_for_nsapp",
                                                "plugin:menu|set_checked",
                                                "plugin:menu|set_enabled",
                                                "plugin:menu|set_icon",
                                                "plugin:menu|set_text",
                                                "plugin:menu|text",
                                                "plugin:path|basename",
                                                "plugin:path|dirname",
                                                "plugin:path|extname",
                                                "plugin:path|is_absolute",
                                                "plugin:path|join",
                                                "plugin:path|normalize",
                                                "plugin:path|resolve",
                                                "plugin:path|resolve_directory",
                                                "plugin:resources|close",
                                                "plugin:tray|get_by_id",
                                                "plugin:tray|new",
                                                "plugin:tray|remove_by_id",
                                                "plugin:tray|set_icon",
                                                "plugin:tray|set_icon_as_template",
                                                "plugin:tray|set_icon_with_as_template",
                                                "plugin:tray|set_menu",
                                                "plugin:tray|set_show_menu_on_left_click",
                                                "plugin:tray|set_temp_dir_path",
                                                "plugin:tray|set_title",
                                                "plugin:tray|set_tooltip",
                                                "plugin:tray|set_visible",
                                                "plugin:webview|get_all_webviews",
                                                "plugin:webview|internal_toggle_devtools",
                                                "plugin:webview|webview_position",
                                                "plugin:webview|webview_size",
                                                "plugin:window|activity_name",
                                                "plugin:window|available_monitors",
                                                "plugin:window|current_monitor",
                                                "plugin:window|cursor_position",
                                                "plugin:window|get_all_windows",
                                                "plugin:window|inner_position",
                                                "plugin:window|inner_size",
                                                "plugin:window|internal_toggle_maximize",
                                                "plugin:window|is_always_on_top",
                                                "plugin:window|is_closable",
                                                "plugin:window|is_decorated",
                                                "plugin:window|is_enabled",
                                                "plugin:window|is_focused",
                                                "plugin:window|is_fullscreen",
                                                "plugin:window|is_maximizable",
                                                "plugin:window|is_maximized",
                                                "plugin:window|is_minimizable",
                                                "plugin:window|is_minimized",
                                                "plugin:window|is_resizable",
                                                "plugin:window|is_visible",
                                                "plugin:window|monitor_from_point",
                                                "plugin:window|outer_position",
                                                "plugin:window|outer_size",
                                                "plugin:window|primary_monitor",
                                                "plugin:window|scale_factor",
                                                "plugin:window|scene_identifier",
                                                "plugin:window|theme",
                                                "plugin:window|title",
                                                "qovra_app_ready",
                                                "qovra_gate_open",
                                                "qovra_gate_show",
                                                "qovra_open_app_window",
                                                "qovra_open_window",
                                                "qovra_signin_forget",
                                                "qovra_signin_forget_here",
                                                "qovra_signin_mint",
                                                "qovra_signin_share",
                                                "qovra_signin_state",
                                                "qovra_update_begin",
                                                "qovra_update_chunk",
                                                "qovra_update_install",
                                                "qovra_window_ctl",
                                                "tts_available",
                                                "tts_speak",
                                                "tts_stop",
                                                "yorv_devtools",
                                                "yorv_private_window",
                                                "yorv_set_options"};

// Holds one table for the whole suite, since building it resolves the complete manifest map. The
// tests may run in any order as long as none of them modifies table_.
class AccessTableTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The assertion stands before the dereference,
    // so a failed build reports its own error text and leaves table_ null.
    static void SetUpTestSuite() {
        auto built = manifest::build_access_table(manifest::build_manifest_map());
        ASSERT_TRUE(built) << built.error();
        // Kept on the heap so that TearDownTestSuite decides when it ends, not the destruction of
        // statics at program exit.
        table_ = new framework::AccessTable(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete table_;
        // Back to null, so that a repeated run of the suite in the same process starts from the
        // same state as the first.
        table_ = nullptr;
    }

    // Goes through the real URL parser, so the rules under test see a parsed address as they would
    // for a remote page, not a raw string.
    static framework::Caller remote(const std::string& address) {
        auto parsed = url::parse(address);
        EXPECT_TRUE(parsed) << address;
        return framework::Caller::remote(std::move(*parsed));
    }

    // The decision for a call from a window whose one web view carries the window's label.
    static std::expected<framework::Admitted, std::string>
    decide(std::string_view key, std::string_view label, const framework::Caller& caller) {
        // Yields the final decision with its route. The caller test below uses
        // check_command_access instead, because it needs to see the matching grants.
        return framework::decide_command_access(*table_, key, label, caller);
    }

    static framework::AccessTable* table_;
};

// The static member is only declared in the class and needs this one definition; it stays null
// until the suite is set up.
framework::AccessTable* AccessTableTest::table_ = nullptr;

// Returned as a std::string so that the tests can append ports, paths and queries with +.
std::string platform_origin() {
    return std::string(build::platform_origin);
}
std::string domain() {
    return std::string(build::platform_domain);
}

// Resolves the permissions that are really granted and compares them with the handwritten list, so
// a key that appears or vanishes by accident is noticed.
TEST(AccessKeys, ResolveToTheHundredAndTwelveKeysInByteOrder) {
    auto keys = manifest::resolve_allowed_keys(manifest::build_manifest_map(),
                                               manifest::grant_set_permissions());
    ASSERT_TRUE(keys) << keys.error();
    EXPECT_EQ(keys->size(), 112u);
    // Compares position by position, so order counts as well as content. In byte order a prefix
    // comes first, as "plugin:menu|remove" before "plugin:menu|remove_at", and "is_maximizable"
    // precedes "is_maximized" because a sorts before e.
    EXPECT_THAT(*keys, ElementsAreArray(expected_keys));
}

// Shows what the one permission core:default brings by itself, apart from the rest of the grant
// set.
TEST(AccessKeys, CoreDefaultAloneGrantsNoPageCommand) {
    const std::vector<std::string> just_core{"core:default"};
    auto keys = manifest::resolve_allowed_keys(manifest::build_manifest_map(), just_core);
    ASSERT_TRUE(keys) << keys.error();
    // The full list has 112 keys, of which 20 lack the plugin: prefix: 14 start with qovra_, 3
    // with tts_ and 3 with yorv_. That leaves 92.
    EXPECT_EQ(keys->size(), 92u);
    for (const auto& key : *keys) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
    }
}

// A reference that cannot be resolved must fail the whole resolution and not be skipped, or a
// misspelt permission would silently grant nothing.
TEST(AccessKeys, UnknownReferencesFail) {
    const auto map = manifest::build_manifest_map();
    // The forms differ on purpose: a bare permission name, a bare default, and names with a core:
    // prefix whose middle or last part does not resolve.
    for (const char* reference : {"allow-made-up", "core:nothing:default", "core:window:allow-x",
                                  "default", "core:window:set-size"}) {
        // Each reference is resolved alone, so that one failure cannot hide another that wrongly
        // succeeds.
        const std::vector<std::string> permissions{reference};
        EXPECT_FALSE(manifest::resolve_allowed_keys(map, permissions)) << reference;
    }
}

TEST_F(AccessTableTest, HoldsTheKeysWithFourGrantsEachAndNothingElse) {
    std::vector<std::string> keys;
    // The keys are collected as the table iterates and are not sorted here, so the comparison also
    // requires the table to iterate in byte order.
    for (const auto& [key, grants] : table_->allowed) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAreArray(expected_keys));
    // With no denials in the table, a command such as "plugin:window|set_size" is refused simply
    // because it has no entry among the allowed keys.
    EXPECT_THAT(table_->denied, IsEmpty());
    // Neither single commands nor the table as a whole carry a scope, which matches the missing
    // scope on each grant checked in the next test.
    EXPECT_THAT(table_->command_scopes, IsEmpty());
    EXPECT_THAT(table_->global_scopes, IsEmpty());
    EXPECT_TRUE(table_->own_manifest);
}

// Pins the layout of the grants behind every key. The caller test further down refers to grants by
// index, so it depends on this order.
TEST_F(AccessTableTest, EveryKeyHasLocalThenTheThreeRemoteFamilies) {
    // The order matters: grant 1 is the platform origin, grant 2 the sibling origin and grant 3
    // any https subdomain of the platform domain.
    const std::vector<std::string> remote_sources{
        platform_origin(), std::string(build::sibling_origin), "https://*." + domain()};
    EXPECT_EQ(manifest::remote_grant_sources(), remote_sources);
    for (const auto& [key, grants] : table_->allowed) {
        // An assertion and not an expectation, because the lines below index into the vector.
        ASSERT_EQ(grants.size(), 4u) << key;
        EXPECT_TRUE(grants[0].context.is_local()) << key;
        for (std::size_t i = 0; i < grants.size(); ++i) {
            const auto& grant = grants[i];
            // Grant 0 is the local one and has no source. The others are shifted by one against
            // the list, so grant 3 is compared with remote_sources[2].
            if (i > 0) {
                // get_if returns null when the context holds another alternative, which allows a
                // message naming the key where std::get would throw.
                const auto* context =
                    std::get_if<framework::GrantContext::Remote>(&grant.context.value);
                ASSERT_NE(context, nullptr) << key;
                EXPECT_EQ(context->source, remote_sources[i - 1]) << key;
                ASSERT_NE(context->pattern, nullptr);
            }
            std::vector<std::string> windows;
            for (const auto& pattern : grant.window_patterns) {
                windows.push_back(pattern.source());
            }
            // The same three window patterns in the same order on every grant, the local one
            // included.
            EXPECT_THAT(windows, ElementsAre("main", "qovra-battle-*", "private-*")) << key;
            // No grant names web views, so the window label is what restricts a call within the
            // window.
            EXPECT_THAT(grant.webview_patterns, IsEmpty()) << key;
            EXPECT_FALSE(grant.scope) << key;
        }
    }
}

// Compares the pattern pointers and not their text. Both grants have index 1 and so the same
// source, the platform origin, yet each must own a separate pattern object.
TEST_F(AccessTableTest, GrantsHoldTheirOwnCompiledPatterns) {
    const auto& first = table_->allowed.at("qovra_window_ctl")[1].context.value;
    const auto& second = table_->allowed.at("tts_speak")[1].context.value;
    EXPECT_NE(std::get<framework::GrantContext::Remote>(first).pattern,
              std::get<framework::GrantContext::Remote>(second).pattern);
}

// One window label and whether a granted command may be called from it.
struct LabelCase {
    const char* label;
    bool admitted;
};

// A pattern has to cover the whole label: "main2" fails although it begins with "main". The star
// also matches nothing, so "qovra-battle-" is admitted, while "qovra-battle" lacks the hyphen and
// is refused.
TEST_F(AccessTableTest, WindowLabelsMatchWholeAndCaseSensitively) {
    // The caller and the command stay fixed on an admitted pair, so the label alone decides the
    // outcome. The path and query show that more than a bare origin is accepted.
    const auto caller = remote(platform_origin() + "/app/quran?standalone=1");
    for (const auto& c :
         {LabelCase{"main", true}, LabelCase{"qovra-battle-", true},
          LabelCase{"qovra-battle-7", true}, LabelCase{"private-", true},
          LabelCase{"private-tab-2", true}, LabelCase{"Main", false}, LabelCase{"main2", false},
          LabelCase{"qovra-battle", false}, LabelCase{"private", false},
          LabelCase{"qovra-game", false}, LabelCase{"", false}}) {
        EXPECT_EQ(decide("qovra_window_ctl", c.label, caller).has_value(), c.admitted) << c.label;
    }
}

// One caller address with the expected verdict. For refused callers grant is -1 and is never used
// as an index.
struct CallerCase {
    std::string address; // empty: the program's own page
    bool admitted;
    int grant; // index of the one grant that admits it
};

// Checks which grant lets a caller in, not just that one does, so a caller admitted through the
// wrong family is also noticed.
TEST_F(AccessTableTest, CallersAreAdmittedOnlyByTheirFamily) {
    // The refused addresses are near misses: http for https, an extra port, the domain without a
    // subdomain, the domain glued to another word without a dot, and the domain as the front part
    // of a longer host. The wildcard does span several labels, as a.b in front of the domain
    // shows.
    const std::vector<CallerCase> cases = {
        {"", true, 0},
        {platform_origin() + "/", true, 1},
        {platform_origin() + "/app/quran?standalone=1#top", true, 1},
        {std::string(build::sibling_origin) + "/play/x?y=1", true, 2},
        {"https://a.b." + domain() + "/deep/path?q=1#f", true, 3},
        {"https://cdn." + domain() + "/", true, 3},
        {"http://" + std::string(build::panel_host) + "/app/quran", false, -1},
        {platform_origin() + ":8443/app/quran", false, -1},
        {"https://" + domain() + "/", false, -1},
        {"https://evil" + domain() + "/", false, -1},
        {"https://" + domain() + ".evil.example/", false, -1},
        {"https://example.org/", false, -1},
    };
    for (const auto& c : cases) {
        // The local caller has no address to parse, so it is made directly.
        const auto caller = c.address.empty() ? framework::Caller::local() : remote(c.address);
        // Asks for the list of matching grants. Window and web view are both "main", which the
        // window patterns admit, leaving the caller as the only thing that varies.
        const auto grants =
            framework::check_command_access(*table_, "tts_speak", "main", "main", caller);
        ASSERT_EQ(grants.has_value(), c.admitted) << c.address;
        // A refused caller has no grants to inspect; the assertion above has already confirmed
        // that the refusal was expected.
        if (!grants) {
            continue;
        }
        // The platform origin is also a subdomain of the platform domain: grant 4 admits it too.
        const auto& first = grants->front().context;
        // The local page matches its own grant and none of the remote ones, hence exactly one
        // entry.
        if (c.grant == 0) {
            EXPECT_TRUE(first.is_local());
            EXPECT_EQ(grants->size(), 1u);
        } else {
            // The source list leaves out the local grant, so the index drops by one: grant 2, the
            // sibling origin, is remote_grant_sources()[1]. Only the first match is compared,
            // which for the platform origin must be its own grant and not the wildcard.
            EXPECT_EQ(std::get<framework::GrantContext::Remote>(first.value).source,
                      manifest::remote_grant_sources()[c.grant - 1])
                << c.address;
        }
    }
}

// A command, the window label it is called from and the exact refusal text, if it is to be
// refused.
struct DecisionCase {
    const char* key;
    const char* label;
    const char* error; // nullptr: admitted
};

// Varies command and window for one admitted origin. The error text has the same form for a
// granted command in the wrong window, a command that is not granted and a name that does not
// exist.
TEST_F(AccessTableTest, DecisionsOnThePlatformOrigin) {
    const auto caller = remote(platform_origin() + "/app/quran");
    for (const auto& c : {
             // The first two cases differ only in the label, and so do the two for
             // "plugin:event|listen": the key is granted, but "qovra-game" matches none of the
             // window patterns.
             DecisionCase{"qovra_window_ctl", "main", nullptr},
             DecisionCase{"qovra_window_ctl", "qovra-game",
                          "Command qovra_window_ctl not allowed by ACL"},
             DecisionCase{"plugin:event|listen", "main", nullptr},
             DecisionCase{"plugin:event|listen", "qovra-game",
                          "Command plugin:event|listen not allowed by ACL"},
             DecisionCase{"plugin:window|set_size", "main",
                          "Command plugin:window|set_size not allowed by ACL"},
             DecisionCase{"plugin:window|close", "main",
                          "Command plugin:window|close not allowed by ACL"},
             DecisionCase{"plugin:webview|clear_all_browsing_data", "main",
                          "Command plugin:webview|clear_all_browsing_data not allowed by ACL"},
             DecisionCase{"plugin:app|app_show", "main",
                          "Command plugin:app|app_show not allowed by ACL"},
             DecisionCase{"made_up_command", "main", "Command made_up_command not allowed by ACL"},
             DecisionCase{"yorv_devtools", "main", nullptr},
             DecisionCase{"plugin:tray|new", "main", nullptr},
         }) {
        const auto decision = decide(c.key, c.label, caller);
        if (c.error) {
            // Must stop here on an unexpected admission, because the next line reads the error,
            // which an admitted decision does not have.
            ASSERT_FALSE(decision) << c.key << " from " << c.label;
            EXPECT_EQ(decision.error(), c.error);
        } else {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on an admitted decision.
            EXPECT_TRUE(decision) << c.key << " from " << c.label << ": " << decision.error();
        }
    }
}

// An admission also says where the call goes. A key without the plugin: prefix becomes an AppRoute
// holding the whole key, while "plugin:tray|new" is split into the set "tray" and the command
// "new".
TEST_F(AccessTableTest, AdmittedCallsRouteToTheirHandlers) {
    const auto caller = remote(platform_origin() + "/app/quran");
    const auto bare = decide("yorv_devtools", "main", caller);
    ASSERT_TRUE(bare);
    // std::get throws if the route is of the other kind, so this checks the kind as well as the
    // name.
    EXPECT_EQ(std::get<framework::AppRoute>(bare->route).command, "yorv_devtools");
    // The label "private-1" is admitted by the pattern "private-*".
    const auto tray = decide("plugin:tray|new", "private-1", caller);
    ASSERT_TRUE(tray);
    EXPECT_EQ(std::get<framework::PluginRoute>(tray->route).set, "tray");
    EXPECT_EQ(std::get<framework::PluginRoute>(tray->route).command, "new");
}

// The remembered answer is the rule's own answer for the origin, the first time and every time
// after, however the origin is written.
TEST_F(AccessTableTest, RememberedDecisionsEqualTheRuleForEveryWayOfWritingAnOrigin) {
    const std::string host(build::panel_host);
    // Several entries spell the platform origin differently: the explicit port 443 and the
    // upper-case scheme are admitted, while a trailing dot on the host is not. The last entry uses
    // the program's own scheme, which is also passed to the cache below.
    const std::vector<std::pair<std::string, bool>> origins = {
        {platform_origin(), true},
        {"https://" + host + ":443", true},
        {"HTTPS://" + host, true},
        {"https://" + host + ".", false},
        {"https://sub." + domain(), true},
        {"https://xn--mgbaam2a." + domain(), true},
        {"https://" + host + ":8443", false},
        {"http://" + host, false},
        {"https://evil.test", false},
        {"null", false},
        {"qovra-app://localhost", true},
    };
    // One cache serves both rounds; a new one for each round would never be asked the same
    // question twice.
    framework::AccessDecisionCache cache;
    // The first round asks each question for the first time, the second repeats it, and both must
    // give the same answers.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [origin, admitted] : origins) {
            // One granted command and one that is not, so that both admissions and refusals are
            // asked for again.
            for (const char* key : {"qovra_window_ctl", "plugin:window|set_size"}) {
                const auto decided = cache.decide(*table_, key, "main", origin, "qovra-app");
                const auto caller = framework::caller_from_origin(origin, "qovra-app");
                // An origin that yields no caller has nothing the rule could be asked about, so
                // the expected answer is the ordinary refusal, with the same text the rule uses.
                const auto expected =
                    caller ? decide(key, "main", *caller)
                           : std::expected<framework::Admitted, std::string>(std::unexpected(
                                 "Command " + std::string(key) + " not allowed by ACL"));
                EXPECT_EQ(decided->admitted.has_value(), expected.has_value()) << origin << key;
                // An error exists only on a refusal, so the texts are compared only there.
                if (!expected) {
                    EXPECT_EQ(decided->admitted.error(), expected.error()) << origin << key;
                }
                // The handwritten verdict applies to the granted command; "plugin:window|set_size"
                // is refused for every origin. This check also keeps the cache and the rule from
                // agreeing on a wrong answer.
                if (std::string_view(key) == "qovra_window_ctl") {
                    EXPECT_EQ(decided->admitted.has_value(), admitted) << origin;
                }
            }
            // The same key and origin have just been decided for "main". A refusal here, even for
            // admitted origins, shows that an answer for one window label is not reused for
            // another.
            EXPECT_FALSE(
                cache.decide(*table_, "qovra_window_ctl", "qovra-game", origin, "qovra-app")
                    ->admitted)
                << origin;
        }
    }
}

} // namespace
