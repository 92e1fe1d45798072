/*
 * Ties a page's stored state to the life of its GTK window and reads arguments that several
 * command sets need. watch_window connects a handler to the window's destroy signal, and that
 * handler clears what the shared state holds under the window's label. The argument readers return
 * errors as text and leave answering the call to their callers.
 */
#include "framework/command_sets/set_support.h"

#include "framework/app_shared.h"
#include "framework/command_sets/menu.h"

#include <gtk/gtk.h>

namespace qovra::framework::sets {
namespace {

struct WatchData {
    // Weak, so that a connected signal handler does not keep the shared state alive; if the state
    // is gone first, the handler does nothing.
    std::weak_ptr<SetsState> state;
    std::string label;
};

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* watch = static_cast<WatchData*>(data);
    if (auto state = watch->state.lock()) {
        // Forgetting the label lets a later window with the same label be watched again.
        state->watched_windows.erase(watch->label);
        state->window_menus.erase(watch->label);
        state->resources.close_all(watch->label);
        state->app_listeners.remove_window(watch->label);
    }
}

} // namespace

std::expected<Window, std::string> target_window(const Call& call) {
    auto label = call.args().optional_string("label");
    if (!label)
        return std::unexpected(label.error());
    if (!*label)
        return call.window();
    auto window = call.app().window(**label);
    if (!window)
        return std::unexpected(std::string(window_not_found_text));
    return *window;
}

void watch_window(const std::shared_ptr<SetsState>& state, const Window& window) {
    // Without the label check, a second call for the same window would connect a second handler.
    if (window.state()->window == nullptr || state->watched_windows.contains(window.label()))
        return;
    state->watched_windows.insert(window.label());
    // Owned by the signal connection: the notify function below deletes it when GLib drops the
    // closure, so the handler must not.
    auto* data = new WatchData{state, window.label()};
    g_signal_connect_data(
        window.state()->window, "destroy", G_CALLBACK(on_window_destroyed), data,
        [](gpointer data, GClosure*) { delete static_cast<WatchData*>(data); }, GConnectFlags(0));
}

} // namespace qovra::framework::sets

namespace qovra::framework::sets {

std::expected<std::vector<std::uint8_t>, std::string> byte_list(const Call& call,
                                                                std::string_view key) {
    auto found = call.args().value(key);
    if (!found)
        return std::unexpected(found.error());
    const nlohmann::json& value = **found;
    if (!value.is_array())
        return std::unexpected(
            call.args().invalid_args(key, invalid_type_reason(value, "a sequence of u8")));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_number_integer())
            return std::unexpected(
                call.args().invalid_args(key, invalid_type_reason(element, "u8")));
        // The JSON parser stores non-negative integers as unsigned, so -1 fails the first test and
        // 256 the second; both get the range text. A value such as 1.5 was already refused above
        // as the wrong type. One bad element fails the whole list.
        bool fits = element.is_number_unsigned() && element.get<std::uint64_t>() <= 255;
        if (!fits)
            return std::unexpected(call.args().invalid_args(
                key, "invalid value: integer `" + element.dump() + "`, expected u8"));
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    }
    return bytes;
}

} // namespace qovra::framework::sets
