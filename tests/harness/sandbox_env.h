// What the sandbox (tests/harness/sandbox) tells a test about the world it has built.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qovra::test {

// True inside the sandbox. Tests that need it skip outside:
//   if (!qovra::test::in_sandbox()) GTEST_SKIP() << qovra::test::not_in_sandbox_message;
bool in_sandbox();
inline constexpr const char* not_in_sandbox_message =
    "needs the test sandbox (run it through CTest, or tests/harness/sandbox -- BINARY)";

struct SandboxEnv {
    std::filesystem::path ca_cert;        // QOVRA_TEST_CA: the run's CA, in the system bundle
    std::filesystem::path cert;           // QOVRA_TEST_CERT: leaf for all host names, trusted
    std::filesystem::path key;            // QOVRA_TEST_KEY
    std::filesystem::path untrusted_cert; // QOVRA_TEST_UNTRUSTED_CERT: same names, unknown CA
    std::filesystem::path untrusted_key;  // QOVRA_TEST_UNTRUSTED_KEY
    std::filesystem::path standins;       // QOVRA_TEST_STANDINS: front of PATH
    std::filesystem::path record_dir;     // QOVRA_TEST_RECORD_DIR: the stand-ins' logs
    std::string panel_host;               // QOVRA_TEST_PANEL_HOST
    std::string sibling_host;             // QOVRA_TEST_SIBLING_HOST
    std::string platform_domain;          // QOVRA_TEST_PLATFORM_DOMAIN
    std::vector<std::string> hosts;       // every name that resolves to 127.0.0.1
};

// Read from the environment; fields are empty outside the sandbox.
SandboxEnv sandbox_env();

// The Python that runs the harness's scripts, the HTTPS server script and the sandbox script
// (environment first, then what the build compiled in).
std::string python_program();
std::filesystem::path https_server_script();
std::filesystem::path sandbox_script();

} // namespace qovra::test
