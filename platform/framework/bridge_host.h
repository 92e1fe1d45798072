// The UI-process half of the script bridge: calls arriving from the web-process extension.
#pragma once

#include <memory>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace qovra::framework {

struct WindowState;

// Handles a user message from the window's web view; false when it is not a bridge message.
bool handle_bridge_message(const std::shared_ptr<WindowState>& window, WebKitWebView* view,
                           WebKitUserMessage* message);

} // namespace qovra::framework
