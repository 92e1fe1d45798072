#include "framework/offline_page.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace qovra::framework {
namespace {

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool starts_with_scheme(std::string_view address) {
    return address.size() > offline_scheme.size() && address[offline_scheme.size()] == ':' &&
           address.starts_with(offline_scheme);
}

} // namespace

std::string offline_page_html(const OfflinePage& page) {
    // No script and no loads of any kind: the button is a plain form that the window catches.
    return "<!doctype html><html lang=\"" + escaped(page.language) + "\" dir=\"" +
           (page.right_to_left ? "rtl" : "ltr") +
           "\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">"
           "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
           escaped(page.heading) +
           "</title><style>"
           "html,body{height:100%;margin:0}"
           "body{display:flex;align-items:center;justify-content:center;background:#f4f5f7;"
           "color:#1f2328;font:16px/1.6 system-ui,sans-serif}"
           "main{max-width:32em;padding:2em;text-align:center}"
           "h1{font-size:1.4em;margin:0 0 .5em}p{margin:0 0 1.5em;color:#4b535d}"
           "button{font:inherit;padding:.5em 2em;border:0;border-radius:6px;background:#1f6feb;"
           "color:#fff;cursor:pointer}button:focus{outline:3px solid #9ac2ff}"
           "</style></head><body><main><h1>" +
           escaped(page.heading) + "</h1><p>" + escaped(page.message) +
           "</p><form method=\"get\" action=\"" + std::string(offline_retry_address) +
           "\"><button type=\"submit\" autofocus>" + escaped(page.retry) +
           "</button></form></main></body></html>\n";
}

bool is_offline_address(std::string_view address) {
    return starts_with_scheme(address);
}

bool is_offline_retry(std::string_view address) {
    // A form sends its (empty) query along.
    if (!address.starts_with(offline_retry_address))
        return false;
    const std::string_view rest = address.substr(offline_retry_address.size());
    return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

bool is_unreachable(const GError* error) {
    if (error == nullptr)
        return false;
    if (error->domain == G_RESOLVER_ERROR)
        return true;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_NOT_FOUND:
        case G_IO_ERROR_TIMED_OUT:
        // WebKit reports the loads it cancels itself (a new load, a stop) in its own network
        // error domain; a cancellation from GIO is the network stack giving up on a connection
        // or a handshake that never answers.
        case G_IO_ERROR_CANCELLED:
            return true;
        default:
            return false;
        }
    }
    // A connection reset or cut off before TLS could start, as firewalls do; a certificate
    // that fails is a TLS error of another code and keeps WebKit's own page.
    if (error->domain == G_TLS_ERROR)
        return error->code == G_TLS_ERROR_NOT_TLS || error->code == G_TLS_ERROR_EOF;
    return false;
}

ReloadKey reload_key(unsigned keyval, unsigned modifiers) {
    const unsigned held =
        modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
    const unsigned key = gdk_keyval_to_lower(keyval);
    if (key == GDK_KEY_F5) {
        if (held == 0)
            return ReloadKey::reload;
        if (held == GDK_SHIFT_MASK)
            return ReloadKey::reload_bypassing_cache;
    }
    if (key == GDK_KEY_r) {
        if (held == GDK_CONTROL_MASK)
            return ReloadKey::reload;
        if (held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK))
            return ReloadKey::reload_bypassing_cache;
    }
    return ReloadKey::none;
}

} // namespace qovra::framework
