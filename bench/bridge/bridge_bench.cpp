// Round trip of a trivial command through the script bridge (invoke to settled promise), beside
// the floor measured in the same run: a bare WebKitGTK page posting to a plain script message
// handler that replies. Prints both and their ratio; asserts nothing.
#include "framework/application.h"
#include "framework/call.h"

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <string>
#include <webkit2/webkit2.h>

namespace {

using namespace qovra::framework;
using nlohmann::json;

constexpr int sequential_calls = 3000;
constexpr int concurrent_calls = 3000;

// Fills in `result` with {sequential_ms, concurrent_ms}. `send(i)` returns a promise.
std::string measuring_script(const std::string& send) {
    return R"(
      (async function () {
        const send = function (i) { return )" +
           send + R"(; };
        for (let i = 0; i < 200; ++i) await send(i); // warm-up
        let start = performance.now();
        for (let i = 0; i < )" +
           std::to_string(sequential_calls) + R"(; ++i) await send(i);
        const sequential = performance.now() - start;
        start = performance.now();
        const all = [];
        for (let i = 0; i < )" +
           std::to_string(concurrent_calls) + R"(; ++i) all.push(send(i));
        await Promise.all(all);
        const concurrent = performance.now() - start;
        finish({ sequential_ms: sequential, concurrent_ms: concurrent });
      })();)";
}

struct Figures {
    double sequential_ms = 0;
    double concurrent_ms = 0;
    bool ok = false;
};

Figures figures_from(const json& value) {
    Figures figures;
    if (value.is_object() && value.contains("sequential_ms") && value.contains("concurrent_ms")) {
        figures.sequential_ms = value["sequential_ms"].get<double>();
        figures.concurrent_ms = value["concurrent_ms"].get<double>();
        figures.ok = true;
    }
    return figures;
}

// --- The floor: a bare page and a script message handler with reply ---------------------------

struct FloorRun {
    GMainLoop* loop = nullptr;
    Figures figures;
};

gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer data) {
    auto* run = static_cast<FloorRun*>(data);
    if (jsc_value_is_object(value)) {
        gchar* text = jsc_value_to_json(value, 0);
        run->figures = figures_from(json::parse(text != nullptr ? text : "", nullptr, false));
        g_free(text);
        g_main_loop_quit(run->loop);
    }
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

Figures measure_floor() {
    FloorRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    // A context of its own, so no web-process extension is loaded here.
    WebKitWebContext* context = webkit_web_context_new();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::floor",
                     G_CALLBACK(on_floor_message), &run);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor",
                                                                           nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    std::string page = "<!doctype html><script>function finish(r) { "
                       "window.webkit.messageHandlers.floor.postMessage(r); }" +
                       measuring_script("window.webkit.messageHandlers.floor.postMessage(i)") +
                       "</script>";
    webkit_web_view_load_html(view, page.c_str(), "https://floor.invalid/");
    guint timeout = g_timeout_add_seconds(
        120,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        run.loop);
    g_main_loop_run(run.loop);
    g_source_remove(timeout);
    gtk_widget_destroy(window);
    g_object_unref(content);
    g_object_unref(context);
    g_main_loop_unref(run.loop);
    return run.figures;
}

// --- The framework: invoke of a command that resolves null -----------------------------------

Figures measure_framework() {
    auto figures = std::make_shared<Figures>();
    Context context;
    context.identity = {"bridge-bench", "1.0.0", "io.qovra.bench.bridge"};
    std::string page = "<!doctype html><script>function finish(r) { "
                       "window.__QOVRA_NATIVE__.invoke('bench_done', r); }" +
                       measuring_script("window.__QOVRA_NATIVE__.invoke('bench_noop', {i: i})") +
                       "</script>";
    context.assets["/index.html"] = Asset{{page.begin(), page.end()}, "text/html"};
    context.access_table.own_manifest = true;
    for (const char* key : {"bench_noop", "bench_done"}) {
        CapabilityGrant grant{GrantContext::local(), {LabelPattern("main")}, {}, std::nullopt};
        context.access_table.allowed[key].push_back(grant);
    }

    ApplicationBuilder builder;
    builder.invoke_handler([figures](Call&& call) {
        if (call.command() == "bench_noop") {
            call.resolve(nullptr);
            return true;
        }
        if (call.command() == "bench_done") {
            if (const auto* body = std::get_if<json>(&call.args().body()))
                *figures = figures_from(*body);
            call.resolve(nullptr);
            call.app().exit(0);
            return true;
        }
        return false;
    });
    builder.setup([](Application& app) -> std::expected<void, std::string> {
        WindowConfig config;
        config.label = "main";
        config.title = "bridge bench";
        config.inner_size = {400, 300};
        auto window = app.build_window(config);
        if (!window)
            return std::unexpected(window.error());
        return {};
    });
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "bridge bench: %s\n", app.error().c_str());
        return {};
    }
    Application handle = *app;
    guint timeout = g_timeout_add_seconds(
        120,
        [](gpointer data) {
            static_cast<Application*>(data)->exit(1);
            return G_SOURCE_REMOVE;
        },
        &handle);
    auto ran = app->run();
    g_source_remove_by_user_data(&handle);
    (void)timeout;
    if (!ran)
        std::fprintf(stderr, "bridge bench: %s\n", ran.error().c_str());
    return *figures;
}

void print_row(const char* what, double framework, double floor) {
    std::printf("%-34s %12.1f %12.1f %8.2f\n", what, framework, floor,
                floor > 0 ? framework / floor : 0.0);
}

} // namespace

int main() {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "bridge bench: no display\n");
        return 1;
    }
    Figures floor = measure_floor();
    Figures framework = measure_framework();
    if (!floor.ok || !framework.ok) {
        std::fprintf(stderr, "bridge bench: a measurement did not finish (floor %s, bridge %s)\n",
                     floor.ok ? "ok" : "missing", framework.ok ? "ok" : "missing");
        return 1;
    }
    auto per_call_us = [](double ms, int calls) {
        return ms * 1000.0 / calls;
    };
    auto per_second = [](double ms, int calls) {
        return ms > 0 ? calls * 1000.0 / ms : 0.0;
    };
    std::printf("script bridge vs. bare script message handler (same run, same display)\n");
    std::printf("%-34s %12s %12s %8s\n", "", "bridge", "floor", "ratio");
    print_row("round trip, one at a time (us)",
              per_call_us(framework.sequential_ms, sequential_calls),
              per_call_us(floor.sequential_ms, sequential_calls));
    print_row("calls per second, one at a time",
              per_second(framework.sequential_ms, sequential_calls),
              per_second(floor.sequential_ms, sequential_calls));
    print_row("calls per second, all at once",
              per_second(framework.concurrent_ms, concurrent_calls),
              per_second(floor.concurrent_ms, concurrent_calls));
    return 0;
}
