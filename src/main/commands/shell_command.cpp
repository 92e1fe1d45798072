#include "main/commands/shell_command.h"

namespace qovra::shell {

std::optional<ShellCommand> match_shell_command(std::string_view name) noexcept {
    using enum ShellCommand;
    // Selecting on the length first leaves at most three fixed comparisons per name.
    switch (name.size()) {
    case 8:
        if (name == "tts_stop")
            return tts_stop;
        break;
    case 9:
        if (name == "tts_speak")
            return tts_speak;
        break;
    case 13:
        if (name == "tts_available")
            return tts_available;
        break;
    case 15:
        if (name == "qovra_gate_open" || name == "qovra_gate_show")
            return gate;
        if (name == "qovra_app_ready")
            return app_ready;
        break;
    case 16:
        if (name == "qovra_window_ctl")
            return window_ctl;
        break;
    case 17:
        if (name == "qovra_open_window")
            return open_window;
        if (name == "qovra_signin_mint")
            return signin_mint;
        break;
    case 18:
        if (name == "qovra_update_begin")
            return update_begin;
        if (name == "qovra_update_chunk")
            return update_chunk;
        if (name == "qovra_signin_state")
            return signin_state;
        if (name == "qovra_signin_share")
            return signin_share;
        break;
    case 19:
        if (name == "qovra_signin_forget")
            return signin_forget;
        break;
    case 20:
        if (name == "qovra_update_install")
            return update_install;
        break;
    case 21:
        if (name == "qovra_open_app_window")
            return open_app_window;
        break;
    case 24:
        if (name == "qovra_signin_forget_here")
            return signin_forget_here;
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace qovra::shell
