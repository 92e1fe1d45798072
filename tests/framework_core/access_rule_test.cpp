// The access rule over a table whose remote grants use a stand-in matcher (exact origin), so
// the rule itself is tested apart from URL patterns.
#include "framework/core/access.h"

#include <gtest/gtest.h>

namespace qovra::framework {
namespace {

class OriginMatcher final : public UrlMatcher {
public:
    explicit OriginMatcher(std::string origin) : origin_(std::move(origin)) {}
    bool matches(const url::Url& address) const override { return address.origin() == origin_; }

private:
    std::string origin_;
};

// Keeps the order of the list, which matters because tests pick patterns out of a grant by index.
std::vector<LabelPattern> labels(std::initializer_list<const char*> sources) {
    std::vector<LabelPattern> patterns;
    for (const char* source : sources)
        patterns.emplace_back(source);
    return patterns;
}

// Without webview patterns, only the window label can admit a caller through this grant.
CapabilityGrant local_grant(std::vector<LabelPattern> windows,
                            std::vector<LabelPattern> webviews = {}) {
    return {GrantContext::local(), std::move(windows), std::move(webviews), std::nullopt};
}

CapabilityGrant remote_grant(const std::string& origin, std::vector<LabelPattern> windows,
                             std::vector<LabelPattern> webviews = {}) {
    // The origin is passed twice: once inside the matcher, which decides, and once as the source
    // text, which lets a test tell which grant was returned.
    return {GrantContext::remote(std::make_shared<OriginMatcher>(origin), origin),
            std::move(windows), std::move(webviews), std::nullopt};
}

Caller remote(std::string_view address) {
    auto parsed = url::parse(address);
    // Records the address that failed to parse before value() throws and ends the test.
    EXPECT_TRUE(parsed.has_value()) << address;
    return Caller::remote(std::move(parsed.value()));
}

// No trailing slash, because the matcher compares these strings exactly with what origin()
// returns.
const std::string origin_a = "https://a.test";
const std::string origin_b = "https://b.test";

AccessTable sample_table() {
    AccessTable table;
    // With this flag set, a bare key that has no entry is refused. When it is false such a key is
    // routed to the application, as the made_up cases below show.
    table.own_manifest = true;
    // Window main is granted here to local callers and to both origins, so in tests using main the
    // caller alone selects the grant. The win-* labels are open to origin A only.
    table.allowed["cmd"] = {local_grant(labels({"main"})),
                            remote_grant(origin_a, labels({"main", "win-*"})),
                            remote_grant(origin_b, labels({"main"}))};
    table.allowed["plugin:event|listen"] = {remote_grant(origin_a, labels({"main"}))};
    table.allowed["plugin:tray|new"] = {remote_grant(origin_a, labels({"main"}))};
    table.allowed["by_webview"] = {remote_grant(origin_a, labels({"main"}), labels({"inner-*"}))};
    return table;
}

TEST(LabelPattern, WholeLabelGlob) {
    // A star stands for any run of characters, the empty one included; everything else is literal
    // and case-sensitive, and both ends are anchored. In a*b*c against a-b-b-c the stars can take
    // "-" and "-b-", while a-b-b-cd fails on the d left over. For *-end against x-end-end the star
    // must reach past the first -end, so a matcher that settles for the first hit would wrongly
    // refuse.
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"main", "main", true},
             {"main", "Main", false},
             {"main", "main2", false},
             {"main", "xmain", false},
             {"main", "", false},
             {"qovra-battle-*", "qovra-battle-", true},
             {"qovra-battle-*", "qovra-battle-42", true},
             {"qovra-battle-*", "qovra-battle", false},
             {"qovra-battle-*", "Qovra-battle-1", false},
             {"qovra-battle-*", "x-qovra-battle-1", false},
             {"private-*", "private-", true},
             {"private-*", "private-window-2", true},
             {"private-*", "private", false},
             {"private-*", "qovra-game", false},
             {"*", "", true},
             {"*", "anything at all", true},
             {"", "", true},
             {"", "a", false},
             {"a*b*c", "abc", true},
             {"a*b*c", "a-b-b-c", true},
             {"a*b*c", "a-b-b-cd", false},
             {"*-end", "end", false},
             {"*-end", "x-end-end", true},
             {"**", "x", true},
             {"a?c", "abc", false}, // `?` is a literal
             {"a?c", "a?c", true},
         }) {
        LabelPattern pattern(c.pattern);
        EXPECT_EQ(pattern.matches(c.label), c.matches) << c.pattern << " vs " << c.label;
        EXPECT_EQ(pattern.source(), c.pattern);
    }
}

