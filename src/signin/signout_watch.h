// Noticing a sign-out made by another program of the family while this one runs.
#pragma once

#include "framework/window.h"

#include <chrono>
#include <string>

namespace qovra::signin_shell {

inline constexpr std::chrono::milliseconds signout_watch_period{1500};

inline constexpr std::string_view signed_out_elsewhere_message =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// Acts once on a sign-out marker newer than the one already taken into account: clears the
// window's browsing data and sends it to `start_address`. True while the window still answers.
bool check_signed_out_elsewhere(framework::Window window, const std::string& start_address);

// The watch thread's body: a check every period until the window stops answering.
void watch_shared_signout(framework::Window window, std::string start_address);

// Runs the check whenever `main_window` gains focus; a loss of focus is ignored.
void on_focus_check_signed_out(framework::Window main_window, std::string start_address);

// With the shared sign-in on, runs the check whenever `main_window` gains focus and starts the
// watch thread. A thread that cannot be started stops the program.
void arm_signout_watch(framework::Window main_window, std::string start_address);

} // namespace qovra::signin_shell
