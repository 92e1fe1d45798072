// `plugin:menu|…`: menus and their items as the calling page's resources, shown with GTK.
#include "framework/command_sets/menu.h"
#include "framework/command_sets/menu_view.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"

#include <atomic>

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;
using NodeResult = std::expected<std::shared_ptr<MenuNode>, std::string>;

std::string next_item_id() {
    static std::atomic<std::uint64_t> counter{1};
    return "item-" + std::to_string(counter++);
}

class MenuCommands {
public:
    MenuCommands(std::shared_ptr<SetsState> state, Call& call)
        : state_(std::move(state)), call_(call) {}

    Result run(std::string_view command);

private:
    const std::string& owner() const { return resource_owner(call_); }
    const CallArgs& args() const { return call_.args(); }

    // {rid, id, kind}: the page's handle on an item, registering it when it has none.
    json handle_of(const std::shared_ptr<MenuNode>& node) {
        ResourceId rid = state_->resources.id_of(owner(), node.get());
        if (rid == 0)
            rid = state_->resources.add(owner(), node);
        return json{{"rid", rid}, {"id", node->id()}, {"kind", menu_kind_name(node->kind())}};
    }

    NodeResult node_of(ResourceId rid) { return state_->resources.get<MenuNode>(owner(), rid); }

    NodeResult node_argument(std::string_view key = "rid") {
        auto rid = args().integer<ResourceId>(key);
        if (!rid)
            return std::unexpected(rid.error());
        return node_of(*rid);
    }

    NodeResult create(const json& description, std::string_view key);
    // `options` null reads as no options. Page data is read in place, never copied: a deep
    // submenu tree would otherwise be copied once per level.
    NodeResult create_node(const std::string& kind_name, const json* options, std::string_view key);
    std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string>
    items_from(const json& list, std::string_view key);
    Result add_items(std::string_view command);
    Result remove(bool at);
    Result set_property(std::string_view command);
    Result show(std::string_view command);
    Result create_default();

    std::string invalid(std::string_view key, std::string_view reason) const {
        return args().invalid_args(key, reason);
    }

    Result run_command(std::string_view command);

    std::shared_ptr<SetsState> state_;
    Call& call_;
    // Items this call registered; a refused call leaves the page none of them.
    std::vector<std::shared_ptr<MenuNode>> made_;
};

NodeResult MenuCommands::create(const json& description, std::string_view key) {
    if (!description.is_object())
        return std::unexpected(invalid(key, invalid_type_reason(description, "a menu item")));
    auto kind_field = description.find("kind");
    if (kind_field == description.end() || !kind_field->is_string())
        return std::unexpected(invalid(key, "a menu item needs a `kind`"));
    auto options = description.find("options");
    return create_node(kind_field->get_ref<const std::string&>(),
                       options != description.end() ? &*options : nullptr, key);
}

