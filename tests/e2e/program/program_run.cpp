/*
 * Derives the panel's path from the built-in address and spawns the program with captured output
 * and a controlled environment.
 */
#include "program_run.h"

#include "qovra/build_config.h"

namespace qovra::e2e {

std::string panel_path() {
    const std::string panel(build::panel_address);
    const auto path = panel.find('/', std::string("https://").size());
    const auto query = panel.find('?');
    return panel.substr(path, query - path);
}

std::expected<test::ChildProcess, std::string>
start_program(const std::string& program, std::vector<std::pair<std::string, std::string>> env,
              std::vector<std::string> args) {
    auto options = test::ChildProcess::Options().capture_output();
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        options.unset(name);
    options.set_env("QOVRA_SHARED_SIGNIN", "0");
    // Applied after the defaults, so a caller can bring back LANG or turn shared sign-in on.
    for (auto& [name, value] : env)
        options.set_env(name, value);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::ChildProcess::spawn(std::move(argv), options);
}

} // namespace qovra::e2e
