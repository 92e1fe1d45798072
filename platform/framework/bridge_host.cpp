#include "framework/bridge_host.h"

#include "base/glib_ref.h"
#include "framework/app_shared.h"
#include "framework/bridge_protocol.h"
#include "framework/call.h"
#include "framework/core/call_body.h"
#include "framework/page_address.h"
#include "url/url.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <webkit2/webkit2.h>

namespace qovra::framework {
namespace {

using MessageRef = base::GRef<WebKitUserMessage>;

void send_reply(WebKitUserMessage* message, const Reply& reply) {
    const nlohmann::json& value = reply ? *reply : reply.error();
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GVariant* parameters = g_variant_new(bridge::reply_format, reply.has_value(), text.c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new("qovra.reply", parameters));
}

// Answers on the GUI thread, whichever thread the responder is used from.
ReplyFn reply_to(MessageRef message, std::shared_ptr<GuiThread> gui) {
    return [message = std::move(message), gui = std::move(gui)](Reply reply) mutable {
        if (gui->is_current()) {
            send_reply(message.get(), reply);
            return;
        }
        gui->post([message = std::move(message), reply = std::move(reply)](bool ran) {
            if (ran)
                send_reply(message.get(), reply);
        });
    };
}

using Origin = std::tuple<std::string, std::optional<std::string>, std::optional<std::uint16_t>>;

Origin origin_of(const url::Url& address) {
    return {address.scheme(), address.serialized_host(), address.port_number()};
}

// The caller, from the origin that the calling document reported when its bridge was installed.
// An opaque origin ("null") names no one and is refused like a foreign one. A main-frame
// caller must also agree with what the UI process knows the web view shows.
std::optional<Caller> caller_of(const std::string& document_origin, bool main_frame,
                                WebKitWebView* view) {
    auto origin = url::parse(document_origin);
    if (!origin || !origin->has_host())
        return std::nullopt;
    if (main_frame) {
        const char* shown = webkit_web_view_get_uri(view);
        auto view_address = url::parse(shown != nullptr ? shown : "");
        if (!view_address || origin_of(*view_address) != origin_of(*origin))
            return std::nullopt;
    }
    if (origin->scheme() == app_scheme)
        return Caller::local();
    return Caller::remote(std::move(*origin));
}

std::span<const std::uint8_t> bytes_of(GVariant* bytes) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(bytes, &size, sizeof(std::uint8_t)));
    return {data, size};
}

void dispatch(Call call, const Route& route, AppShared& app) {
    if (const auto* plugin = std::get_if<PluginRoute>(&route)) {
        auto set = app.command_sets.find(plugin->set);
        if (set == app.command_sets.end()) {
            call.reject(plugin_not_found_text(plugin->set));
            return;
        }
        // An unanswered call left behind is rejected as not found when it goes.
        (void)set->second.handler(plugin->command, std::move(call));
        return;
    }
    if (app.handler)
        (void)app.handler(std::move(call));
}

} // namespace

bool handle_bridge_message(const std::shared_ptr<WindowState>& window, WebKitWebView* view,
                           WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), bridge::invoke_message) != 0)
        return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::invoke_format)))
        return false;

    const char* command = nullptr;
    const char* document_origin = nullptr;
    gboolean main_frame = FALSE;
    guint64 document = 0;
    gboolean is_bytes = FALSE;
    const char* json = nullptr;
    GVariant* bytes = nullptr;
    g_variant_get(parameters, "(&s&sbtb&s@ay)", &command, &document_origin, &main_frame, &document,
                  &is_bytes, &json, &bytes);
    std::unique_ptr<GVariant, decltype(&g_variant_unref)> bytes_owner(bytes, g_variant_unref);

    auto app = window->app.lock();
    Responder responder =
        make_command_responder(command, reply_to(MessageRef::retain(message), window->gui));
    if (!app) {
        responder.reject(event_loop_ended_text);
        return true;
    }

    auto caller = caller_of(document_origin, main_frame, view);
    if (!caller) {
        responder.reject(not_allowed_by_acl_text(command));
        return true;
    }
    auto admitted =
        decide_command_access(app->context.access_table, command, window->label, *caller);
    if (!admitted) {
        responder.reject(admitted.error());
        return true;
    }
    auto body = read_call_body(command, is_bytes, json, bytes_of(bytes));
    bytes_owner.reset();
    if (!body) {
        responder.reject(body.error());
        return true;
    }
    Call call(command, std::move(*body), Window(window), Application(app), std::move(responder),
              std::move(*caller), std::move(admitted->grants), document);
    dispatch(std::move(call), admitted->route, *app);
    return true;
}

} // namespace qovra::framework
