// One-line diagnostics of the framework on standard error, led by the program's name.
#pragma once

#include <string>
#include <string_view>

namespace qovra::framework {

// The program's name as GLib knows it (the program sets it before the toolkit starts).
std::string program_name();

// Writes "<program>: <message>" and a line break to standard error in one write.
void tell(std::string_view message);

} // namespace qovra::framework
