#include "own_page_rule.h"
#include "qovra/build_config.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::shell {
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

const std::string host(build::panel_host);
const std::string domain(build::platform_domain);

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

} // namespace
} // namespace qovra::shell
