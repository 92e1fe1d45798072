// What start-up settles before the application is assembled: the WebKit environment defaults,
// the start address and the values handed to the setup hook.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace qovra::shell {

// Handed to the setup hook, which consumes it on its one run.
struct StartContext {
    std::string title;
    // Made once, never changed, read from several threads without a lock.
    std::shared_ptr<const std::string> start_address;
};

// Sets WEBKIT_DISABLE_DMABUF_RENDERER, then WEBKIT_DISABLE_COMPOSITING_MODE, to "1" when absent;
// a present value, even "" or "0", is the user's choice and stays. Writes the environment, so it
// must run while the process is still single-threaded.
void apply_webkit_environment_defaults();

// `arguments` is the whole command line, program name first. The first argument is taken, exactly
// as typed, when it is valid UTF-8 and an https URL whose parsed host is the panel address's
// parsed host; otherwise the panel address. Later arguments are never looked at.
std::string settle_start_address(std::span<const std::string> arguments);

// The panel address as the URL parser writes it back (further windows publish this form).
std::string panel_address_written_back();

// The title from the locale and the settled start address.
StartContext make_start_context(std::span<const std::string> arguments);

} // namespace qovra::shell
