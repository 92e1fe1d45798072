/*
 * Prepares the process-wide default WebKit context and answers the two custom URI schemes that
 * windows load from. prepare_web_context stores the app in serving_app on every call, but sets up
 * the extension directory, cookies and schemes only on the first. The scheme handlers receive no
 * user data: each request locks the weak pointer to reach the app, and then looks up an asset or
 * the asking window's offline page. A request that comes after the app is gone ends in a not-found
 * error.
 */
#include "framework/web_context.h"

#include "base/glib_ref.h"
#include "framework/app_shared.h"
#include "framework/cookie_store.h"
#include "framework/diagnostics.h"
#include "framework/offline_page.h"
#include "framework/page_address.h"

#include <cstdio>
#include <filesystem>
#include <gio/gio.h>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <webkit2/webkit2.h>

namespace qovra::framework {
namespace {

std::mutex serving_mutex;
// Weak, because the handlers stay registered with the context and must not keep the app alive.
std::weak_ptr<AppShared> serving_app;

// Beside the executable, as installed and as built: <bin>/../lib/qovra-quran/web-extensions.
std::string web_extensions_directory() {
    std::error_code error;
    // The link gives the executable's real path whatever the working directory is. For
    // /opt/x/bin/app the result is /opt/x/lib/qovra-quran/web-extensions; if the link can't be
    // read, the empty string tells callers that the path is unknown.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (exe.parent_path() / ".." / "lib" / "qovra-quran" / "web-extensions")
        .lexically_normal()
        .string();
}

// Left to WebKit, cookies live in memory only and every start signs the page out again.
void keep_cookies(WebKitWebContext* context) {
    // A failure here is reported and the program goes on, with cookies in memory only.
    auto file = prepare_cookie_file(program_data_directory());
    if (!file) {
        tell("cookies are not kept: " + file.error());
        return;
    }
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
        webkit_web_context_get_website_data_manager(context));
    webkit_cookie_manager_set_persistent_storage(cookies, file->c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

// Without it pages load but have no script bridge, which nothing else would ever tell.
void report_missing_extension(const std::string& directory) {
    if (directory.empty())
        tell("web-process extension not found (the program's own path is unknown): page commands "
             "will not work");
    else
        tell("web-process extension not found at " + directory + ": page commands will not work");
}

bool extension_present(const std::string& directory) {
    if (directory.empty())
        return false;
    // With an error code, a path that can't be examined counts as absent instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(
        std::filesystem::path(directory) / QOVRA_BRIDGE_EXTENSION_FILE, error);
}

// Answers the request with a copy of `size` bytes at `data`.
void finish_with_bytes(WebKitURISchemeRequest* request, const void* data, std::size_t size,
                       const char* mime_type) {
    // g_bytes_new copies the data, so the caller's buffer may go as soon as this returns;
    // serve_offline_page relies on that for its local string. The stream and the request take
    // references of their own, and the two GRefs release only ours.
    auto bytes = base::GRef<GBytes>::adopt(g_bytes_new(data, size));
    auto stream =
        base::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(size), mime_type);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::shared_ptr<AppShared> app;
    {
        std::lock_guard lock(serving_mutex);
        // The shared_ptr keeps the app, and with it the asset found below, alive until the bytes
        // are copied. The mutex is held only for this step.
        app = serving_app.lock();
    }
    const char* requested = webkit_uri_scheme_request_get_path(request);
    // A missing or empty path is looked up as "/".
    std::string_view path = requested != nullptr && *requested != '\0' ? requested : "/";
    const Asset* asset = nullptr;
    if (app) {
        // The match is exact: PageAddress::uri turns "index.html" into an address whose path is
        // "/index.html", and that whole path, slash included, is the key.
        auto found = app->context.assets.find(path);
        if (found != app->context.assets.end())
            asset = &found->second;
    }
    if (asset == nullptr) {
        // The precision argument bounds the text because a string_view need not end in a NUL.
        base::GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %.*s",
                                          static_cast<int>(path.size()), path.data()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // A null MIME type tells WebKit that the type is not known.
    finish_with_bytes(request, asset->bytes.data(), asset->bytes.size(),
                      asset->mime_type.empty() ? nullptr : asset->mime_type.c_str());
}

void finish_not_found(WebKitURISchemeRequest* request, std::string_view path) {
    base::GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %.*s",
                                      static_cast<int>(path.size()), path.data()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// The offline page of the window that asks, in that window's language; nothing for a window
// that has none.
void serve_offline_page(WebKitURISchemeRequest* request, gpointer) {
    std::shared_ptr<AppShared> app;
    {
        std::lock_guard lock(serving_mutex);
        app = serving_app.lock();
    }
    const char* requested = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = requested != nullptr ? requested : "";
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    std::optional<OfflinePage> page;
    // Only the root path has a page, which is what offline_page_address names; "/retry" would get
    // the not-found answer here.
    if (app && view != nullptr && path == "/") {
        // Windows may change on other threads, so the page is copied out under the lock and its
        // HTML is built after the lock is released.
        std::lock_guard lock(app->windows_mutex);
        for (const auto& [label, state] : app->windows) {
            // The web view that made the request identifies the window; a request without a view
            // never gets this far.
            if (state->view == view)
                page = state->offline_page;
        }
    }
    if (!page) {
        finish_not_found(request, path);
        return;
    }
    const std::string html = offline_page_html(*page);
    finish_with_bytes(request, html.data(), html.size(), "text/html");
}

void register_offline_scheme(WebKitWebContext* context) {
    // The C API needs a NUL-terminated string, which a string_view does not promise.
    const std::string scheme{offline_scheme.data(), offline_scheme.size()};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_offline_page, nullptr,
                                           nullptr);
    // Its documents get an opaque origin, which no access grant matches. Which loads may show
    // the page is the window's to decide (window_builder.cpp): as a display-isolated scheme it
    // could not even follow its own Retry button.
    webkit_security_manager_register_uri_scheme_as_no_access(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

} // namespace

WebKitWebContext* prepare_web_context(const std::shared_ptr<AppShared>& app) {
    {
        std::lock_guard lock(serving_mutex);
        // Replaced on every call, so handlers registered earlier serve the app passed last.
        serving_app = app;
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    static bool prepared = false;
    // The default context lasts as long as the process, and a scheme is to be registered only once
    // on it.
    if (!prepared) {
        prepared = true;
        std::string directory = web_extensions_directory();
        // WebKit reads this setting when it starts a web process, so this function has to run
        // before the first page loads.
        if (!directory.empty())
            webkit_web_context_set_web_extensions_directory(context, directory.c_str());
        // A missing extension is only reported: windows still open, without the script bridge.
        if (!extension_present(directory))
            report_missing_extension(directory);
        keep_cookies(context);
        const std::string scheme{app_scheme.data(), app_scheme.size()};
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, nullptr,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // Secure keeps the program's own pages from being treated as insecure content, and
        // CORS-enabled lets cross-origin requests to the scheme go through the usual CORS checks.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        register_offline_scheme(context);
    }
    // Borrowed from WebKit: the caller must not unref it.
    return context;
}

} // namespace qovra::framework
