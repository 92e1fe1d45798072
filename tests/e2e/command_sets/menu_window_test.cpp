// Menus shown for real: a window menu bar, a popup under Xvfb, and activations reaching the
// page's listener; and resource ids that mean nothing to another page.
#include "framework/command_sets/builtin_sets.h"
#include "qovra/build_config.h"
#include "sets_host.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace qovra::test {
namespace {

using json = nlohmann::json;
using framework::Application;

// Gives an empty string for an item with no label child, such as a separator. GtkAccelLabel is a
// kind of GtkLabel, and its text leaves out the accelerator, so an item showing Ctrl+O still reads
// as plain "Open".
std::string label_of(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child != nullptr && GTK_IS_LABEL(child))
        return gtk_label_get_text(GTK_LABEL(child));
    return {};
}

// The widgets are borrowed from the container: they hold no extra reference and may dangle once
// the menu changes, so use them within the same GUI callback.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
    std::vector<GtkWidget*> all;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* it = list; it != nullptr; it = it->next)
        all.push_back(GTK_WIDGET(it->data));
    // The list is a copy made for the caller, so its cells are freed here while the widgets in it
    // stay with the container.
    g_list_free(list);
    return all;
}

// Searches depth first and returns the first menu bar found, or null when the tree has none.
GtkWidget* find_menu_bar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    for (GtkWidget* child : children_of(widget)) {
        if (GtkWidget* found = find_menu_bar(child))
            return found;
    }
    return nullptr;
}

// Looks at direct children only and wants the exact text. "Open" is therefore not found from the
// menu bar; the caller first finds "File" and then searches its submenu.
GtkWidget* item_labelled(GtkWidget* shell, std::string_view text) {
    for (GtkWidget* child : children_of(shell)) {
        if (GTK_IS_MENU_ITEM(child) && label_of(child) == text)
            return child;
    }
    return nullptr;
}

// The shown popup menus: GTK puts each in a popup window of its own.
std::vector<GtkWidget*> shown_popup_menus() {
    std::vector<GtkWidget*> menus;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
        GtkWidget* top = GTK_WIDGET(it->data);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(top));
        // A GtkMenu sits in its popup window even while closed, so the File submenu turns up in
        // this list too. The mapped test is what limits the result to menus that are on screen.
        if (gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP && child != nullptr &&
            GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            menus.push_back(child);
    }
    g_list_free(toplevels);
    return menus;
}

// A key press in the window, as the keyboard would deliver it; true when something took it.
bool press_key(GtkWidget* window, guint keyval, GdkModifierType mods) {
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    // Without it, each key press would release the window once too often.
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    key->key.keyval = keyval;
    key->key.state = mods;
    key->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // GTK looks accelerators up by hardware keycode, modifier state and group, so setting the
    // keyval alone would match nothing. The first keymap entry that produces the keyval is used.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
        key->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        key->key.group = static_cast<guint8>(keys[0].group);
    }
    // The pointer is still null when the keymap has no entry, which g_free accepts.
    g_free(keys);
    // This tries the window's accelerators and mnemonics and does not pass the key to the focused
    // widget, so text input in the page cannot make the result true. The item's activation runs
    // before the call returns.
    bool handled = gtk_window_activate_key(GTK_WINDOW(window), &key->key);
    gdk_event_free(key);
    return handled;
}

// A separator has no text, so it is written as "-" to tell it from an item whose label is empty.
std::vector<std::string> labels_of(GtkWidget* shell) {
    std::vector<std::string> labels;
    for (GtkWidget* item : children_of(shell))
        labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : label_of(item));
    return labels;
}

// Compares the accelerator the label displays, which is separate from the key the window reacts
// to; press_key covers the latter. The modifiers must match exactly, so Ctrl+Shift+P is not taken
// for Ctrl+P. The item's child must be a GtkAccelLabel.
bool accel_is(GtkWidget* item, guint keyval, GdkModifierType mods) {
    guint key = 0;
    GdkModifierType shown{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), &key, &shown);
    return key == keyval && shown == mods;
}

// What the driver saw, kept for checking after run_page has returned and the driver thread has
// been joined. Each default is a value the test rejects, except for the empty error, so a step
// that was skipped shows up as a failure.
struct Seen {
    std::vector<std::string> bar;      // the menu bar's top items
    std::vector<std::string> file;     // the File submenu's items
    bool open_accel_is_ctrl_o = false; // the accelerator shown beside Open
    std::vector<std::string> popup;    // the items of the shown popup
    bool popup_mapped = false;
    bool popup_gone = false;          // closed once an item was chosen
    bool accelerator_handled = false; // the key press reached the item
    std::vector<std::string> file_after;
    bool renamed_accel_is_ctrl_p = false;
    // Starts as true because the test expects false: if the second look at the menu ends early,
    // the check still fails.
    bool old_key_still_works = true;
    bool new_key_works = false;
    std::string error;
};

