#include "main/startup/webview_hooks.h"

#include "url/url.h"

#include <webkit2/webkit2.h>

namespace qovra::shell {
namespace {

using AllowedHost = std::optional<std::string>;

bool is_capture_or_location(WebKitPermissionRequest* request) {
    const GType type = G_TYPE_FROM_INSTANCE(request);
    return g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
           g_type_is_a(type, webkit_user_media_permission_request_get_type());
}

bool may_allow(WebKitWebView* web_view, WebKitPermissionRequest* request,
               const AllowedHost& allowed_host) {
    if (!allowed_host)
        return false;
    // The top-level address decides, not the frame that asks: the panel embeds its own frames.
    const char* uri = webkit_web_view_get_uri(web_view);
    if (uri == nullptr)
        return false;
    const auto parsed = url::parse(uri);
    if (!parsed || !parsed->serialized_host())
        return false;
    return *parsed->serialized_host() == *allowed_host && is_capture_or_location(request);
}

gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                               gpointer user_data) {
    const auto& allowed_host = *static_cast<const AllowedHost*>(user_data);
    if (may_allow(web_view, request, allowed_host))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    // Decided here: no later handler and no default prompt sees the request.
    return TRUE;
}

void free_allowed_host(gpointer data, GClosure*) {
    delete static_cast<AllowedHost*>(data);
}

} // namespace

void enable_media_capture(WebKitWebView* web_view) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    if (settings == nullptr)
        return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

void connect_permission_policy(std::optional<std::string> allowed_host, WebKitWebView* web_view) {
    // The copy lives as long as the connection, that is as long as the web view.
    auto* user_data = new AllowedHost(std::move(allowed_host));
    g_signal_connect_data(web_view, "permission-request", G_CALLBACK(on_permission_request),
                          user_data, free_allowed_host, GConnectFlags(0));
}

} // namespace qovra::shell
