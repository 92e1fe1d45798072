// The calls that the recording stand-ins (spd-say, xdg-open, …) received in the sandbox.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::test {

class StandIn {
public:
    using Argv = std::vector<std::string>; // the arguments, exact bytes, program name left out

    // Every call of the stand-in `name` so far, oldest first; empty when there was none.
    static std::vector<Argv> calls(std::string_view name);
    // The same, with an error for a record that cannot be read (a test of the harness itself).
    static std::expected<std::vector<Argv>, std::string> read_calls(std::string_view name);

    // Forgets the calls of every stand-in (or of one).
    static void clear();
    static void clear(std::string_view name);
};

} // namespace qovra::test
