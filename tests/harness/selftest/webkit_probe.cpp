// A bare WebKitGTK window for the harness's own test: opens one address and ends when the page
// sets its title to "done" (exit 0). A certificate it does not trust ends it with exit 2, any
// other failed load with 3, and running out of time with 4.
//
//   harness_webkit_probe URL TIMEOUT_SECONDS [--web-process-sandbox]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

int exit_code = 4;

void finish(int code) {
    exit_code = code;
    gtk_main_quit();
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    if (title != nullptr && std::strcmp(title, "done") == 0) {
        finish(0);
    }
}

gboolean on_tls_error(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                      gpointer) {
    std::fprintf(stderr, "probe: TLS error 0x%x for %s\n", static_cast<unsigned>(flags), uri);
    finish(2);
    return TRUE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
    std::fprintf(stderr, "probe: load failed for %s: %s\n", uri, error->message);
    finish(3);
    return TRUE;
}

gboolean on_timeout(gpointer) {
    std::fprintf(stderr, "probe: timed out\n");
    finish(4);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    bool web_process_sandbox = argc == 4 && std::strcmp(argv[3], "--web-process-sandbox") == 0;
    if (argc != 3 && !web_process_sandbox) {
        std::fprintf(stderr, "usage: %s URL TIMEOUT_SECONDS [--web-process-sandbox]\n", argv[0]);
        return 64;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // Bubblewrap around the web process, as a browser would run it.
    webkit_web_context_set_sandbox_enabled(context, web_process_sandbox);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_object_unref(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_timeout_add_seconds(static_cast<guint>(std::atoi(argv[2])), on_timeout, nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_main();
    gtk_widget_destroy(window);
    return exit_code;
}