NodeResult MenuCommands::create_node(const std::string& kind_name, const json* given_options,
                                     std::string_view key) {
    auto kind = menu_kind_from_name(kind_name);
    if (!kind)
        return std::unexpected(invalid(key, "unknown menu item kind " + json(kind_name).dump()));
    static const json no_options = json::object();
    const json& options = given_options != nullptr ? *given_options : no_options;
    if (!options.is_object())
        return std::unexpected(invalid(key, "`options` must be an object"));

    auto text_of =
        [&](std::string_view name) -> std::expected<std::optional<std::string>, std::string> {
        auto found = options.find(name);
        if (found == options.end() || found->is_null())
            return std::nullopt;
        if (!found->is_string())
            return std::unexpected(invalid(
                key, "`" + std::string(name) + "`: " + invalid_type_reason(*found, "a string")));
        return found->get<std::string>();
    };
    auto flag_of = [&](std::string_view name, bool fallback) -> std::expected<bool, std::string> {
        auto found = options.find(name);
        if (found == options.end() || found->is_null())
            return fallback;
        if (!found->is_boolean())
            return std::unexpected(invalid(
                key, "`" + std::string(name) + "`: " + invalid_type_reason(*found, "a boolean")));
        return found->get<bool>();
    };

    auto id = text_of("id");
    auto text = text_of("text");
    auto accelerator = text_of("accelerator");
    auto enabled = flag_of("enabled", true);
    auto checked = flag_of("checked", false);
    for (const auto* failed : {&id, &text, &accelerator}) {
        if (!*failed)
            return std::unexpected(failed->error());
    }
    if (!enabled)
        return std::unexpected(enabled.error());
    if (!checked)
        return std::unexpected(checked.error());
    if (*accelerator) {
        auto valid = accelerator_to_gtk(**accelerator);
        if (!valid)
            return std::unexpected(valid.error());
    }

    auto node = std::make_shared<MenuNode>(*kind, id->value_or(next_item_id()));
    node->text = text->value_or("");
    node->enabled = *enabled;
    node->checked = *checked;
    node->accelerator = accelerator->value_or("");
    if (*kind == MenuKind::Predefined) {
        auto item = text_of("item");
        if (!item)
            return std::unexpected(item.error());
        auto predefined = *item ? predefined_item_from_name(**item) : std::nullopt;
        if (!predefined)
            return std::unexpected(invalid(key, "a predefined item needs a known `item`"));
        node->predefined = *predefined;
    }
    if (*kind == MenuKind::Icon) {
        auto icon = options.find("icon");
        if (icon != options.end() && !icon->is_null()) {
            if (!icon->is_number_unsigned())
                return std::unexpected(invalid(key, "`icon`: expected an image's rid"));
            auto image = state_->resources.get<Image>(owner(), icon->get<ResourceId>());
            if (!image)
                return std::unexpected(image.error());
            node->icon = *image;
        }
    }
    if (node->is_container()) {
        static const json no_items = json::array();
        auto listed = options.find("items");
        auto items = items_from(listed != options.end() ? *listed : no_items, key);
        if (!items)
            return std::unexpected(items.error());
        auto added = node->insert(0, std::move(*items));
        if (!added)
            return std::unexpected(added.error());
    }
    watch_window(state_, call_.window());
    state_->resources.add(owner(), node);
    made_.push_back(node);
    return node;
}

// Each entry the rid of an item the page holds, or a new item's {kind, options}.
std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string>
MenuCommands::items_from(const json& list, std::string_view key) {
    if (!list.is_array())
        return std::unexpected(invalid(key, invalid_type_reason(list, "a sequence of items")));
    std::vector<std::shared_ptr<MenuNode>> items;
    for (const auto& entry : list) {
        NodeResult node =
            entry.is_number_unsigned() ? node_of(entry.get<ResourceId>()) : create(entry, key);
        if (!node)
            return std::unexpected(node.error());
        items.push_back(*node);
    }
    return items;
}

Result MenuCommands::add_items(std::string_view command) {
    auto menu = node_argument();
    if (!menu)
        return std::unexpected(menu.error());
    auto list = args().value("items");
    if (!list)
        return std::unexpected(list.error());
    std::size_t position = command == "append" ? (*menu)->children().size() : 0;
    if (command == "insert") {
        auto at = args().integer<std::size_t>("position");
        if (!at)
            return std::unexpected(at.error());
        position = *at;
    }
    auto items = items_from(**list, "items");
    if (!items)
        return std::unexpected(items.error());
    auto added = (*menu)->insert(position, std::move(*items));
    if (!added)
        return std::unexpected(added.error());
    refresh_children(**menu);
    return nullptr;
}

Result MenuCommands::remove(bool at) {
    auto menu = node_argument();
    if (!menu)
        return std::unexpected(menu.error());
    if (!(*menu)->is_container())
        return std::unexpected(std::string("only a menu or a submenu holds items"));
    if (at) {
        auto position = args().integer<std::size_t>("position");
        if (!position)
            return std::unexpected(position.error());
        auto removed = (*menu)->remove_at(*position);
        if (!removed)
            return nullptr;
        refresh_children(**menu);
        return handle_of(removed);
    }
    auto item = node_argument("item");
    if (!item)
        return std::unexpected(item.error());
    auto removed = (*menu)->remove(item->get());
    if (!removed)
        return std::unexpected(removed.error());
    refresh_children(**menu);
    return nullptr;
}