// The listener is registered and the rids are stored before the bar is shown, so no activation can
// arrive too early. The ready report goes out last, after the popup call has been answered. On the
// first "open" event the listener renames the item, changes its key and appends "Recent", and
// reports only when those calls are answered. window.changed keeps the second "open" event from
// appending "Recent" again.
const char* menu_page = R"js(
(async function () {
  await native.listen('qovra://menu-event', async function (e) {
    const report_value = { event: e.payload };
    if (e.payload.id === 'wrap')
      report_value.checked = await call('plugin:menu|is_checked', { rid: window.wrapRid });
    if (e.payload.id === 'open' && !window.changed) {
      window.changed = true;
      await call('plugin:menu|set_text', { rid: window.openRid, text: 'Open file' });
      await call('plugin:menu|set_accelerator', { rid: window.openRid, accelerator: 'Ctrl+P' });
      await call('plugin:menu|append', { rid: window.fileRid, items: [
        { kind: 'MenuItem', options: { id: 'recent', text: 'Recent' } }] });
    }
    report(report_value);
  });
  const bar = await call('plugin:menu|new', { kind: 'Menu', options: { id: 'bar', items: [
    { kind: 'Submenu', options: { id: 'file', text: 'File', items: [
      { kind: 'MenuItem', options: { id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+O' } },
      { kind: 'Check', options: { id: 'wrap', text: 'Wrap' } },
      { kind: 'Predefined', options: { item: 'Separator' } } ] } } ] } });
  const wrap = await call('plugin:menu|get', { rid: bar.value.rid, id: 'wrap' });
  window.wrapRid = wrap.value.rid;
  window.openRid = (await call('plugin:menu|get', { rid: bar.value.rid, id: 'open' })).value.rid;
  window.fileRid = (await call('plugin:menu|get', { rid: bar.value.rid, id: 'file' })).value.rid;
  const shown = await call('plugin:menu|set_as_window_menu', { rid: bar.value.rid });
  const placed = await call('plugin:webview|webview_position', {});
  const context = await call('plugin:menu|new', { kind: 'Menu', options: { items: [
    { kind: 'MenuItem', options: { id: 'ctx-one', text: 'Context One' } },
    { kind: 'MenuItem', options: { id: 'ctx-two', text: 'Context Two', enabled: false } } ] } });
  const popped = await call('plugin:menu|popup', { rid: context.value.rid, at: { x: 40, y: 50 } });
  report({ ready: true, shown: shown, placed: placed, popped: popped });
})();
)js";

TEST(MenuWindow, WindowMenuPopupAndActivationsReachThePage) {
    QOVRA_REQUIRE_SANDBOX();
    Seen seen;
    PageOptions options;
    options.script = menu_page;
    options.reports = 5; // ready, then ctx-one, open, wrap and open again
    // The driver runs on a thread of its own while run_page runs the application, so every GTK
    // call in it has to go through on_gui.
    options.driver = [&](Application& app, HttpsServer& server) {
        if (!server.wait_for_reports(1, std::chrono::seconds(20))) {
            seen.error = "the page never got ready";
            return;
        }
        // Let the popup map.
        wait_until([&] { return on_gui<bool>(app, [] { return !shown_popup_menus().empty(); }); },
                   std::chrono::seconds(5));
        // The returned bool carries no meaning here; the findings travel through seen. The same
        // holds for the second look below.
        on_gui<bool>(app, [&] {
            auto window = app.window("main");
            GtkWidget* bar = window ? find_menu_bar(window->state()->window) : nullptr;
            if (bar == nullptr) {
                seen.error = "no menu bar in the window";
                return true;
            }
            for (GtkWidget* item : children_of(bar))
                seen.bar.push_back(label_of(item));
            // The items of File hang in a separate submenu and are not children of the File item
            // in the bar, hence the lookup in two steps.
            GtkWidget* file = item_labelled(bar, "File");
            GtkWidget* submenu = file ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(file)) : nullptr;
            if (submenu != nullptr) {
                for (GtkWidget* item : children_of(submenu))
                    seen.file.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : label_of(item));
                if (GtkWidget* open = item_labelled(submenu, "Open")) {
                    guint key = 0;
                    GdkModifierType mods{};
                    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(open))),
                                              &key, &mods);
                    // The page asked for CmdOrCtrl+O, which has to come out as Ctrl here. GTK
                    // keeps accelerator keyvals in lower case, so the comparison is with
                    // GDK_KEY_o.
                    seen.open_accel_is_ctrl_o = key == GDK_KEY_o && mods == GDK_CONTROL_MASK;
                }
            }
            auto popups = shown_popup_menus();
            // Only the context menu should be mapped, since File was never opened. With none or
            // several, popup stays empty and the expectations on it fail.
            if (popups.size() == 1) {
                seen.popup_mapped = true;
                // The labels are read before an item is chosen, because choosing one closes the
                // menu.
                for (GtkWidget* item : children_of(popups[0]))
                    seen.popup.push_back(label_of(item));
                // Choosing an item closes the popup and then activates the item, as a click does.
                if (GtkWidget* one = item_labelled(popups[0], "Context One"))
                    gtk_menu_shell_activate_item(GTK_MENU_SHELL(popups[0]), one, TRUE);
            }
            if (submenu != nullptr) {
                // Open is reached through its accelerator, as a key press in the window.
                seen.accelerator_handled =
                    press_key(window->state()->window, GDK_KEY_o, GDK_CONTROL_MASK);
                // Wrap has no accelerator, so it is activated directly. For a check item this also
                // toggles the mark, which the page then reads back through is_checked.
                if (GtkWidget* wrap = item_labelled(submenu, "Wrap"))
                    gtk_menu_item_activate(GTK_MENU_ITEM(wrap));
            }
            return true;
        });
        // Four reports are ready, ctx-one, open and wrap. The page sends the one for open only
        // after its changes are answered, so by then the menu has its new text, key and item.
        server.wait_for_reports(4, std::chrono::seconds(10));
        // The page renamed Open, gave it another key and added an item while the menu was shown.
        on_gui<bool>(app, [&] {
            // Everything is looked up afresh, because the page has changed the menu since the
            // first look and the earlier pointers were only borrowed.
            auto window = app.window("main");
            GtkWidget* bar = window ? find_menu_bar(window->state()->window) : nullptr;
            GtkWidget* file = bar ? item_labelled(bar, "File") : nullptr;
            GtkWidget* submenu = file ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(file)) : nullptr;
            if (submenu == nullptr)
                return true;
            seen.file_after = labels_of(submenu);
            GtkWidget* open = item_labelled(submenu, "Open file");
            // The item is null when the rename did not take effect, and the result is then false.
            seen.renamed_accel_is_ctrl_p = open && accel_is(open, GDK_KEY_p, GDK_CONTROL_MASK);
            // If Ctrl+O were still bound, it would also send an extra "open" event and upset the
            // count of two below.
            seen.old_key_still_works =
                press_key(window->state()->window, GDK_KEY_o, GDK_CONTROL_MASK);
            // The new key reaches the same item, whose id is still "open" although its text is now
            // "Open file". This gives the fifth report.
            seen.new_key_works = press_key(window->state()->window, GDK_KEY_p, GDK_CONTROL_MASK);
            return true;
        });
        server.wait_for_reports(5, std::chrono::seconds(10));
        // The application keeps running until the driver returns, even with all five reports in,
        // so on_gui can still be used here.
        seen.popup_gone = wait_until(
            [&] { return on_gui<bool>(app, [] { return shown_popup_menus().empty(); }); },
            std::chrono::seconds(5));
    };
    // The driver holds seen by reference. That works because run_page joins the driver thread
    // before it returns.
    auto run = run_page(std::move(options));
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(seen.error, "");

    ASSERT_FALSE(run.reports.empty());
    // The ready report comes first because the listener reports only on activations, and the
    // driver activates nothing until one report is in.
    json ready = run.reports[0];
    // A call that resolves with undefined is reported as null by the page helper, so these two
    // commands return nothing.
    EXPECT_EQ(ready["shown"], json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(ready["popped"], json({{"ok", true}, {"value", nullptr}}));
    // The web view now sits below the menu bar.
    EXPECT_GT(ready["placed"]["value"]["y"].get<int>(), 0) << ready.dump();

    EXPECT_EQ(seen.bar, std::vector<std::string>({"File"}));
    EXPECT_EQ(seen.file, std::vector<std::string>({"Open", "Wrap", "-"}));
    EXPECT_TRUE(seen.open_accel_is_ctrl_o);
    EXPECT_TRUE(seen.popup_mapped);
    EXPECT_EQ(seen.popup, std::vector<std::string>({"Context One", "Context Two"}));
    EXPECT_TRUE(seen.popup_gone);
    EXPECT_TRUE(seen.accelerator_handled);
    EXPECT_EQ(seen.file_after, std::vector<std::string>({"Open file", "Wrap", "-", "Recent"}));
    EXPECT_TRUE(seen.renamed_accel_is_ctrl_p);
    EXPECT_FALSE(seen.old_key_still_works);
    EXPECT_TRUE(seen.new_key_works);

    // The remaining reports are matched by content, not by position. The first open waits for
    // three calls before it reports and wrap for only one, so wrap may arrive first.
    std::vector<json> events(run.reports.begin() + 1, run.reports.end());
    auto has = [&](const json& wanted) {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    };
    EXPECT_TRUE(has({{"event", {{"id", "ctx-one"}}}})) << json(events).dump();
    // One event comes from Ctrl+O before the change and one from Ctrl+P after it.
    EXPECT_EQ(std::count(events.begin(), events.end(), json({{"event", {{"id", "open"}}}})), 2)
        << json(events).dump();
    // A click on a check item flips it, and the page sees the new state.
    EXPECT_TRUE(has({{"event", {{"id", "wrap"}}}, {"checked", {{"ok", true}, {"value", true}}}}))
        << json(events).dump();
}

