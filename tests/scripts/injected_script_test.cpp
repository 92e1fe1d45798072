#include "qovra/build_config.h"
#include "scripts/injected_script.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InjectedScript, IsTheComposedScriptByteForByte) {
    const std::string composed = read_file(QOVRA_INJECTED_SCRIPT_JS);
    ASSERT_FALSE(composed.empty());
    EXPECT_EQ(qovra::scripts::injected_script(), composed);
}

TEST(InjectedScript, IsTheBridgeThenTheGuardWithTheDomainFilledIn) {
    const std::string bridge = read_file(QOVRA_SCRIPT_SOURCE_DIR "/desktop-bridge.js");
    const std::string guard = read_file(QOVRA_SCRIPT_SOURCE_DIR "/launcher-guard.js");
    std::string expected = bridge + guard;
    const std::string placeholder = "@QOVRA_PLATFORM_DOMAIN@";
    const auto at = expected.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, placeholder.size(), qovra::build::platform_domain);

    const std::string_view script = qovra::scripts::injected_script();
    EXPECT_EQ(script, expected);
    EXPECT_EQ(script.find("@QOVRA_"), std::string_view::npos);
    EXPECT_NE(script.find("var PLATFORM_DOMAIN = \"" + std::string(qovra::build::platform_domain) +
                          "\";"),
              std::string_view::npos);
}

} // namespace