Result MenuCommands::set_property(std::string_view command) {
    auto node_result = node_argument();
    if (!node_result)
        return std::unexpected(node_result.error());
    MenuNode& node = **node_result;
    bool has_text =
        node.kind() != MenuKind::Menu &&
        !(node.kind() == MenuKind::Predefined && node.predefined == PredefinedItem::Separator);
    bool is_check = node.kind() == MenuKind::Check;
    auto refuse = [&](std::string_view what) {
        return std::unexpected("`" + std::string(command) + "` is not available for " +
                               std::string(what));
    };
    if (command == "text" || command == "set_text" || command == "is_enabled" ||
        command == "set_enabled" || command == "set_accelerator") {
        if (!has_text)
            return refuse(node.kind() == MenuKind::Menu ? "a menu" : "a separator");
    }
    if ((command == "is_checked" || command == "set_checked") && !is_check)
        return refuse("an item that is not a check item");
    if (command == "set_icon" && node.kind() != MenuKind::Icon)
        return refuse("an item that is not an icon item");

    if (command == "text")
        return node.kind() == MenuKind::Predefined && node.text.empty()
                   ? std::string(predefined_item_text(node.predefined))
                   : node.text;
    if (command == "is_enabled")
        return node.enabled;
    if (command == "is_checked")
        return node.checked;
    if (command == "set_text") {
        auto text = args().string("text");
        if (!text)
            return std::unexpected(text.error());
        node.text = *text;
    } else if (command == "set_enabled") {
        auto enabled = args().get<bool>("enabled");
        if (!enabled)
            return std::unexpected(enabled.error());
        node.enabled = *enabled;
    } else if (command == "set_checked") {
        auto checked = args().get<bool>("checked");
        if (!checked)
            return std::unexpected(checked.error());
        node.checked = *checked;
    } else if (command == "set_accelerator") {
        auto accelerator = args().optional_string("accelerator");
        if (!accelerator)
            return std::unexpected(accelerator.error());
        if (*accelerator) {
            auto valid = accelerator_to_gtk(**accelerator);
            if (!valid)
                return std::unexpected(valid.error());
        }
        node.accelerator = accelerator->value_or("");
    } else if (command == "set_icon") {
        auto icon = args().optional_integer<ResourceId>("icon");
        if (!icon)
            return std::unexpected(icon.error());
        if (*icon) {
            auto image = state_->resources.get<Image>(owner(), **icon);
            if (!image)
                return std::unexpected(image.error());
            node.icon = *image;
        } else {
            node.icon.reset();
        }
    }
    refresh_item(node);
    return nullptr;
}

Result MenuCommands::show(std::string_view command) {
    auto menu = node_argument();
    if (!menu)
        return std::unexpected(menu.error());
    auto app = call_.app();
    MenuTarget target{app.shared(), owner(), owner()};
    if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp") {
        // Those menus belong to another desktop's application menu bar; nothing to do here.
        return nullptr;
    }
    if (command == "set_as_app_menu") {
        if ((*menu)->kind() != MenuKind::Menu)
            return std::unexpected(std::string("only a menu can be a menu bar"));
        for (const auto& window : app.windows()) {
            if (window.is_closed())
                continue;
            target.window = window.label();
            auto shown = show_window_menu(*menu, *window.state(), target);
            if (!shown)
                return std::unexpected(shown.error());
            state_->window_menus[window.label()] = *menu;
            watch_window(state_, window);
        }
        return nullptr;
    }
    auto label = args().optional_string("window");
    if (!label)
        return std::unexpected(label.error());
    std::optional<Window> window = *label ? app.window(**label) : std::optional(call_.window());
    if (!window)
        return std::unexpected(std::string(window_not_found_text));
    target.window = window->label();
    if (command == "set_as_window_menu") {
        auto shown = show_window_menu(*menu, *window->state(), target);
        if (!shown)
            return std::unexpected(shown.error());
        state_->window_menus[window->label()] = *menu;
        watch_window(state_, *window);
        return nullptr;
    }
    std::optional<Point> at;
    auto where = args().get<json>("at");
    if (where) {
        if (!where->is_object() || !(*where)["x"].is_number() || !(*where)["y"].is_number())
            return std::unexpected(invalid("at", "expected {\"x\": number, \"y\": number}"));
        at = Point{(*where)["x"].get<double>(), (*where)["y"].get<double>()};
    }
    auto shown = popup_menu(*menu, *window->state(), at, target);
    if (!shown)
        return std::unexpected(shown.error());
    return nullptr;
}

