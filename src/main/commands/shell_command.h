// The page commands the shell itself handles, recognised by their exact names.
#pragma once

#include <optional>
#include <string_view>

namespace qovra::shell {

enum class ShellCommand {
    tts_available,
    tts_speak,
    tts_stop,
    // qovra_gate_open and qovra_gate_show share one body.
    gate,
    app_ready,
    window_ctl,
    open_window,
    open_app_window,
    update_begin,
    update_chunk,
    update_install,
    signin_state,
    signin_mint,
    signin_share,
    signin_forget,
    signin_forget_here,
};

// The command `name` selects, compared byte for byte: no trimming, no case folding, no prefix
// matches. Allocates nothing, so a refused name costs only a length switch and a comparison.
std::optional<ShellCommand> match_shell_command(std::string_view name) noexcept;

} // namespace qovra::shell
