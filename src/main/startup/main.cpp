// Process entry: the sign-in modes, the environment the web view needs, the start address and
// title, the application context on its own thread, then the framework's event loop.
#include "framework/application.h"
#include "framework/command_sets/builtin_sets.h"
#include "main/commands/dispatch_command.h"
#include "main/startup/fatal_error.h"
#include "main/startup/program_name.h"
#include "main/startup/setup_shell.h"
#include "main/startup/signin_cli.h"
#include "main/startup/stack_thread.h"
#include "main/startup/start_address.h"
#include "manifest/app_context.h"

#include <cstdlib>
#include <glib.h>
#include <string>
#include <vector>

namespace {

constexpr std::string_view run_failed = "error while running qovra desktop shell";

} // namespace

int main(int argc, char** argv) {
    using namespace qovra;

    const std::vector<std::string> arguments(argv, argv + argc);

    if (const auto exit_code = shell::run_signin_cli(arguments))
        return *exit_code;

    // GTK takes the window class, and WebKit the data and cache folders, from this name; left to
    // argv[0], a symlink or a renamed copy would lose the dock icon and every stored page.
    g_set_prgname(std::string(shell::program_name).c_str());

    // Still single-threaded: the web view and the processes it starts read these.
    shell::apply_webkit_environment_defaults();

    shell::StartContext start = shell::make_start_context(arguments);

    framework::ApplicationBuilder builder;
    builder.invoke_handler(shell::dispatch_command_once);
    builder.setup(shell::make_setup_hook(std::move(start)));
    framework::register_builtin_command_sets(builder);

    // The program's first thread; joined before the framework starts any of its own.
    auto context = shell::run_on_stack<std::expected<framework::Context, std::string>>(
        shell::context_thread_stack,
        [] { return manifest::build_app_context(manifest::own_asset_table()); });
    if (!context)
        shell::fatal_error("unable to create thread with 8MiB stack", context.error());
    if (!*context)
        shell::fatal_error(run_failed, context->error());

    auto app = builder.build(std::move(**context));
    if (!app)
        shell::fatal_error(run_failed, app.error());
    auto exit_code = app->run();
    if (!exit_code)
        shell::fatal_error(run_failed, exit_code.error());
    return *exit_code;
}
