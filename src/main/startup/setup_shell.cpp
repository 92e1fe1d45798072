#include "main/startup/setup_shell.h"

#include "main/script/init_script.h"
#include "main/startup/boot_language.h"
#include "main/startup/fatal_error.h"
#include "main/startup/web_prefix.h"
#include "main/startup/webview_hooks.h"
#include "main/startup/window_title.h"
#include "main/updater/update_slot_state.h"
#include "scripts/injected_script.h"
#include "signin/own_page_rule.h"
#include "signin/signin_switch.h"
#include "signin/signout_watch.h"
#include "signin/start_handoff.h"
#include "url/url.h"

#include <memory>
#include <optional>
#include <utility>

namespace qovra::shell {
namespace {

framework::PageAddress first_page_for(std::string_view first_address) {
    if (!passes_web_prefix(first_address))
        return framework::PageAddress::app("index.html");
    auto parsed = url::parse(first_address);
    if (!parsed)
        fatal_error("invalid start address", url::describe(parsed.error()));
    return framework::PageAddress::external(parsed->href());
}

// In the language of the title: Persian when the title is.
framework::OfflinePage offline_page_for(std::string_view title) {
    if (title == title_persian) {
        return {"fa", true, "اتصال برقرار نشد",
                "صفحهٔ قرآن باز نشد، چون سرور آن در دسترس نیست. اتصال اینترنت را بررسی کنید و "
                "دوباره تلاش کنید.",
                "تلاش دوباره"};
    }
    return {"en", false, "Cannot connect",
            "The Quran page could not be opened because its server cannot be reached. Check "
            "your internet connection and try again.",
            "Retry"};
}

// The host that may use camera, microphone and location: the start address's, as parsed.
std::optional<std::string> permission_host(std::string_view start_address) {
    auto parsed = url::parse(start_address);
    if (!parsed)
        return std::nullopt;
    return parsed->serialized_host();
}

} // namespace

framework::WindowConfig main_window_config(std::string_view title, std::string_view start_address,
                                           std::string_view first_address,
                                           std::string_view boot_lang) {
    framework::WindowConfig config;
    config.label = std::string(signin_shell::main_window_label);
    config.first_page = first_page_for(first_address);
    config.title = std::string(title);
    config.inner_size = main_window_size;
    config.min_size = main_window_min_size;
    config.maximized = true;
    config.visible = true;
    config.drag_drop_handler = false;
    config.initialization_scripts = {
        main_window_script(start_address, boot_lang, scripts::injected_script())};
    config.offline_page = offline_page_for(title);
    config.reload_keys = true;
    // The hand-off address carries a one-time ticket: what failed there is retried from the
    // start address, and the ticket never shows again.
    if (first_address != start_address && passes_web_prefix(start_address)) {
        if (auto start = url::parse(start_address))
            config.first_page_retry = start->href();
    }
    return config;
}

std::expected<void, std::string> setup_shell(framework::Application& app, StartContext context) {
    const std::string& start_address = *context.start_address;

    // No download file, total 0, received 0; a slot already registered stays.
    app.manage(ManagedUpdateSlot{});

    const std::string first_address = signin_shell::start_handoff(start_address);

    auto window = app.build_window(
        main_window_config(context.title, start_address, first_address, boot_language()));
    if (!window)
        return std::unexpected(std::move(window.error()));

    // Both run at once on this thread, so they are in place before the first page can ask.
    (void)window->with_webview([](WebKitWebView* view) { enable_media_capture(view); });
    if (passes_web_prefix(start_address)) {
        (void)window->with_webview([host = permission_host(start_address)](WebKitWebView* view) {
            connect_permission_policy(host, view);
        });
    }

    if (signin_shell::shared_signin_enabled())
        signin_shell::arm_signout_watch(*window, start_address);
    return {};
}

framework::SetupHook make_setup_hook(StartContext context) {
    // The hook runs once; the shared holder keeps SetupHook copyable as std::function needs.
    auto held = std::make_shared<StartContext>(std::move(context));
    return [held](framework::Application& app) {
        return setup_shell(app, std::move(*held));
    };
}

} // namespace qovra::shell