// One page plays both parts, chosen by its query string. Without a rid it creates an image and a
// menu item and reports their ids; with one it tries to use those ids. The awaits run in the order
// written, so size and text are read before the image is closed. The image's value is the id
// itself, while the menu's is an object with a rid field.
const char* two_pages = R"js(
(async function () {
  const given = new URLSearchParams(location.search).get('rid');
  if (given === null) {
    const image = await call('plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 });
    const menu = await call('plugin:menu|new', { kind: 'MenuItem', options: { text: 'Mine' } });
    report({ page: 'first', image: image, menu: menu });
    return;
  }
  const rid = Number(given);
  const menuRid = Number(new URLSearchParams(location.search).get('menu'));
  report({ page: 'second',
           size: await call('plugin:image|size', { rid: rid }),
           text: await call('plugin:menu|text', { rid: menuRid }),
           close: await call('plugin:resources|close', { rid: rid }) });
})();
)js";

// The three reports come from the page that creates the resources, from a second window given
// their ids, and from the first window given the same ids.
TEST(Resources, IdsOfOnePageMeanNothingToAnother) {
    QOVRA_REQUIRE_SANDBOX();
    PageOptions options;
    options.script = two_pages;
    options.reports = 3;
    std::string driver_error;
    options.driver = [&](Application& app, HttpsServer& server) {
        if (!server.wait_for_reports(1, std::chrono::seconds(20))) {
            driver_error = "the first page never reported";
            return;
        }
        json first = json::parse(server.reports()[0], nullptr, false);
        framework::WindowConfig config;
        config.label = "private-two";
        // The ids are passed on as plain numbers: image 3 and menu 4 would give "?rid=3&menu=4".
        config.first_page = framework::PageAddress::external(
            std::string(build::platform_origin) + "/sets/page.html?rid=" +
            first["image"]["value"].dump() + "&menu=" + first["menu"]["value"]["rid"].dump());
        auto window = app.build_window(std::move(config));
        if (!window)
            driver_error = window.error();
        // Waiting here fixes the order of the reports and makes sure the other window has tried
        // its close before the owner uses the ids again.
        server.wait_for_reports(2, std::chrono::seconds(20));
        // The owner still has its image after the other page's attempt to close it.
        auto again = app.window("main");
        // This replaces the document that created the resources, yet the ids are expected to work,
        // so they must outlive a navigation within the window.
        if (again)
            again->navigate(std::string(build::platform_origin) +
                            "/sets/page.html?rid=" + first["image"]["value"].dump() +
                            "&menu=" + first["menu"]["value"]["rid"].dump());
    };
    auto run = run_page(std::move(options));
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(driver_error, "");
    // The checks below index all three reports, so a different count has to end the test here.
    ASSERT_EQ(run.reports.size(), 3u);
    int rid = run.reports[0]["image"]["value"].get<int>();
    int menu_rid = run.reports[0]["menu"]["value"]["rid"].get<int>();
    std::string missing = "resource id " + std::to_string(rid) + " not found";
    // All three calls must fail as "not found", the close included. If that close had worked, the
    // owner's size call in the third report would fail.
    EXPECT_EQ(run.reports[1],
              json({{"page", "second"},
                    {"size", {{"ok", false}, {"error", missing}}},
                    {"text",
                     {{"ok", false},
                      {"error", "resource id " + std::to_string(menu_rid) + " not found"}}},
                    {"close", {{"ok", false}, {"error", missing}}}}));
    // Back in its own window the ids still work.
    EXPECT_EQ(run.reports[2],
              json({{"page", "second"},
                    {"size", {{"ok", true}, {"value", {{"width", 1}, {"height", 1}}}}},
                    {"text", {{"ok", true}, {"value", "Mine"}}},
                    {"close", {{"ok", true}, {"value", nullptr}}}}));
}

} // namespace
} // namespace qovra::test
