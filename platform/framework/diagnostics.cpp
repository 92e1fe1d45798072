/*
 * Writes prefixed messages to standard error.
 */
#include "framework/diagnostics.h"

#include <cstdio>
#include <glib.h>

namespace qovra::framework {

std::string program_name() {
    const char* program = g_get_prgname();
    // Building a `std::string` from null is undefined, hence the fallback name.
    return program != nullptr ? program : "qovra";
}

void tell(std::string_view message) {
    const std::string line = program_name() + ": " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace qovra::framework
