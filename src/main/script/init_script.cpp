#include "main/script/init_script.h"

#include "main/script/script_quoting.h"

namespace qovra::shell {
namespace {

void append_global(std::string& out, std::string_view name, std::string_view value) {
    out += "window.";
    out += name;
    out += '=';
    out += quote_script_string(value);
    out += ";\n";
}

} // namespace

std::string main_window_script(std::string_view start_address, std::string_view boot_lang,
                               std::string_view injected) {
    std::string out;
    out.reserve(injected.size() + start_address.size() + 64);
    append_global(out, "__QV_PANEL_URL", start_address);
    append_global(out, "__QV_BOOT_LANG", boot_lang);
    out += injected;
    return out;
}

std::string further_window_script(std::string_view panel_address_written_back,
                                  std::string_view injected) {
    std::string out;
    out.reserve(injected.size() + panel_address_written_back.size() + 32);
    append_global(out, "__QV_PANEL_URL", panel_address_written_back);
    out += injected;
    return out;
}

} // namespace qovra::shell
