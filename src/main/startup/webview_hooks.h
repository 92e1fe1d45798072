// What the main window's web view gets beyond the framework's defaults: camera, microphone and
// location for the start address's host, and no other permission for anyone.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace qovra::shell {

// Switches on WebRTC and media streams; nothing when the view has no settings object.
void enable_media_capture(WebKitWebView* web_view);

// Decides every "permission-request" of `web_view`: geolocation and user media are allowed when
// the view's top-level address has exactly `allowed_host`; everything else is denied. With no
// allowed host, everything is denied.
void connect_permission_policy(std::optional<std::string> allowed_host, WebKitWebView* web_view);

} // namespace qovra::shell