TEST(AccessRule, ContextsMatchOnlyTheirKindOfCaller) {
    AccessTable table = sample_table();
    auto local = check_command_access(table, "cmd", "main", "main", Caller::local());
    ASSERT_TRUE(local.has_value());
    // All three grants of this key cover window main, so a single result shows that the two remote
    // ones were dropped for their context.
    ASSERT_EQ(local->size(), 1u);
    EXPECT_TRUE((*local)[0].context.is_local());

    auto from_a =
        check_command_access(table, "cmd", "main", "main", remote("https://a.test/x?y#z"));
    ASSERT_TRUE(from_a.has_value());
    ASSERT_EQ(from_a->size(), 1u);
    // std::get throws if the context is not a remote one, so this line checks the kind as well as
    // the origin.
    EXPECT_EQ(std::get<GrantContext::Remote>((*from_a)[0].context.value).source, origin_a);

    EXPECT_FALSE(check_command_access(table, "cmd", "main", "main", remote("https://c.test/")));
    // Local grants in a table with no remote grant refuse every remote caller.
    AccessTable only_local;
    // The star admits any label, so the refusal below can only come from the caller being remote.
    only_local.allowed["cmd"] = {local_grant(labels({"*"}))};
    EXPECT_FALSE(check_command_access(only_local, "cmd", "main", "main", remote(origin_a)));
}

// For win-1 on origin A the first grant matches by win-*, the second has the right label but the
// wrong origin, the third the right origin but the wrong label, and the fourth matches by its
// star. The first and last remain, in that order.
TEST(AccessRule, KeepsEveryMatchingGrantInTableOrder) {
    AccessTable table;
    table.allowed["cmd"] = {
        remote_grant(origin_a, labels({"win-*"})), remote_grant(origin_b, labels({"win-1"})),
        remote_grant(origin_a, labels({"other"})), remote_grant(origin_a, labels({"*"}))};
    auto found = check_command_access(table, "cmd", "win-1", "win-1", remote("https://a.test/"));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].window_patterns[0].source(), "win-*");
    EXPECT_EQ((*found)[1].window_patterns[0].source(), "*");
}

TEST(AccessRule, WebviewPatternOrWindowPatternAdmits) {
    AccessTable table = sample_table();
    auto caller = remote("https://a.test/");
    // The window label comes before the webview label in the arguments. Here only the webview
    // matches, by inner-*; in the next call only the window does, and in the third neither.
    EXPECT_TRUE(check_command_access(table, "by_webview", "elsewhere", "inner-1", caller));
    EXPECT_TRUE(check_command_access(table, "by_webview", "main", "unrelated", caller));
    EXPECT_FALSE(check_command_access(table, "by_webview", "elsewhere", "unrelated", caller));
    // The window label is judged by window patterns only.
    EXPECT_FALSE(check_command_access(table, "cmd", "other", "main", caller));
}

TEST(AccessRule, ADeniedGrantForTheCallerRefusesEvenWhenAllowed) {
    AccessTable table = sample_table();
    // Denials are weighed before grants: origin B is refused although the allowed list grants it
    // this key in window main. Origin A and local callers do not match the denial's context and
    // keep their access.
    table.denied["cmd"] = {remote_grant(origin_b, labels({"nowhere"}))};
    // The denial does not look at labels: a matching context is enough.
    EXPECT_FALSE(check_command_access(table, "cmd", "main", "main", remote("https://b.test/")));
    EXPECT_TRUE(check_command_access(table, "cmd", "main", "main", remote("https://a.test/")));
    EXPECT_TRUE(check_command_access(table, "cmd", "main", "main", Caller::local()));
}

// Keys are looked up as they are, with no trimming, case folding or prefix match. A local caller
// in main is granted cmd itself, so its near spellings are refused for the spelling alone.
TEST(AccessRule, KeysAreExact) {
    AccessTable table = sample_table();
    for (const char* key :
         {"CMD", "cmd ", " cmd", "cm", "plugin:event|Listen", "plugin:event|listen "})
        EXPECT_FALSE(check_command_access(table, key, "main", "main", Caller::local())) << key;
}

struct Decision {
    const char* name;
    bool own_manifest;
    const char* key;
    const char* window;
    const char* caller; // nullptr: local
    // Either the rejection text, or the route: "app:<command>" / "plugin:<set>/<command>".
    const char* outcome;
};

class AccessDecision : public ::testing::TestWithParam<Decision> {};

