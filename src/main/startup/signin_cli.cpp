#include "main/startup/signin_cli.h"

#include "qovra/signin/directory.h"
#include "qovra/signin/store.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qovra::shell {

std::optional<SigninSwitch> find_signin_switch(std::span<const std::string> arguments) {
    auto present = [&](std::string_view wanted) {
        return std::ranges::any_of(arguments,
                                   [&](const std::string& argument) { return argument == wanted; });
    };
    if (present(signin_state_switch))
        return SigninSwitch::state;
    if (present(signout_switch))
        return SigninSwitch::signout;
    return std::nullopt;
}

namespace {

constexpr std::string_view line_prefix = "shared sign-in: ";

void write_line(std::FILE* stream, std::string_view text) {
    std::string line;
    line.append(line_prefix).append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

int report_state(const signin::SigninStore& store) {
    // An unreadable vault answers the same as an empty one: nothing a caller could act on.
    const auto loaded = signin::load_shared_record(store);
    write_line(stdout, loaded && loaded->has_value() ? "signed in" : "signed out");
    return 0;
}

int sign_out(const signin::SigninStore& store) {
    const auto removed = signin::sign_out_shared(store);
    if (!removed) {
        write_line(stderr, "sign-out failed (" + removed.error().text() + ")");
        return 2;
    }
    write_line(stdout, *removed ? "signed out (record removed)" : "signed out (no record)");
    return 0;
}

} // namespace

std::optional<int> run_signin_cli(std::span<const std::string> arguments) {
    const auto mode = find_signin_switch(arguments);
    if (!mode)
        return std::nullopt;
    // Both modes build the whole store, its client included, as every sign-in operation does.
    const signin::SigninStore store = signin::make_signin_store(signin::signin_dir());
    return *mode == SigninSwitch::state ? report_state(store) : sign_out(store);
}

} // namespace qovra::shell
