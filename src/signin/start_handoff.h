// What the main window loads first: a one-time hand-off address when a stored shared session can
// be handed to the panel, else the start address itself.
#pragma once

#include "signin/signin_log.h"

#include <string>
#include <string_view>

namespace qovra::signin_shell {

// Why the hand-off fell back to the start address, as its log line names it.
enum class HandoffError { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view handoff_error_text(HandoffError error);

// With the shared sign-in off, writes "start: off" and gives back `start_address`. With it on,
// rotates the stored refresh token under device.lock, asks for a ticket and gives the platform's
// hand-off address that ends on the same page; any failure gives `start_address`. Never fails;
// always writes one log line. Blocks the calling thread for the lock wait and two exchanges.
std::string start_handoff(std::string_view start_address);

} // namespace qovra::signin_shell
