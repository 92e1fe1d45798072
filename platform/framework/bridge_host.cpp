/*
 * Takes a script call that arrives as a WebKit user message and carries it to the handler that
 * answers it. Each message is checked for name and shape, unpacked, matched against the access
 * table and, for a main frame, against the address the web view shows. Only then is its body read
 * and the call built and dispatched. The responder is made before the first check that can refuse,
 * so later refusals reach the page as rejections. Replies may start on another thread but are sent
 * on the GUI thread.
 */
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

// Both outcomes travel as JSON text, with the flag telling them apart. The replace handler puts
// U+FFFD in place of invalid UTF-8, where the default handler would throw. The new variant and the
// new message are floating references, taken over by the calls that receive them, so nothing is
// released here.
void send_reply(WebKitUserMessage* message, const Reply& reply) {
    const nlohmann::json& value = reply ? *reply : reply.error();
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GVariant* parameters = g_variant_new(bridge::reply_format, reply.has_value(), text.c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new("qovra.reply", parameters));
}

// Answers on the GUI thread, whichever thread the responder is used from.
ReplyFn reply_to(MessageRef message, std::shared_ptr<GuiThread> gui) {
    // The captured reference keeps the message alive after the signal that delivered it has
    // returned. The posted path moves that reference out, so this function serves for one reply.
    return [message = std::move(message), gui = std::move(gui)](Reply reply) mutable {
        if (gui->is_current()) {
            send_reply(message.get(), reply);
            return;
        }
        // A task told that it did not run sends nothing and just drops the message.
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

// A main-frame caller must agree with what the UI process knows the web view shows. The view's
// last address and its origin are kept, so calls from a page that stays put parse nothing.
bool main_frame_agrees(const Caller& caller, std::string_view document_origin,
                       WebKitWebView* view) {
    // One remembered address per thread, shared by the windows handled there. The origin depends
    // on the address text alone, so a hit from another window is still correct; windows at
    // different addresses merely cause more parsing.
    struct Shown {
        std::string uri;
        std::optional<Origin> origin;
    };
    static thread_local Shown last;
    const char* shown = webkit_web_view_get_uri(view);
    const std::string_view uri = shown != nullptr ? shown : "";
    if (uri != last.uri) {
        last.uri = std::string(uri);
        auto address = url::parse(uri);
        last.origin = address ? std::optional<Origin>(origin_of(*address)) : std::nullopt;
    }
    // No origin means no agreement. This also covers a view with no address on a fresh cache: the
    // empty text equals the initial one, so nothing is parsed and the call is refused.
    if (!last.origin)
        return false;
    if (const auto* remote = std::get_if<url::Url>(&caller.value))
        return origin_of(*remote) == *last.origin;
    auto local = url::parse(document_origin);
    return local && origin_of(*local) == *last.origin;
}

// The span borrows the variant's memory and is valid only while the variant is held.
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
        // The call was passed on as an rvalue, so a handler that returns false without taking it
        // leaves it in this function's parameter, which is destroyed on return.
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
    // The type check must come before unpacking, because g_variant_get requires a format that
    // matches the value.
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::invoke_format)))
        return false;

    const char* command = nullptr;
    const char* document_origin = nullptr;
    gboolean main_frame = FALSE;
    guint64 document = 0;
    gboolean is_bytes = FALSE;
    GVariant* bytes = nullptr;
    // The two strings are borrowed from the message's parameters, while `@ay` returns a new
    // reference that has to be released. Flags are written as gboolean, which is an int, so bool
    // variables would not fit.
    g_variant_get(parameters, "(&s&sbtb@ay)", &command, &document_origin, &main_frame, &document,
                  &is_bytes, &bytes);
    std::unique_ptr<GVariant, decltype(&g_variant_unref)> bytes_owner(bytes, g_variant_unref);

    auto app = window->app.lock();
    Responder responder =
        make_command_responder(command, reply_to(MessageRef::retain(message), window->gui));
    if (!app) {
        responder.reject(event_loop_ended_text);
        return true;
    }

    // The caller is the origin the document recorded: an opaque one is refused like a foreign
    // one, and the table's answer for it is looked up once per origin, window and key.
    auto decided = app->access_decisions.decide(app->context.access_table, command, window->label,
                                                document_origin, app_scheme);
    // Only the main frame is compared with the view, since the view's address says nothing about a
    // subframe. The caller is tested first because the comparison dereferences it.
    if (!decided->caller ||
        (main_frame && !main_frame_agrees(*decided->caller, document_origin, view))) {
        responder.reject(not_allowed_by_acl_text(command));
        return true;
    }
    const auto& admitted = decided->admitted;
    if (!admitted) {
        responder.reject(admitted.error());
        return true;
    }
    const auto raw = bytes_of(bytes);
    const std::string_view json =
        is_bytes ? std::string_view()
                 : std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size());
    auto body = read_call_body(command, is_bytes, json, raw);
    // `raw` and `json` point into this variant, so neither may be used from here on.
    bytes_owner.reset();
    if (!body) {
        responder.reject(body.error());
        return true;
    }
    // The grants pointer shares ownership with the whole decision, so the decision lives as long
    // as the call does, even in a task. `decided` is copied rather than moved because the route is
    // still read from it below.
    Call call(command, std::move(*body), Window(window), Application(app), std::move(responder),
              *decided->caller,
              std::shared_ptr<const std::vector<CapabilityGrant>>(decided, &admitted->grants),
              document);
    dispatch(std::move(call), admitted->route, *app);
    return true;
}

} // namespace qovra::framework
