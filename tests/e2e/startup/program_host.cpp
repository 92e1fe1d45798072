/*
 * Builds the application in the calling thread from the program's own asset table, context and
 * command dispatcher, runs it, and hands back what its pages reported. A second thread waits for
 * the reports or the timeout and then asks the application to exit, while run() holds the calling
 * thread. A failure to build the context or the application returns early with its error text,
 * before that thread is started. The server in the options must be set, as both threads use it.
 */
#include "program_host.h"

#include "framework/command_sets/builtin_sets.h"
#include "main/commands/dispatch_command.h"
#include "manifest/app_context.h"
#include "qovra/build_config.h"

#include <atomic>
#include <thread>

namespace qovra::startup_test {

framework::WindowConfig probe_window(std::string label, framework::PageAddress first_page,
                                     std::string script) {
    framework::WindowConfig config;
    config.label = std::move(label);
    config.first_page = std::move(first_page);
    config.title = config.label;
    config.inner_size = {320, 240};
    if (!script.empty())
        config.initialization_scripts = {std::move(script)};
    return config;
}

std::string report_address() {
    return std::string(build::platform_origin) + "/__report";
}

ProgramHostResult run_program_host(ProgramHostOptions options) {
    ProgramHostResult result;
    auto assets = manifest::own_asset_table();
    // An extra asset under a path the program already has replaces the program's own.
    for (auto& [path, asset] : options.extra_assets)
        assets[path] = std::move(asset);
    auto context = manifest::build_app_context(std::move(assets));
    if (!context) {
        result.error = context.error();
        return result;
    }
    framework::ApplicationBuilder builder;
    builder.invoke_handler(shell::dispatch_command_once);
    builder.setup(options.setup);
    framework::register_builtin_command_sets(builder);
    auto app = builder.build(std::move(*context));
    if (!app) {
        result.error = app.error();
        return result;
    }
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        result.timed_out = !options.server->wait_for_reports(options.reports, options.timeout);
        // Let the last replies settle before the windows go.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished)
            app->exit(0);
    });
    auto code = app->run();
    finished = true;
    // The join must come before the result is returned, because the watcher writes timed_out into
    // it.
    watcher.join();
    if (!code)
        result.error = code.error();
    for (const auto& text : options.server->reports()) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        result.reports.push_back(parsed.is_discarded() ? nlohmann::json(text) : parsed);
    }
    return result;
}

} // namespace qovra::startup_test
