// The messages between the web-process extension and the UI process. Pages cannot send these:
// the only way in is the extension's native function, which adds the calling document's identity.
#pragma once

namespace qovra::framework::bridge {

// Web process -> UI: a command call. Parameters, GVariant "(ssbtbay)":
// command key, the calling document's origin as it reported it when its bridge was installed
// ("null" when opaque), main-frame flag, document id, bytes flag, and the body: the raw bytes, or
// the JSON text of the arguments as UTF-8 (a byte array, so a large chunk is handed over
// without being copied into a string first).
inline constexpr const char* invoke_message = "qovra.invoke";
inline constexpr const char* invoke_format = "(ssbtbay)";

// UI -> web process, the reply to an invoke. GVariant "(bs)": resolved flag, JSON text of the
// value (resolved) or of the rejection (rejected).
inline constexpr const char* reply_format = "(bs)";

// UI -> web process: an event for one listener. GVariant "(ttss)": document id, the page's
// handler id, event name, JSON text of the payload.
inline constexpr const char* event_message = "qovra.event";
inline constexpr const char* event_format = "(ttss)";

// The global script object defined in every frame.
inline constexpr const char* script_object_name = "__QOVRA_NATIVE__";

} // namespace qovra::framework::bridge