Result MenuCommands::create_default() {
    auto item = [](std::string_view predefined) {
        return json{{"kind", "Predefined"}, {"options", {{"item", predefined}}}};
    };
    auto submenu = [](std::string_view text, json items) {
        return json{{"kind", "Submenu"}, {"options", {{"text", text}, {"items", items}}}};
    };
    std::string name = call_.app().context().identity.name;
    json description = {
        {"kind", "Menu"},
        {"options",
         {{"items",
           json::array(
               {submenu(name.empty() ? "Application" : name,
                        json::array({item("About"), item("Separator"), item("Quit")})),
                submenu("File", json::array({item("CloseWindow")})),
                submenu("Edit",
                        json::array({item("Undo"), item("Redo"), item("Separator"), item("Cut"),
                                     item("Copy"), item("Paste"), item("SelectAll")})),
                submenu("View", json::array({item("Fullscreen")})),
                submenu("Window", json::array({item("Minimize"), item("Maximize"),
                                               item("Separator"), item("CloseWindow")}))})}}}};
    auto menu = create(description, "menu");
    if (!menu)
        return std::unexpected(menu.error());
    return handle_of(*menu);
}

Result MenuCommands::run(std::string_view command) {
    Result result = run_command(command);
    if (!result) {
        for (const auto& item : made_)
            (void)state_->resources.close(owner(), state_->resources.id_of(owner(), item.get()));
    }
    return result;
}

Result MenuCommands::run_command(std::string_view command) {
    if (command == "new") {
        auto kind = args().string("kind");
        if (!kind)
            return std::unexpected(kind.error());
        auto options = args().value("options");
        auto node = create_node(*kind, options ? *options : nullptr, "options");
        if (!node)
            return std::unexpected(node.error());
        return handle_of(*node);
    }
    if (command == "create_default")
        return create_default();
    if (command == "append" || command == "prepend" || command == "insert")
        return add_items(command);
    if (command == "remove")
        return remove(false);
    if (command == "remove_at")
        return remove(true);
    if (command == "items") {
        auto menu = node_argument();
        if (!menu)
            return std::unexpected(menu.error());
        if (!(*menu)->is_container())
            return std::unexpected(std::string("only a menu or a submenu holds items"));
        json all = json::array();
        for (const auto& child : (*menu)->children())
            all.push_back(handle_of(child));
        return all;
    }
    if (command == "get") {
        auto menu = node_argument();
        if (!menu)
            return std::unexpected(menu.error());
        auto id = args().string("id");
        if (!id)
            return std::unexpected(id.error());
        auto found = (*menu)->find(*id);
        if (!found)
            return nullptr;
        return handle_of(found);
    }
    if (command == "popup" || command.starts_with("set_as_"))
        return show(command);
    return set_property(command);
}

bool is_menu_command(std::string_view command) {
    for (std::string_view known : {"new",
                                   "create_default",
                                   "append",
                                   "prepend",
                                   "insert",
                                   "remove",
                                   "remove_at",
                                   "items",
                                   "get",
                                   "text",
                                   "set_text",
                                   "is_enabled",
                                   "set_enabled",
                                   "is_checked",
                                   "set_checked",
                                   "set_accelerator",
                                   "set_icon",
                                   "popup",
                                   "set_as_window_menu",
                                   "set_as_app_menu",
                                   "set_as_help_menu_for_nsapp",
                                   "set_as_windows_menu_for_nsapp"}) {
        if (known == command)
            return true;
    }
    return false;
}

} // namespace

CommandSet menu_command_set(std::shared_ptr<SetsState> state) {
    return CommandSet{"menu", [state](std::string_view command, Call&& call) {
                          if (!is_menu_command(command))
                              return false;
                          MenuCommands commands(state, call);
                          answer(call, commands.run(command));
                          return true;
                      }};
}

} // namespace qovra::framework::sets
