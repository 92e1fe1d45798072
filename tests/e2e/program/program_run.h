// The built program started in the sandbox on its panel address, with shared sign-in off and no
// locale, serving whatever page the caller put at the panel path.
#pragma once

#include "harness/harness.h"

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qovra::e2e {

// The path of the panel address, where the panel page is served.
std::string panel_path();

// Shared sign-in off and no locale unless `env` says otherwise; `args` follow the program name.
std::expected<test::ChildProcess, std::string>
start_program(const std::string& program, std::vector<std::pair<std::string, std::string>> env = {},
              std::vector<std::string> args = {});

} // namespace qovra::e2e
