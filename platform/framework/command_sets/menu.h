// Menus held by pages: a tree of items, and the GTK widgets each item is shown as right now.
#pragma once

#include "framework/command_sets/image.h"
#include "framework/command_sets/resource_table.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace qovra::framework::sets {

enum class MenuKind { Menu, Submenu, Item, Check, Icon, Predefined };

enum class PredefinedItem {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    About,
    Services,
};

std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
std::optional<PredefinedItem> predefined_item_from_name(std::string_view name);
std::string_view predefined_item_text(PredefinedItem item);

// "CmdOrCtrl+Shift+Q" -> "<Control><Shift>q": the accelerator in the toolkit's own notation.
std::expected<std::string, std::string> accelerator_to_gtk(std::string_view accelerator);

class MenuNode final : public Resource {
public:
    MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}

    MenuKind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }

    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator; // as the page wrote it; empty: none
    std::shared_ptr<Image> icon;
    PredefinedItem predefined = PredefinedItem::Separator;

    const std::vector<std::shared_ptr<MenuNode>>& children() const { return children_; }
    // Fails for a plain item, for a top-level menu as a child, and for an item that would end
    // up inside itself.
    std::expected<void, std::string> insert(std::size_t position,
                                            std::vector<std::shared_ptr<MenuNode>> items);
    std::expected<void, std::string> remove(const MenuNode* item);
    std::shared_ptr<MenuNode> remove_at(std::size_t position);
    // Depth first, this menu's own items before their submenus' items.
    std::shared_ptr<MenuNode> find(std::string_view id) const;
    bool contains(const MenuNode* item) const;

    // GUI thread only: the widgets showing this item, and the shells showing its children.
    std::vector<GtkWidget*> widgets;
    std::vector<GtkWidget*> shells;

private:
    MenuKind kind_;
    std::string id_;
    std::vector<std::shared_ptr<MenuNode>> children_;
};

} // namespace qovra::framework::sets
