#include "main/startup/start_address.h"

#include "base/utf8.h"
#include "main/startup/web_prefix.h"
#include "main/startup/window_title.h"
#include "qovra/build_config.h"
#include "url/url.h"

#include <cstdlib>
#include <utility>

namespace qovra::shell {
namespace {

bool is_accepted_start_address(std::string_view candidate) {
    // Bytes that are not UTF-8 could be read differently by the parser and by the web view.
    if (!base::utf8::is_valid(candidate)) {
        return false;
    }
    // The parser strips leading blanks and controls and drops tabs and line breaks anywhere, so
    // " https://…" or "h\ttps://…" would pass as https; the main window loads only a first page
    // that begins with "http", so such a text would silently show the placeholder page instead.
    if (!passes_web_prefix(candidate)) {
        return false;
    }
    const auto panel = url::parse(build::panel_address);
    const auto parsed = url::parse(candidate);
    if (!panel || !parsed) {
        return false;
    }
    // The parser lower-cases the scheme and gives the host its ASCII form, so "HTTPS://APP..."
    // matches; port, credentials, path, query and fragment are not the question here.
    return parsed->scheme() == "https" && parsed->has_host() &&
           parsed->serialized_host() == panel->serialized_host();
}

} // namespace

void apply_webkit_environment_defaults() {
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        // overwrite = 0 leaves any present value, an empty one included, as it is.
        ::setenv(name, "1", 0);
    }
}

std::string settle_start_address(std::span<const std::string> arguments) {
    if (arguments.size() >= 2 && is_accepted_start_address(arguments[1])) {
        return arguments[1];
    }
    return std::string(build::panel_address);
}

std::string panel_address_written_back() {
    if (const auto panel = url::parse(build::panel_address)) {
        return panel->href();
    }
    return std::string(build::panel_address);
}

StartContext make_start_context(std::span<const std::string> arguments) {
    auto start_address = std::make_shared<const std::string>(settle_start_address(arguments));
    return StartContext{.title = window_title_for_locale(),
                        .start_address = std::move(start_address)};
}

} // namespace qovra::shell
