/*
 * Serves the pages' event commands and carries events to their web views. A listener is kept in
 * two tables: `app.events` has its id, event name and owner, while `app.listener_handlers` has the
 * page's handler number under the same window label and id. Delivery checks the name and payload,
 * copies the matching listeners, then looks up window and handler for each one. The message itself
 * goes out on the window's GUI thread, and a listener whose window or handler is gone is skipped.
 */
#include "framework/event_delivery.h"

#include "framework/app_shared.h"
#include "framework/bridge_protocol.h"
#include "framework/call.h"

#include <webkit2/webkit2.h>

namespace qovra::framework {

void ListenerHandlers::add(const std::string& window, ListenerId id, std::uint64_t handler) {
    std::lock_guard lock(mutex_);
    // Creates the window's inner map on first use.
    handlers_[window][id] = handler;
}

std::optional<std::uint64_t> ListenerHandlers::find(const std::string& window,
                                                    ListenerId id) const {
    std::lock_guard lock(mutex_);
    auto in_window = handlers_.find(window);
    // Absence is told by `nullopt`, not by 0, because a page may choose 0 as its handler number.
    if (in_window == handlers_.end())
        return std::nullopt;
    auto found = in_window->second.find(id);
    if (found == in_window->second.end())
        return std::nullopt;
    return found->second;
}

void ListenerHandlers::remove(const std::string& window, ListenerId id) {
    std::lock_guard lock(mutex_);
    auto in_window = handlers_.find(window);
    if (in_window != handlers_.end())
        in_window->second.erase(id);
}

void ListenerHandlers::remove_window(const std::string& window) {
    std::lock_guard lock(mutex_);
    handlers_.erase(window);
}

namespace {

void send_to_page(const std::shared_ptr<WindowState>& window, DocumentId document,
                  std::uint64_t handler, std::string event, std::string payload) {
    // Owns copies of both texts, as it may run after the caller has returned. The shared pointer
    // keeps the `WindowState` alive but not its view, so `closed` and `view` are tested when it
    // runs, not when it is queued.
    auto send = [window, document, handler, event = std::move(event),
                 payload = std::move(payload)](bool ran) {
        if (!ran || window->closed || window->view == nullptr)
            return;
        // The arguments are variadic and not converted, so their types and order must agree with
        // `event_format`. The new variant is floating and the message takes it over, so nothing is
        // unreferenced here.
        GVariant* parameters =
            g_variant_new(bridge::event_format, document, handler, event.c_str(), payload.c_str());
        webkit_web_view_send_message_to_page(
            window->view, webkit_user_message_new(bridge::event_message, parameters), nullptr,
            nullptr, nullptr);
    };
    if (window->gui->is_current())
        send(true);
    else
        window->gui->post(std::move(send));
}

// Both `"main"` and `{"label": "main"}` give `main`; null, an array or `{"label": 7}` gives
// nothing.
std::optional<std::string> target_label(const nlohmann::json& target) {
    if (target.is_string())
        return target.get<std::string>();
    if (target.is_object()) {
        auto label = target.find("label");
        if (label != target.end() && label->is_string())
            return label->get<std::string>();
    }
    return std::nullopt;
}

std::string payload_text(const CallArgs& args) {
    const auto* body = std::get_if<nlohmann::json>(&args.body());
    if (body == nullptr || !body->is_object())
        return "null";
    auto payload = body->find("payload");
    if (payload == body->end())
        return "null";
    // Writes compact text on one line. Invalid UTF-8 is replaced, where the default handler would
    // throw.
    return payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void listen(Call& call, AppShared& app) {
    auto event = call.args().string("event");
    if (!event) {
        call.reject(event.error());
        return;
    }
    auto handler = call.args().integer<std::uint64_t>("handler");
    if (!handler) {
        call.reject(handler.error());
        return;
    }
    auto id = app.events.listen(*event, ListenerOwner{call.window().label(), call.document()});
    if (!id) {
        call.reject(id.error());
        return;
    }
    // The id exists only once the registry has the listener, so the handler follows it. An emit
    // that falls between the two steps finds no handler and skips this listener. The page learns
    // the id after both are stored.
    app.listener_handlers.add(call.window().label(), *id, *handler);
    call.resolve(*id);
}

void unlisten(Call& call, AppShared& app) {
    auto id = call.args().integer<std::uint64_t>("eventId");
    if (!id) {
        call.reject(id.error());
        return;
    }
    // The handler goes only if the registry removed the listener for this document, so an id owned
    // by another document leaves both tables alone. The call resolves with null either way.
    if (app.events.unlisten(*id, call.document()))
        app.listener_handlers.remove(call.window().label(), *id);
    call.resolve(nullptr);
}

void emit(Call& call, AppShared& app, bool to_target) {
    std::optional<std::string> label;
    if (to_target) {
        auto target = call.args().value("target");
        if (!target) {
            call.reject(target.error());
            return;
        }
        label = target_label(**target);
        // An unreadable target must stop here: passed on as `nullopt`, it would mean every window.
        if (!label) {
            call.reject(call.args().invalid_args("target", "expected a window label"));
            return;
        }
    }
    auto event = call.args().string("event");
    if (!event) {
        call.reject(event.error());
        return;
    }
    auto sent = deliver_event(app, *event, payload_text(call.args()),
                              label ? std::optional<std::string_view>(*label) : std::nullopt);
    if (!sent) {
        call.reject(sent.error());
        return;
    }
    call.resolve(nullptr);
}

} // namespace

std::expected<void, std::string> deliver_event(AppShared& app, std::string_view event,
                                               std::string_view payload_json,
                                               std::optional<std::string_view> only_label) {
    if (!is_valid_event_name(event))
        return std::unexpected(invalid_event_name_text(event));
    // Refuses text that does not parse, the empty string included, before any listener is looked
    // up.
    if (!nlohmann::json::accept(payload_json))
        return std::unexpected(std::string("event payload is not JSON"));
    auto listeners =
        only_label ? app.events.listeners(event, *only_label) : app.events.listeners(event);
    for (const auto& listener : listeners) {
        std::shared_ptr<WindowState> window;
        {
            // Held for the lookup alone; the copied pointer keeps the window state alive once the
            // lock is released.
            std::lock_guard lock(app.windows_mutex);
            auto found = app.windows.find(listener.owner.window_label);
            if (found != app.windows.end())
                window = found->second;
        }
        if (!window)
            continue;
        auto handler = app.listener_handlers.find(listener.owner.window_label, listener.id);
        if (!handler)
            continue;
        send_to_page(window, listener.owner.document, *handler, std::string(event),
                     std::string(payload_json));
    }
    return {};
}

CommandSet event_command_set() {
    // `call` is passed on by reference, so an unknown command returns false with the call neither
    // answered nor moved from.
    return CommandSet{"event", [](std::string_view command, Call&& call) {
                          AppShared& app = *call.app().shared();
                          if (command == "listen")
                              listen(call, app);
                          else if (command == "unlisten")
                              unlisten(call, app);
                          else if (command == "emit")
                              emit(call, app, false);
                          else if (command == "emit_to")
                              emit(call, app, true);
                          else
                              return false;
                          return true;
                      }};
}

} // namespace qovra::framework
