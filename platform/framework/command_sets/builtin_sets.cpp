/*
 * Creates one state object and passes the same shared pointer to seven command sets, which are
 * then registered on the builder in a single chain, so a change to that state reaches them all.
 */
#include "framework/command_sets/builtin_sets.h"

#include "framework/command_sets/set_factories.h"

namespace qovra::framework {

void register_builtin_command_sets(ApplicationBuilder& builder) {
    auto state = std::make_shared<sets::SetsState>();
    builder.command_set(sets::path_command_set(state))
        .command_set(sets::window_command_set(state))
        .command_set(sets::webview_command_set(state))
        .command_set(sets::app_command_set(state))
        .command_set(sets::resources_command_set(state))
        .command_set(sets::image_command_set(state))
        .command_set(sets::menu_command_set(state));
}

} // namespace qovra::framework
