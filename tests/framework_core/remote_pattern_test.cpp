// The access rule over a table shaped like the program's: a local grant and three remote
// grants compiled from the build's host names, in windows `main`, `qovra-battle-*`, `private-*`.
#include "framework/core/remote_pattern.h"
#include "qovra/build_config.h"

#include <gtest/gtest.h>

namespace qovra::framework {
namespace {

// These strings serve both as pattern sources and as expected results, so the tests follow
// whatever host names the build sets.
const std::string platform_origin(build::platform_origin);
const std::string sibling_origin(build::sibling_origin);
const std::string subdomains = "https://*." + std::string(build::platform_domain);

// A label must match in full, and a trailing star may stand for nothing, so private- matches the
// last pattern and private does not.
std::vector<LabelPattern> window_labels() {
    return {LabelPattern("main"), LabelPattern("qovra-battle-*"), LabelPattern("private-*")};
}

CapabilityGrant grant(GrantContext context) {
    return {std::move(context), window_labels(), {}, std::nullopt};
}

// Compiles the source into a pattern first. If that fails, the message names the source, which
// helps because the hosts come from the build.
CapabilityGrant remote_grant(const std::string& source) {
    auto context = GrantContext::remote(source);
    EXPECT_TRUE(context.has_value()) << source << ": " << context.error();
    return grant(std::move(context.value()));
}

AccessTable program_like_table() {
    AccessTable table;
    table.own_manifest = true;
    for (const char* key :
         {"plugin:event|listen", "plugin:tray|new", "qovra_window_ctl", "yorv_devtools"})
        table.allowed[key] = {grant(GrantContext::local()), remote_grant(platform_origin),
                              remote_grant(sibling_origin), remote_grant(subdomains)};
    return table;
}

// The sources of the grants that admit `address`, or "refused".
std::string admitted_by(const AccessTable& table, std::string_view key, std::string_view window,
                        const std::string& address) {
    auto parsed = url::parse(address);
    if (!parsed)
        return "unparsable";
    auto decided = decide_command_access(table, key, window, Caller::remote(*parsed));
    if (!decided)
        return decided.error();
    std::string sources;
    for (const auto& g : decided->grants) {
        if (!sources.empty())
            sources += " + ";
        // std::get throws if the grant is not a remote one. A local grant that admitted a remote
        // caller would therefore fail the test and not go unnoticed.
        sources += std::get<GrantContext::Remote>(g.context.value).source;
    }
    return sources;
}

TEST(RemotePattern, OriginsAndSubdomains) {
    const std::string domain(build::platform_domain);
    const std::string host(build::panel_host);
    const std::string refused = "Command qovra_window_ctl not allowed by ACL";
    const std::string platform_and_subdomains = platform_origin + " + " + subdomains;
    struct Case {
        std::string address;
        std::string outcome;
    };
    // The sibling origin is matched by its own grant and by the subdomain grant, so both sources
    // appear. The subdomain pattern takes several labels, as in a.b, but needs the dot: the bare
    // domain and the domain with evil stuck in front are refused. Path, query and fragment make no
    // difference, while the scheme and a port other than the default do. A platform origin inside
    // the query of another host does not count either.
    for (const auto& c : std::vector<Case>{
             {platform_origin, platform_and_subdomains},
             {platform_origin + "/app/quran?standalone=1&sv=1#top", platform_and_subdomains},
             {"https://" + host + ":443/x", platform_and_subdomains}, // the default port, written
             {"HTTPS://" + host + "/", platform_and_subdomains},
             {sibling_origin + "/any/path", sibling_origin + " + " + subdomains},
             {"https://a.b." + domain + "/deep/path?q=1#f", subdomains},
             {"http://" + host + "/", refused},
             {"https://" + host + ":8443/", refused},
             {"https://" + domain + "/", refused},
             {"https://evil" + domain + "/", refused},
             {"https://" + host + ".evil.test/", refused},
             {"https://evil.test/?u=" + platform_origin, refused},
             {"wss://" + host + "/", refused},
         })
        EXPECT_EQ(admitted_by(program_like_table(), "qovra_window_ctl", "main", c.address),
                  c.outcome)
            << c.address;
}

TEST(RemotePattern, WindowLabels) {
    const std::string ok = platform_origin + " + " + subdomains;
    struct Case {
        const char* window;
        bool admitted;
    };
    // The address is the same in each row, so the label alone decides. Matching is case-sensitive,
    // and qovra-battle is refused because the hyphen before the star is a required character.
    for (const auto& c : std::initializer_list<Case>{{"main", true},
                                                     {"qovra-battle-", true},
                                                     {"qovra-battle-3", true},
                                                     {"private-", true},
                                                     {"private-1", true},
                                                     {"Main", false},
                                                     {"qovra-battle", false},
                                                     {"private", false},
                                                     {"qovra-game", false}})
        EXPECT_EQ(admitted_by(program_like_table(), "qovra_window_ctl", c.window, platform_origin),
                  c.admitted ? ok : "Command qovra_window_ctl not allowed by ACL")
            << c.window;
    // The label rule holds for a plugin key as well as for an application command.
    EXPECT_EQ(
        admitted_by(program_like_table(), "plugin:event|listen", "qovra-game", platform_origin),
        "Command plugin:event|listen not allowed by ACL");
}

TEST(RemotePattern, AdmittedKeysRouteOnwards) {
    AccessTable table = program_like_table();
    auto caller = Caller::remote(url::parse(platform_origin + "/app/quran").value());
    auto devtools = decide_command_access(table, "yorv_devtools", "main", caller);
    ASSERT_TRUE(devtools.has_value());
    // A plain key is routed to the application under its full name. A key of the form
    // plugin:tray|new goes to a plugin route whose set is the part between the colon and the bar.
    EXPECT_EQ(std::get<AppRoute>(devtools->route).command, "yorv_devtools");
    auto tray = decide_command_access(table, "plugin:tray|new", "main", caller);
    ASSERT_TRUE(tray.has_value());
    EXPECT_EQ(std::get<PluginRoute>(tray->route).set, "tray");
    // None of these keys has an entry in the table, so they are refused even though the window and
    // the address would pass for a listed key.
    for (const char* key : {"plugin:window|set_size", "plugin:window|close",
                            "plugin:webview|clear_all_browsing_data", "made_up"})
        EXPECT_EQ(admitted_by(table, key, "main", platform_origin),
                  "Command " + std::string(key) + " not allowed by ACL");
}

TEST(RemotePattern, LocalPagesOnlyThroughTheLocalGrant) {
    AccessTable table = program_like_table();
    auto local =
        check_command_access(table, "qovra_window_ctl", "private-", "private-", Caller::local());
    ASSERT_TRUE(local.has_value());
    // The key has four grants, and a local caller gets exactly one of them. The three remote
    // grants do not add to what a local page may do.
    ASSERT_EQ(local->size(), 1u);
    EXPECT_TRUE((*local)[0].context.is_local());
    // Being local does not lift the label rule: a window that matches none of the patterns is
    // refused here too.
    EXPECT_FALSE(check_command_access(table, "qovra_window_ctl", "qovra-game", "qovra-game",
                                      Caller::local()));
}

TEST(RemotePattern, WideningKeepsExplicitComponents) {
    // A source that names its own path, query or port keeps them.
    auto scoped = compile_remote_pattern("https://x.test/app/*");
    ASSERT_TRUE(scoped.has_value()) << scoped.error();
    // Only the path is fixed by this source, so the query and fragment of the address are still
    // free. The address below fails because its path lies outside /app/.
    EXPECT_TRUE((*scoped)->matches(url::parse("https://x.test/app/quran?a#b").value()));
    EXPECT_FALSE((*scoped)->matches(url::parse("https://x.test/other").value()));
    auto ported = compile_remote_pattern("https://x.test:8443");
    ASSERT_TRUE(ported.has_value()) << ported.error();
    EXPECT_TRUE((*ported)->matches(url::parse("https://x.test:8443/").value()));
    // A written port is not widened: without one the address means the default port for https,
    // which is not 8443.
    EXPECT_FALSE((*ported)->matches(url::parse("https://x.test/").value()));
    // A path of just a slash counts as no path of its own, so deeper paths and a query match as
    // well.
    auto root = compile_remote_pattern("https://x.test/");
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_TRUE((*root)->matches(url::parse("https://x.test/deep?q").value()));
    // An empty query or fragment written out is widened like an absent one.
    auto empty_parts = compile_remote_pattern("https://x.test/?#");
    ASSERT_TRUE(empty_parts.has_value()) << empty_parts.error();
    EXPECT_TRUE((*empty_parts)->matches(url::parse("https://x.test/a?q=1#frag").value()));
    // Widening does not reach the scheme, so the same host over http stays outside the pattern.
    EXPECT_FALSE((*empty_parts)->matches(url::parse("http://x.test/").value()));
}

TEST(RemotePattern, InvalidSourcesAreErrors) {
    // The three sources fail in different ways: no scheme, an unclosed group, and no text at all.
    // Each must come back as an error value and not as a pattern that matches too much.
    for (const char* source : {"no-scheme-here", "https://x.test/(", ""}) {
        auto compiled = compile_remote_pattern(source);
        EXPECT_FALSE(compiled.has_value()) << source;
        // The error text is read only when compiling failed, so a source that compiles by mistake
        // is reported once by the check above.
        if (!compiled) {
            EXPECT_TRUE(compiled.error().starts_with("invalid URL pattern `")) << compiled.error();
        }
    }
}

} // namespace
} // namespace qovra::framework
