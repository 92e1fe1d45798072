#include "main/commands/window_commands.h"

#include "framework/call_support.h"
#include "main/commands/further_window.h"
#include "main/commands/window_size.h"
#include "main/script/init_script.h"
#include "qovra/build_config.h"
#include "scripts/injected_script.h"
#include "url/url.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace qovra::shell {
namespace {

using framework::answer;
using framework::Call;
using framework::read_argument;
using framework::Task;
using nlohmann::json;

using Outcome = std::expected<void, std::string>;

framework::LogicalSize to_framework(LogicalSize size) {
    return {size.width, size.height};
}

// Leaves full screen and maximized state before the new size, so the size is what sticks.
Outcome resize(framework::Window& window, std::optional<double> width,
               std::optional<double> height) {
    const LogicalSize size = window_ctl_size(width, height);
    (void)window.set_fullscreen(false);
    (void)window.unmaximize();
    if (auto sized = window.set_inner_size(to_framework(size)); !sized)
        return sized;
    (void)window.center();
    return {};
}

Outcome window_ctl(framework::Window& window, std::string_view op, std::optional<double> width,
                   std::optional<double> height) {
    if (op == "size")
        return resize(window, width, height);
    if (op == "close")
        return window.close();
    if (op == "front") {
        // A hidden window that cannot be shown may still take focus.
        (void)window.show();
        return window.set_focus();
    }
    if (op == "framed")
        return window.set_decorations(true);
    if (op == "frameless")
        return window.set_decorations(false);
    if (op == "maximize")
        return window.maximize();
    if (op == "fullscreen")
        return window.set_fullscreen(true);
    return std::unexpected(std::string(window_ctl_unknown_op));
}

Task<void> qovra_window_ctl(Call call) {
    std::string op;
    std::optional<double> width;
    std::optional<double> height;
    framework::Window window = call.window();
    if (!read_argument(call, call.args().string("op"), op) ||
        !read_argument(call, call.args().optional_number("width"), width) ||
        !read_argument(call, call.args().optional_number("height"), height) ||
        !read_argument(call, call.calling_window(), window))
        co_return;
    answer(call, window_ctl(window, op, width, height));
}

// The panel address as the parser writes it back: what further windows' guard returns to.
std::string panel_address_written_back() {
    auto panel = url::parse(build::panel_address);
    return panel ? panel->href() : std::string(build::panel_address);
}

framework::WindowConfig further_window_config(std::string label, std::string address,
                                              std::optional<std::string> title,
                                              std::optional<double> width,
                                              std::optional<double> height) {
    framework::WindowConfig config;
    config.label = std::move(label);
    config.first_page = framework::PageAddress::external(std::move(address));
    config.title = default_window_title(title);
    config.inner_size = to_framework(further_window_size(width, height));
    config.maximized = false;
    config.initialization_scripts = {
        further_window_script(panel_address_written_back(), scripts::injected_script())};
    return config;
}

Outcome open_window(const framework::Application& app, std::string_view url,
                    std::optional<double> width, std::optional<double> height,
                    std::optional<std::string> label, std::optional<std::string> title) {
    auto address = check_further_window_address(url, FurtherWindowCommand::open_window);
    if (!address)
        return std::unexpected(std::move(address.error()));
    std::optional<std::string_view> label_view;
    if (label)
        label_view = *label;
    std::string chosen = further_window_label(label_view);

    // An open window of that label is only brought back: its page and size stay.
    if (auto existing = app.window(chosen); existing && !existing->is_closed()) {
        (void)existing->show();
        return existing->set_focus();
    }
    auto built = app.build_window(further_window_config(std::move(chosen), std::move(*address),
                                                        std::move(title), width, height));
    if (!built)
        return std::unexpected(std::move(built.error()));
    return built->set_focus();
}

Task<void> qovra_open_window(Call call) {
    std::string url;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> label;
    std::optional<std::string> title;
    if (!read_argument(call, call.args().string("url"), url) ||
        !read_argument(call, call.args().optional_number("width"), width) ||
        !read_argument(call, call.args().optional_number("height"), height) ||
        !read_argument(call, call.args().optional_string("label"), label) ||
        !read_argument(call, call.args().optional_string("title"), title))
        co_return;
    answer(call, open_window(call.app(), url, width, height, std::move(label), std::move(title)));
}

} // namespace

void dispatch_window_ctl(Call&& call) {
    framework::start_task(std::move(call), qovra_window_ctl);
}

void dispatch_open_window(Call&& call) {
    framework::start_task(std::move(call), qovra_open_window);
}

} // namespace qovra::shell
