/*
 * Turns the environment variables that describe the sandbox into typed values for tests. Lookups
 * share one helper that treats an unset and an empty variable alike, so callers meet a single "not
 * given" case. Nothing is cached: each call reads the environment again.
 */
#include "harness/sandbox_env.h"

#include <cstdlib>
#include <sstream>

namespace qovra::test {
namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : fallback;
}

} // namespace

bool in_sandbox() {
    // The CA and the record directory must be named too, so the flag alone is not enough. A flag
    // such as "true" gives false.
    return env_or("QOVRA_TEST_SANDBOX", "") == "1" && !env_or("QOVRA_TEST_CA", "").empty() &&
           !env_or("QOVRA_TEST_RECORD_DIR", "").empty();
}

SandboxEnv sandbox_env() {
    SandboxEnv env;
    env.ca_cert = env_or("QOVRA_TEST_CA", "");
    env.cert = env_or("QOVRA_TEST_CERT", "");
    env.key = env_or("QOVRA_TEST_KEY", "");
    env.untrusted_cert = env_or("QOVRA_TEST_UNTRUSTED_CERT", "");
    env.untrusted_key = env_or("QOVRA_TEST_UNTRUSTED_KEY", "");
    env.standins = env_or("QOVRA_TEST_STANDINS", "");
    env.record_dir = env_or("QOVRA_TEST_RECORD_DIR", "");
    env.panel_host = env_or("QOVRA_TEST_PANEL_HOST", "");
    env.sibling_host = env_or("QOVRA_TEST_SIBLING_HOST", "");
    env.platform_domain = env_or("QOVRA_TEST_PLATFORM_DOMAIN", "");
    std::istringstream hosts(env_or("QOVRA_TEST_HOSTS", ""));
    // Splits on whitespace, so "a  b " gives two hosts and an unset variable leaves the list
    // empty.
    for (std::string host; hosts >> host;) {
        env.hosts.push_back(host);
    }
    return env;
}

std::string python_program() {
#ifdef QOVRA_TEST_PYTHON
    // The quoted name is the variable, the bare one the build's macro.
    return env_or("QOVRA_TEST_PYTHON", QOVRA_TEST_PYTHON);
#else
    return env_or("QOVRA_TEST_PYTHON", "/usr/bin/python3");
#endif
}

std::filesystem::path https_server_script() {
#ifdef QOVRA_TEST_HTTPS_SERVER
    return env_or("QOVRA_TEST_HTTPS_SERVER", QOVRA_TEST_HTTPS_SERVER);
#else
    return env_or("QOVRA_TEST_HTTPS_SERVER", "");
#endif
}

std::filesystem::path sandbox_script() {
#ifdef QOVRA_TEST_SANDBOX_SCRIPT
    return env_or("QOVRA_TEST_SANDBOX_SCRIPT", QOVRA_TEST_SANDBOX_SCRIPT);
#else
    return env_or("QOVRA_TEST_SANDBOX_SCRIPT", "");
#endif
}

} // namespace qovra::test
