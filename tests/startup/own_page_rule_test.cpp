/*
 * Checks the two predicates that tell whether a window, and then a calling document, belong to the
 * panel. Addresses and origins are joined from the build constants, so the tables follow the
 * configured host. The address table starts from accepted cases and spoils the scheme, the host or
 * the label. The caller table feeds each origin to three calls: one with the right label and panel
 * address, and two with either of these spoiled, so a true result needs label, address and origin
 * together.
 */
#include "qovra/build_config.h"
#include "signin/own_page_rule.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::signin_shell {
namespace {

struct OwnPageCase {
    std::string label;
    std::string address;
    bool own;
};

class OwnPage : public ::testing::TestWithParam<OwnPageCase> {};

TEST_P(OwnPage, DecidedByLabelSchemeAndHost) {
    EXPECT_EQ(is_own_panel_address(GetParam().label, GetParam().address), GetParam().own)
        << GetParam().label << " " << GetParam().address;
}

// Held as std::string so that the tables below can join them to literals with +.
const std::string host(build::panel_host);
const std::string domain(build::platform_domain);

// Path, query, fragment, port and the letter case of the scheme do not count, but the host must
// match whole: a subdomain and the bare platform domain both fail. The label is compared exactly,
// so "Main" and "main " fail even with the panel address. Text that is no address gives false like
// any other refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnPage,
    ::testing::Values(OwnPageCase{"main", std::string(build::panel_address), true},
                      OwnPageCase{"main", "https://" + host + "/other/path?q=1#f", true},
                      OwnPageCase{"main", "https://" + host + ":8443/", true},
                      OwnPageCase{"main", "HTTPS://" + host + "/", true},
                      OwnPageCase{"main", "http://" + host + "/app/quran", false},
                      OwnPageCase{"main", "wss://" + host + "/", false},
                      OwnPageCase{"main", "https://sub." + host + "/", false},
                      OwnPageCase{"main", "https://" + domain + "/", false},
                      OwnPageCase{"main", std::string(build::sibling_origin) + "/", false},
                      OwnPageCase{"main", "qovra-app://localhost/index.html", false},
                      OwnPageCase{"main", "about:blank", false}, OwnPageCase{"main", "", false},
                      OwnPageCase{"main", "not a url", false},
                      OwnPageCase{"Main", std::string(build::panel_address), false},
                      OwnPageCase{"main ", std::string(build::panel_address), false},
                      OwnPageCase{"private-x", std::string(build::panel_address), false},
                      OwnPageCase{"qovra-game", std::string(build::panel_address), false}));

// The calling document's own origin decides too: the window showing the panel is not enough
// when the call comes from a frame of another origin inside it.
struct CallerCase {
    std::string origin;
    bool own;
};

class OwnPageCaller : public ::testing::TestWithParam<CallerCase> {};

TEST_P(OwnPageCaller, NeedsTheCallingDocumentOnThePanelHost) {
    const std::string panel(build::panel_address);
    EXPECT_EQ(is_own_panel_caller("main", panel, GetParam().origin), GetParam().own)
        << GetParam().origin;
    // Even the origins accepted above must fail under another label, or with a window address on
    // another host.
    EXPECT_FALSE(is_own_panel_caller("qovra-game", panel, GetParam().origin));
    EXPECT_FALSE(is_own_panel_caller("main", "https://sub." + domain + "/", GetParam().origin));
}

// Port 8443 is accepted although the origin then differs from the panel's own, since only scheme
// and host are compared. "null" is how browsers write an opaque origin, such as that of a
// sandboxed frame.
INSTANTIATE_TEST_SUITE_P(Cases, OwnPageCaller,
                         ::testing::Values(CallerCase{"https://" + host, true},
                                           CallerCase{"https://" + host + ":8443", true},
                                           CallerCase{"https://sub." + domain, false},
                                           CallerCase{"https://" + domain, false},
                                           CallerCase{std::string(build::sibling_origin), false},
                                           CallerCase{"http://" + host, false},
                                           CallerCase{"https://evil.test", false},
                                           CallerCase{"null", false}, CallerCase{"", false},
                                           CallerCase{"qovra-app://localhost", false}));

} // namespace
} // namespace qovra::signin_shell
