#include "main/commands/dispatch_command.h"

#include "framework/call_support.h"
#include "main/commands/further_window.h"
#include "main/commands/shell_command.h"
#include "main/commands/speech.h"
#include "main/commands/window_commands.h"
#include "main/updater/update_slot_state.h"
#include "signin/own_page.h"
#include "signin/signin_commands.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace qovra::shell {
namespace {

using framework::answer;
using framework::Call;
using framework::read_argument;
using nlohmann::json;

void tts_available(Call& call) {
    call.resolve(json(process_speech().tts_available()));
}

void tts_speak(Call& call) {
    std::string text;
    std::optional<std::string> lang;
    std::optional<double> rate;
    if (!read_argument(call, call.args().string("text"), text) ||
        !read_argument(call, call.args().optional_string("lang"), lang) ||
        !read_argument(call, call.args().optional_number("rate"), rate))
        return;
    std::optional<std::string_view> lang_view;
    if (lang)
        lang_view = *lang;
    answer(call, process_speech().tts_speak(text, lang_view, rate));
}

void tts_stop(Call& call) {
    process_speech().tts_stop();
    call.resolve(json());
}

void gate(Call& call) {
    auto window = call.calling_window();
    if (!window) {
        call.reject(window.error());
        return;
    }
    if (!signin_shell::is_own_panel_page(call, *window)) {
        call.reject(gate_not_own_page);
        return;
    }
    // Shown only: the page asked for its window, not for focus.
    answer(call, window->show());
}

void app_ready(Call& call) {
    auto window = call.calling_window();
    if (!window) {
        call.reject(window.error());
        return;
    }
    if (!signin_shell::is_own_panel_page(call, *window)) {
        call.reject(ready_not_own_page);
        return;
    }
    call.resolve(json());
}

void open_app_window(Call& call) {
    std::string address;
    if (!read_argument(call, call.args().string("url"), address))
        return;
    answer(call, open_app_instance(address));
}

// The managed slot as the `slot` argument, or the framework's text when it is not registered.
std::expected<UpdateSlot*, std::string> update_slot(const Call& call) {
    auto managed = call.state<ManagedUpdateSlot>("slot");
    if (!managed)
        return std::unexpected(std::move(managed.error()));
    return (*managed)->slot.get();
}

void update_begin(Call& call) {
    UpdateSlot* slot = nullptr;
    std::string filename;
    std::optional<std::uint64_t> total;
    if (!read_argument(call, update_slot(call), slot) ||
        !read_argument(call, call.args().string("filename"), filename) ||
        !read_argument(call, call.args().optional_u64("total"), total))
        return;
    answer(call, qovra_update_begin(*slot, filename, total));
}

void update_chunk(Call& call) {
    framework::Application app = call.app();
    UpdateSlot* slot = nullptr;
    std::string data;
    if (!read_argument(call, call.app_handle(), app) ||
        !read_argument(call, update_slot(call), slot) ||
        !read_argument(call, call.args().string("data"), data))
        return;
    const EventSender send = [app](std::string_view name, std::string_view payload) {
        return app.emit(name, payload);
    };
    answer(call, qovra_update_chunk(*slot, data, send));
}

void update_install(Call& call) {
    framework::Application app = call.app();
    UpdateSlot* slot = nullptr;
    if (!read_argument(call, call.app_handle(), app) ||
        !read_argument(call, update_slot(call), slot))
        return;
    QuitAfterLaunch quit;
    quit.request_exit = [app](int exit_code) {
        return app.request_exit(exit_code);
    };
    // Once the loop is gone nothing else ends the process: the runtime is shut down first.
    quit.shut_down = [app] {
        app.shut_down_runtime();
    };
    answer(call, qovra_update_install(*slot, std::move(quit)));
}

} // namespace

bool dispatch_command(Call&& call) {
    const auto command = match_shell_command(call.command());
    if (!command)
        return false;
    switch (*command) {
    case ShellCommand::tts_available:
        tts_available(call);
        return true;
    case ShellCommand::tts_speak:
        tts_speak(call);
        return true;
    case ShellCommand::tts_stop:
        tts_stop(call);
        return true;
    case ShellCommand::gate:
        gate(call);
        return true;
    case ShellCommand::app_ready:
        app_ready(call);
        return true;
    case ShellCommand::open_app_window:
        open_app_window(call);
        return true;
    case ShellCommand::window_ctl:
        dispatch_window_ctl(std::move(call));
        return true;
    case ShellCommand::open_window:
        dispatch_open_window(std::move(call));
        return true;
    case ShellCommand::update_begin:
        update_begin(call);
        return true;
    case ShellCommand::update_chunk:
        update_chunk(call);
        return true;
    case ShellCommand::update_install:
        update_install(call);
        return true;
    case ShellCommand::signin_state:
    case ShellCommand::signin_mint:
    case ShellCommand::signin_share:
    case ShellCommand::signin_forget:
    case ShellCommand::signin_forget_here:
        return signin_shell::dispatch_signin_command(std::move(call));
    }
    return false;
}

bool dispatch_command_once(Call&& call) {
    return dispatch_command(std::move(call));
}

} // namespace qovra::shell
