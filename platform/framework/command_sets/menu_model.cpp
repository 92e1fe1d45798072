/*
 * Holds the part of menus that needs no toolkit: name tables, the accelerator translation and the
 * item tree. Names are looked up by linear search in small constant tables, in both directions for
 * kinds. The tree is made of shared nodes whose insert refuses cycles, and find and contains rely
 * on that, since they recurse without a depth limit. Changing the tree touches only the child
 * lists; the widget and shell lists of a node stay as they were.
 */
#include "framework/command_sets/menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qovra::framework::sets {
namespace {

std::string lower(std::string_view text) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char may hold for non-ASCII bytes.
    std::string out;
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Read in both directions, so each name and each kind may appear only once. Matching is
// case-sensitive.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kinds{{
    {"Menu", MenuKind::Menu},
    {"Submenu", MenuKind::Submenu},
    {"MenuItem", MenuKind::Item},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
    {"Predefined", MenuKind::Predefined},
}};

// Pairs the name used in calls with the label shown to the user, which can differ, as `Fullscreen`
// and `Toggle Full Screen` do.
struct PredefinedName {
    std::string_view name;
    PredefinedItem item;
    std::string_view text;
};

constexpr std::array<PredefinedName, 17> predefined_names{{
    {"Separator", PredefinedItem::Separator, ""},
    {"Copy", PredefinedItem::Copy, "Copy"},
    {"Cut", PredefinedItem::Cut, "Cut"},
    {"Paste", PredefinedItem::Paste, "Paste"},
    {"SelectAll", PredefinedItem::SelectAll, "Select All"},
    {"Undo", PredefinedItem::Undo, "Undo"},
    {"Redo", PredefinedItem::Redo, "Redo"},
    {"Minimize", PredefinedItem::Minimize, "Minimize"},
    {"Maximize", PredefinedItem::Maximize, "Maximize"},
    {"Fullscreen", PredefinedItem::Fullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedItem::Hide, "Hide"},
    {"HideOthers", PredefinedItem::HideOthers, "Hide Others"},
    {"ShowAll", PredefinedItem::ShowAll, "Show All"},
    {"CloseWindow", PredefinedItem::CloseWindow, "Close Window"},
    {"Quit", PredefinedItem::Quit, "Quit"},
    {"About", PredefinedItem::About, "About"},
    {"Services", PredefinedItem::Services, "Services"},
}};

// Key names pages write, in the toolkit's names; single letters and digits pass as they are.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> key_names{{
    {"enter", "Return"},
    {"return", "Return"},
    {"space", "space"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"equal", "equal"},
    {"semicolon", "semicolon"},
}};

} // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
    for (const auto& [text, kind] : kinds) {
        if (text == name)
            return kind;
    }
    return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
    for (const auto& [text, known] : kinds) {
        if (known == kind)
            return text;
    }
    return "";
}

std::optional<PredefinedItem> predefined_item_from_name(std::string_view name) {
    for (const auto& entry : predefined_names) {
        if (entry.name == name)
            return entry.item;
    }
    return std::nullopt;
}

std::string_view predefined_item_text(PredefinedItem item) {
    for (const auto& entry : predefined_names) {
        if (entry.item == item)
            return entry.text;
    }
    return "";
}

