// Where a window's page comes from: an external address or a page of the program's own origin.
#pragma once

#include <string>
#include <string_view>

namespace qovra::framework {

// The program's own origin: a URI scheme of ours, served from the asset table. Its pages are
// local callers of the script bridge.
inline constexpr std::string_view app_scheme = "qovra-app";
inline constexpr std::string_view app_origin = "qovra-app://localhost";

struct PageAddress {
    enum class Kind { External, App };
    Kind kind = Kind::App;
    std::string value; // an absolute address, or a path on the program's own origin

    static PageAddress external(std::string address) {
        return {Kind::External, std::move(address)};
    }
    // "index.html" and "/index.html" name the same page.
    static PageAddress app(std::string path) { return {Kind::App, std::move(path)}; }

    // The address the web view loads.
    std::string uri() const {
        if (kind == Kind::External)
            return value;
        std::string uri(app_origin);
        if (value.empty() || value.front() != '/')
            uri += '/';
        return uri + value;
    }
};

} // namespace qovra::framework
