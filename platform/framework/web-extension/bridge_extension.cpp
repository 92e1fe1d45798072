// The web-process half of the script bridge. It defines the script object in every document
// that runs script and forwards each call to the UI process together with the calling
// document's own origin, read before any page script of that document ran: nothing the page
// writes later, and nothing a frame loads afterwards, can change who the caller is.
#include "base/glib_ref.h"
#include "framework/bridge_protocol.h"
#include "framework/core/call_limits.h"
#include "web-extension/bridge_script.h"

#include <cstdint>
#include <cstring>
#include <jsc/jsc.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

using namespace qovra::framework;
using qovra::base::GCharPtr;
using qovra::base::GErrorPtr;
using qovra::base::GRef;
using ValueRef = GRef<JSCValue>;

WebKitWebExtension* the_extension = nullptr;

// One document of one frame.
struct DocumentBridge {
    std::uint64_t document_id = 0;
    std::uint64_t page_id = 0;
    std::uint64_t frame_id = 0;
    GWeakRef frame;
    // The document's origin as `self.origin` gave it at install time ("null" when opaque).
    std::string origin;
    ValueRef deliver; // released when the frame gets a new document
};

// Documents that can still receive events, and each frame's current document.
std::map<std::uint64_t, DocumentBridge*> live_documents;
std::map<std::uint64_t, std::uint64_t> current_document_of_frame;

std::uint64_t next_document_id() {
    // The pid keeps ids of different web processes apart in the UI process.
    static std::uint32_t counter = 0;
    return (static_cast<std::uint64_t>(getpid()) << 32) | ++counter;
}

void retire(DocumentBridge* document) {
    live_documents.erase(document->document_id);
    document->deliver.reset();
}

void free_document(gpointer data) {
    auto* document = static_cast<DocumentBridge*>(data);
    retire(document);
    g_weak_ref_clear(&document->frame);
    delete document;
}

struct PendingCall {
    ValueRef resolve;
    ValueRef reject;
};

void settle(JSCValue* function, JSCValue* value) {
    (void)ValueRef::adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

void reject_with_text(JSCValue* reject, const char* text) {
    auto value = ValueRef::adopt(jsc_value_new_string(jsc_value_get_context(reject), text));
    settle(reject, value.get());
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* raw_error = nullptr;
    auto reply = GRef<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (!reply) {
        reject_with_text(pending->reject.get(), error ? error->message : "no reply");
        return;
    }
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    gboolean resolved = FALSE;
    const char* json = "null";
    if (parameters != nullptr &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::reply_format)))
        g_variant_get(parameters, "(b&s)", &resolved, &json);
    JSCContext* context = jsc_value_get_context(pending->resolve.get());
    auto value = ValueRef::adopt(jsc_value_new_from_json(context, json));
    if (!value)
        value = ValueRef::adopt(jsc_value_new_null(context));
    settle(resolved ? pending->resolve.get() : pending->reject.get(), value.get());
}

// Whether the script context that made the call is still the frame's current document. A frame
// that loads a document without script (a sandboxed frame, a page under a sandboxing policy)
// installs no new bridge, so the old document would otherwise still count as current.
bool is_current_script_context(WebKitFrame* frame, JSCContext* calling) {
    auto current = GRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
    return current.get() == calling;
}

// Valid UTF-8 for a GVariant, with the NULs of `text` kept where they were (GLib's own repair
// would turn them into U+FFFD and hide them).
std::string valid_utf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (;;) {
        const std::size_t nul = text.find('\0');
        const std::string_view piece = text.substr(0, nul);
        if (g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) {
            valid += piece;
        } else {
            GCharPtr repaired(g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size())));
            valid += repaired.get();
        }
        if (nul == std::string_view::npos)
            return valid;
        valid += '\0';
        text.remove_prefix(nul + 1);
    }
}

// A JS string as valid UTF-8, its length kept: a NUL inside stays visible.
std::string string_of(JSCValue* value) {
    auto bytes = GRef<GBytes>::adopt(jsc_value_to_string_as_bytes(value));
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return valid_utf8(std::string_view(data != nullptr ? data : "", size));
}

void reject_with_bytes(JSCValue* reject, std::string_view text) {
    auto bytes = GRef<GBytes>::adopt(g_bytes_new(text.data(), text.size()));
    auto value = ValueRef::adopt(
        jsc_value_new_string_from_bytes(jsc_value_get_context(reject), bytes.get()));
    settle(reject, value.get());
}

