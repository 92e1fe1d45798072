#include "framework/web_context.h"

#include "framework/app_shared.h"
#include "framework/page_address.h"

#include <filesystem>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <system_error>
#include <webkit2/webkit2.h>

namespace qovra::framework {
namespace {

std::mutex serving_mutex;
std::weak_ptr<AppShared> serving_app;

// Beside the executable, as installed and as built: <bin>/../lib/qovra-quran/web-extensions.
std::string web_extensions_directory() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (exe.parent_path() / ".." / "lib" / "qovra-quran" / "web-extensions")
        .lexically_normal()
        .string();
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::shared_ptr<AppShared> app;
    {
        std::lock_guard lock(serving_mutex);
        app = serving_app.lock();
    }
    const char* requested = webkit_uri_scheme_request_get_path(request);
    std::string_view path = requested != nullptr && *requested != '\0' ? requested : "/";
    const Asset* asset = nullptr;
    if (app) {
        auto found = app->context.assets.find(path);
        if (found != app->context.assets.end())
            asset = &found->second;
    }
    if (asset == nullptr) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %.*s",
                                    static_cast<int>(path.size()), path.data());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset->bytes.size()),
                                     asset->mime_type.empty() ? nullptr : asset->mime_type.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

WebKitWebContext* prepare_web_context(const std::shared_ptr<AppShared>& app) {
    {
        std::lock_guard lock(serving_mutex);
        serving_app = app;
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        std::string directory = web_extensions_directory();
        if (!directory.empty())
            webkit_web_context_set_web_extensions_directory(context, directory.c_str());
        const std::string scheme{app_scheme.data(), app_scheme.size()};
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, nullptr,
                                               nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    return context;
}

} // namespace qovra::framework