// Splits at each plus sign, treats all parts but the last as modifiers and the last as the key.
// `CmdOrCtrl+Shift+Q` splits into three parts, the first two become `<Control><Shift>`, and the
// key is lowered to `q`. An unknown part fails the whole accelerator; nothing is dropped silently.
std::expected<std::string, std::string> accelerator_to_gtk(std::string_view accelerator) {
    auto invalid = [&] {
        return std::unexpected("invalid accelerator `" + std::string(accelerator) + "`");
    };
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        // In `Ctrl++` the first plus ends `Ctrl` and sets start to 5; the second is found at 5,
        // the last position, and so is the key. In `Ctrl+` the plus at 4 is not at start, so it
        // only separates, and the empty key left behind is refused at the end.
        std::size_t plus = accelerator.find('+', start);
        // A trailing "++" names the plus key itself.
        if (plus != std::string_view::npos && plus + 1 == accelerator.size() && plus == start) {
            parts.emplace_back("plus");
            break;
        }
        if (plus == std::string_view::npos) {
            parts.emplace_back(accelerator.substr(start));
            break;
        }
        parts.emplace_back(accelerator.substr(start, plus - start));
        start = plus + 1;
    }
    std::string modifiers;
    // Stops before the last part, so a lone `Shift` is taken as a key and refused.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string name = lower(parts[i]);
        std::string_view gtk;
        if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" ||
            name == "control" || name == "cmd" || name == "command")
            gtk = "<Control>";
        else if (name == "shift")
            gtk = "<Shift>";
        else if (name == "alt" || name == "option")
            gtk = "<Alt>";
        else if (name == "super" || name == "meta")
            gtk = "<Super>";
        else
            return invalid();
        // Different names can mean the same modifier: `Ctrl+Cmd+C` gives `<Control>c`, with the
        // modifier once.
        if (modifiers.find(gtk) == std::string::npos)
            modifiers += gtk;
    }
    // The loop above adds a part before each way out, so back() always has an element.
    const std::string& key = parts.back();
    std::string name = lower(key);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return modifiers + name;
    // A bare `f` has already returned as a letter. Going through a number normalises the name, so
    // `F05` becomes `F5`, while `F0` and `F25` are refused.
    if (name.size() >= 2 && name[0] == 'f' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(c); })) {
        int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24)
            return modifiers + "F" + std::to_string(number);
        return invalid();
    }
    for (const auto& [page_name, gtk_name] : key_names) {
        if (page_name == name)
            return modifiers + std::string(gtk_name);
    }
    return invalid();
}

// Checks all items before changing anything, so a refused call leaves the menu as it was. A
// position equal to the number of children appends. The pointers in `items` must not be null, as
// they are followed unchecked.
std::expected<void, std::string> MenuNode::insert(std::size_t position,
                                                  std::vector<std::shared_ptr<MenuNode>> items) {
    if (!is_container())
        return std::unexpected(std::string("only a menu or a submenu holds items"));
    if (position > children_.size())
        return std::unexpected("position " + std::to_string(position) + " is out of range");
    for (const auto& item : items) {
        if (item->kind() == MenuKind::Menu)
            return std::unexpected(std::string("a menu cannot be an item; use a submenu"));
        // If A holds B, putting A into B is refused because A already contains B. Such a loop
        // would send find and contains into endless recursion and keep the shared pointers from
        // ever being released.
        if (item.get() == this || item->contains(this))
            return std::unexpected(std::string("a submenu cannot hold itself"));
    }
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                     items.end());
    return {};
}

std::expected<void, std::string> MenuNode::remove(const MenuNode* item) {
    // Matches by address, not by id, and only among direct children.
    auto found = std::find_if(children_.begin(), children_.end(),
                              [&](const auto& child) { return child.get() == item; });
    if (found == children_.end())
        return std::unexpected(std::string("the item is not in this menu"));
    children_.erase(found);
    return {};
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
    if (position >= children_.size())
        return nullptr;
    // The copy is taken before the erase, which might otherwise destroy the last reference. Past
    // the end the answer is null, not an error text as in remove.
    auto item = children_[position];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
    return item;
}

// Two passes, so a direct child wins over a nested one with the same id even when the submenu
// comes first. The node itself is not tested.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
    for (const auto& child : children_) {
        if (child->id() == id)
            return child;
    }
    for (const auto& child : children_) {
        if (auto found = child->find(id))
            return found;
    }
    return nullptr;
}

// Looks through all levels below this node but does not count the node itself, which is why insert
// compares against `this` separately.
bool MenuNode::contains(const MenuNode* item) const {
    for (const auto& child : children_) {
        if (child.get() == item || child->contains(item))
            return true;
    }
    return false;
}

} // namespace qovra::framework::sets