// post(command, json, json length in UTF-16 units, bytes | null, resolve, reject)
void post_call(GPtrArray* arguments, gpointer data) {
    auto* document = static_cast<DocumentBridge*>(data);
    if (arguments->len < 6)
        return;
    auto* command = static_cast<JSCValue*>(arguments->pdata[0]);
    auto* json = static_cast<JSCValue*>(arguments->pdata[1]);
    auto* json_units = static_cast<JSCValue*>(arguments->pdata[2]);
    auto* bytes = static_cast<JSCValue*>(arguments->pdata[3]);
    auto* resolve = static_cast<JSCValue*>(arguments->pdata[4]);
    auto* reject = static_cast<JSCValue*>(arguments->pdata[5]);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject))
        return;

    auto frame =
        GRef<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&document->frame)));
    WebKitWebPage* page = webkit_web_extension_get_page(the_extension, document->page_id);
    auto current = current_document_of_frame.find(document->frame_id);
    const bool live = frame && page != nullptr && current != current_document_of_frame.end() &&
                      current->second == document->document_id &&
                      is_current_script_context(frame.get(), jsc_value_get_context(command));
    if (!live) {
        // A function kept from a document that the frame has since left.
        reject_with_text(reject, "the calling document is gone");
        return;
    }
    const gboolean main_frame = webkit_frame_is_main_frame(frame.get());
    frame.reset();

    const std::string command_text = string_of(command);
    const bool is_bytes = jsc_value_is_typed_array(bytes);
    // Every UTF-16 unit is at least one UTF-8 byte: a text with too many units is refused before
    // it is converted at all.
    const double units = is_bytes ? 0 : jsc_value_to_double(json_units);
    std::size_t body_size =
        units > static_cast<double>(max_call_body_bytes) ? max_call_body_bytes + 1 : 0;
    if (is_bytes)
        body_size = jsc_value_typed_array_get_size(bytes);
    if (auto refusal = refusal_before_sending(command_text, body_size)) {
        reject_with_bytes(reject, *refusal);
        return;
    }
    GVariant* body = nullptr;
    if (is_bytes) {
        gsize size = 0;
        gconstpointer data_bytes = jsc_value_typed_array_get_data(bytes, &size);
        size = jsc_value_typed_array_get_size(bytes);
        body = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size ? data_bytes : "", size, 1);
    } else {
        // The stringifier's UTF-8 goes across as it is: the UI process's reader judges it.
        auto text = GRef<GBytes>::adopt(jsc_value_to_string_as_bytes(json));
        const gsize size = text ? g_bytes_get_size(text.get()) : 0;
        if (auto refusal = refusal_before_sending(command_text, size)) {
            reject_with_bytes(reject, *refusal);
            return;
        }
        if (!text)
            text = GRef<GBytes>::adopt(g_bytes_new("", 0));
        body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, text.get(), TRUE);
    }
    GVariant* parameters =
        g_variant_new("(ssbtb@ay)", command_text.c_str(), document->origin.c_str(), main_frame,
                      document->document_id, is_bytes, body);

    auto* pending = new PendingCall{ValueRef::retain(resolve), ValueRef::retain(reject)};
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(bridge::invoke_message, parameters), nullptr, on_reply,
        pending);
}

// The document's origin, read before any script of the document has run, so the page cannot
// have changed what `self.origin` answers.
std::string origin_of_new_document(JSCContext* context) {
    auto value = ValueRef::adopt(jsc_context_evaluate(context, "String(self.origin)", -1));
    std::string origin = "null";
    if (value && jsc_value_is_string(value.get())) {
        GCharPtr text(jsc_value_to_string(value.get()));
        if (text)
            origin = text.get();
    }
    if (jsc_context_get_exception(context) != nullptr)
        jsc_context_clear_exception(context);
    return origin;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    auto context =
        GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context)
        return;

    std::uint64_t frame_id = webkit_frame_get_id(frame);
    auto previous = current_document_of_frame.find(frame_id);
    if (previous != current_document_of_frame.end()) {
        auto old = live_documents.find(previous->second);
        if (old != live_documents.end())
            retire(old->second);
    }

    auto* document = new DocumentBridge;
    document->document_id = next_document_id();
    document->page_id = webkit_web_page_get_id(page);
    document->frame_id = frame_id;
    g_weak_ref_init(&document->frame, frame);
    document->origin = origin_of_new_document(context.get());
    current_document_of_frame[frame_id] = document->document_id;

    // The function owns the document record; it goes when the document's global object does.
    auto post = ValueRef::adopt(jsc_value_new_function_variadic(
        context.get(), nullptr, G_CALLBACK(post_call), document, free_document, G_TYPE_NONE));
    auto factory =
        ValueRef::adopt(jsc_context_evaluate(context.get(), bridge::page_bridge_script, -1));
    if (!factory || !jsc_value_is_function(factory.get()))
        return;
    auto made = ValueRef::adopt(
        jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, post.get(), G_TYPE_NONE));
    if (!made || !jsc_value_is_array(made.get()))
        return;
    auto object = ValueRef::adopt(jsc_value_object_get_property_at_index(made.get(), 0));
    document->deliver = ValueRef::adopt(jsc_value_object_get_property_at_index(made.get(), 1));
    live_documents[document->document_id] = document;
    jsc_context_set_value(context.get(), bridge::script_object_name, object.get());
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), bridge::event_message) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::event_format)))
        return TRUE;
    guint64 document_id = 0;
    guint64 handler_id = 0;
    const char* event = nullptr;
    const char* payload = nullptr;
    g_variant_get(parameters, "(tt&s&s)", &document_id, &handler_id, &event, &payload);
    auto found = live_documents.find(document_id);
    if (found == live_documents.end() || !found->second->deliver)
        return TRUE;
    JSCValue* deliver = found->second->deliver.get();
    JSCContext* context = jsc_value_get_context(deliver);
    auto value = ValueRef::adopt(jsc_value_new_from_json(context, payload));
    if (!value)
        value = ValueRef::adopt(jsc_value_new_null(context));
    (void)ValueRef::adopt(jsc_value_function_call(deliver, G_TYPE_DOUBLE,
                                                  static_cast<double>(handler_id), G_TYPE_STRING,
                                                  event, JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    the_extension = extension;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
