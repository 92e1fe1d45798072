/*
 * Checks the menu tree and its name tables, without showing a menu. Nodes are shared pointers that
 * hold their children in order; insert refuses whatever would break the tree, and find and
 * contains look through submenus as well. Accelerator strings from pages are translated to GTK's
 * notation, and GTK's own parser confirms each accepted result.
 */
#include "framework/command_sets/menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace qovra::framework::sets {
namespace {

std::shared_ptr<MenuNode> node(MenuKind kind, std::string id) {
    return std::make_shared<MenuNode>(kind, std::move(id));
}

// Lists direct children only, in their order, so a test can compare a whole level at once.
std::vector<std::string> ids(const MenuNode& menu) {
    std::vector<std::string> all;
    for (const auto& child : menu.children())
        all.push_back(child->id());
    return all;
}

TEST(MenuModel, AcceleratorsInTheToolkitsNotation) {
    struct Case {
        std::string page;
        std::string gtk; // empty: refused
    };
    // Plus is both separator and key: in Ctrl++ the second one is the key, while Ctrl+ has no key
    // and is refused. Modifier names ignore case, and repeated ones merge, so Ctrl+Control+X gives
    // a single <Control>. Letters come out in lower case.
    for (const auto& c : std::vector<Case>{
             {"CmdOrCtrl+Q", "<Control>q"},
             {"ctrl+shift+s", "<Control><Shift>s"},
             {"Alt+F4", "<Alt>F4"},
             {"Super+Space", "<Super>space"},
             {"Shift+PageDown", "<Shift>Page_Down"},
             {"CommandOrControl+Plus", "<Control>plus"},
             {"Ctrl++", "<Control>plus"},
             {"Ctrl+Control+X", "<Control>x"},
             {"F12", "F12"},
             {"7", "7"},
             {"F25", ""},
             {"Hyper+A", ""},
             {"Ctrl+", ""},
             {"", ""},
             {"Ctrl+Banana", ""},
         }) {
        auto gtk = accelerator_to_gtk(c.page);
        if (c.gtk.empty()) {
            // Reading *gtk in the message is fine, because the message is built only when the
            // assertion fails, and then there is a value.
            ASSERT_FALSE(gtk) << c.page << " gave " << *gtk;
            EXPECT_EQ(gtk.error(), "invalid accelerator `" + c.page + "`");
            continue;
        }
        ASSERT_TRUE(gtk) << c.page;
        EXPECT_EQ(*gtk, c.gtk);
        // The toolkit understands what we give it.
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(gtk->c_str(), &key, &mods);
        // gtk_accelerator_parse reports failure by setting the key to 0.
        EXPECT_NE(key, 0u) << *gtk;
    }
}

TEST(MenuModel, InsertRemoveAndFind) {
    auto bar = node(MenuKind::Menu, "bar");
    auto file = node(MenuKind::Submenu, "file");
    auto open = node(MenuKind::Item, "open");
    auto save = node(MenuKind::Item, "save");
    auto quit = node(MenuKind::Predefined, "quit");
    ASSERT_TRUE(bar->insert(0, {file}));
    ASSERT_TRUE(file->insert(0, {open, quit}));
    // Position 1 lies between the two existing children, so save goes in before quit.
    ASSERT_TRUE(file->insert(1, {save}));
    EXPECT_EQ(ids(*file), std::vector<std::string>({"open", "save", "quit"}));
    // With three children, position 4 is beyond even the place after the last one.
    EXPECT_EQ(file->insert(4, {save}).error(), "position 4 is out of range");
    EXPECT_EQ(open->insert(0, {save}).error(), "only a menu or a submenu holds items");

    // save is a child of file and not of bar, so the search has to descend.
    EXPECT_EQ(bar->find("save"), save);
    EXPECT_EQ(bar->find("nothing"), nullptr);
    EXPECT_TRUE(bar->contains(quit.get()));

    // remove_at hands back the node it took out, or null when there is none at that position.
    // Removing by pointer reports an absent item as an error instead.
    EXPECT_EQ(file->remove_at(1), save);
    EXPECT_EQ(file->remove_at(5), nullptr);
    ASSERT_TRUE(file->remove(quit.get()));
    EXPECT_EQ(file->remove(quit.get()).error(), "the item is not in this menu");
    EXPECT_EQ(ids(*file), std::vector<std::string>({"open"}));
}

TEST(MenuModel, NoCyclesAndNoMenusInsideMenus) {
    auto bar = node(MenuKind::Menu, "bar");
    auto outer = node(MenuKind::Submenu, "outer");
    auto inner = node(MenuKind::Submenu, "inner");
    // With inner below outer, putting outer into inner would close a loop through two levels; the
    // direct case is tried first.
    ASSERT_TRUE(outer->insert(0, {inner}));
    EXPECT_EQ(outer->insert(0, {outer}).error(), "a submenu cannot hold itself");
    // Showing such a tree would never end.
    EXPECT_EQ(inner->insert(0, {outer}).error(), "a submenu cannot hold itself");
    EXPECT_EQ(outer->insert(0, {bar}).error(), "a menu cannot be an item; use a submenu");
    // A refused insert leaves the target as it was.
    EXPECT_EQ(ids(*inner), std::vector<std::string>{});
}

TEST(MenuModel, KindAndPredefinedNames) {
    EXPECT_EQ(menu_kind_from_name("Check"), MenuKind::Check);
    // Kind names are matched with their exact case.
    EXPECT_EQ(menu_kind_from_name("check"), std::nullopt);
    EXPECT_EQ(menu_kind_name(MenuKind::Item), "MenuItem");
    EXPECT_EQ(predefined_item_from_name("SelectAll"), PredefinedItem::SelectAll);
    EXPECT_EQ(predefined_item_from_name("Explode"), std::nullopt);
    EXPECT_EQ(predefined_item_text(PredefinedItem::CloseWindow), "Close Window");
}

} // namespace
} // namespace qovra::framework::sets
