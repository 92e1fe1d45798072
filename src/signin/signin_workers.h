// The blocking store operations behind the sign-in commands. Each builds its own store, takes
// device.lock where it changes the record, and ends with one log line.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qovra::signin_shell {

// true (the removed flag for a forget), or the text of the failure's code.
using WorkerResult = std::expected<bool, std::string>;

// Trades the page's access token for a ticket, redeems it and stores the session as the shared
// record. "bad-token" for a blank token (no lock, no request); else true or the code's text.
WorkerResult mint_shared_record(std::filesystem::path dir, std::string access);

// Redeems a one-time ticket and stores the session; "bad-ticket" for a blank ticket.
WorkerResult adopt_shared_record(std::filesystem::path dir, std::string ticket);

// Signs out everywhere: true when a record was removed, false when there was none.
WorkerResult forget_shared_record(std::filesystem::path dir);

} // namespace qovra::signin_shell
