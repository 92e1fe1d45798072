// The built program started in the sandbox on its panel address, with shared sign-in off and no
// locale, serving whatever page the caller put at the panel path.
#pragma once

#include "harness/harness.h"

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qovra::load_test {

// The path of the panel address, where the panel page is served.
std::string panel_path();

std::expected<test::ChildProcess, std::string>
start_program(const std::string& program,
              std::vector<std::pair<std::string, std::string>> env = {});

} // namespace qovra::load_test