// Turns either result into one string, so a table row can state a refusal or a route in the same
// field. A route is an AppRoute or a PluginRoute, and std::get would throw on anything else.
std::string describe(const std::expected<Admitted, std::string>& decided) {
    if (!decided)
        return decided.error();
    if (const auto* app = std::get_if<AppRoute>(&decided->route))
        return "app:" + app->command;
    const auto& plugin = std::get<PluginRoute>(decided->route);
    return "plugin:" + plugin.set + "/" + plugin.command;
}

TEST_P(AccessDecision, RejectsOrRoutes) {
    const auto& d = GetParam();
    AccessTable table = sample_table();
    // Replaces the sample's setting, since the outcome for a key without grants depends on it.
    table.own_manifest = d.own_manifest;
    Caller caller = d.caller ? remote(d.caller) : Caller::local();
    EXPECT_EQ(describe(decide_command_access(table, d.key, d.window, caller)), d.outcome);
}

// A key without a grant passes in two cases: a bare key when there is no own manifest, and exactly
// plugin:channel|fetch, which is admitted even for a window no grant mentions. Other plugin keys
// need a grant whatever the manifest flag says. The names become part of the test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessDecision,
    ::testing::Values(
        Decision{"granted_bare_key", true, "cmd", "main", "https://a.test/p", "app:cmd"},
        Decision{"granted_plugin_key", true, "plugin:event|listen", "main", "https://a.test/",
                 "plugin:event/listen"},
        Decision{"granted_key_of_a_missing_set", true, "plugin:tray|new", "main", "https://a.test/",
                 "plugin:tray/new"},
        Decision{"wrong_window", true, "cmd", "qovra-game", "https://a.test/",
                 "Command cmd not allowed by ACL"},
        Decision{"wrong_origin_plugin", true, "plugin:event|listen", "main", "https://b.test/",
                 "Command plugin:event|listen not allowed by ACL"},
        Decision{"key_in_no_table", true, "made_up", "main", nullptr,
                 "Command made_up not allowed by ACL"},
        Decision{"refused_plugin_key", true, "plugin:window|set_size", "main", "https://a.test/",
                 "Command plugin:window|set_size not allowed by ACL"},
        Decision{"bare_key_without_own_manifest", false, "made_up", "main", nullptr, "app:made_up"},
        Decision{"plugin_key_without_own_manifest", false, "plugin:window|close", "main", nullptr,
                 "Command plugin:window|close not allowed by ACL"},
        Decision{"channel_fetch_is_exempt", true, "plugin:channel|fetch", "anything", nullptr,
                 "plugin:channel/fetch"},
        Decision{"channel_fetch_lookalike", true, "plugin:channel|fetch2", "main", nullptr,
                 "Command plugin:channel|fetch2 not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests are registered under Table/AccessDecision, so this plain test can use
// the same suite name without a clash.
TEST(AccessDecision, AdmittedCallCarriesItsGrants) {
    AccessTable table = sample_table();
    auto decided = decide_command_access(table, "cmd", "win-3", remote("https://a.test/"));
    ASSERT_TRUE(decided.has_value());
    ASSERT_EQ(decided->grants.size(), 1u);
    // The grant is carried whole: win-3 was admitted by the second pattern, and main is still
    // there at index 0.
    EXPECT_EQ(decided->grants[0].window_patterns[1].source(), "win-*");
}

// The plugin: prefix is case-sensitive, and what follows is split at the first bar only, so
// plugin:a|b|c gives set a and command b|c. A key without a bar still counts as a plugin key, with
// an empty command.
TEST(Routing, KeysSplitIntoSetAndCommand) {
    struct Case {
        const char* key;
        const char* outcome;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"qovra_window_ctl", "app:qovra_window_ctl"},
             {"plugin:event|listen", "plugin:event/listen"},
             {"plugin:a|b|c", "plugin:a/b|c"},
             {"plugin:solo", "plugin:solo/"},
             {"plugin:|x", "plugin:/x"},
             {"Plugin:event|listen", "app:Plugin:event|listen"},
         })
        EXPECT_EQ(describe(Admitted{route_for_key(c.key), {}}), c.outcome) << c.key;
}

// The refusal quotes the whole key, while the text for a missing plugin names just the set.
TEST(DispatchTexts, Wording) {
    EXPECT_EQ(not_allowed_by_acl_text("plugin:window|set_size"),
              "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(command_not_found_text("yorv_devtools"), "Command yorv_devtools not found");
    EXPECT_EQ(plugin_not_found_text("tray"), "plugin tray not found");
}

} // namespace
} // namespace qovra::framework
