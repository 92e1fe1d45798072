#include "qovra/signin/url/same_origin_path.h"

#include "qovra/signin/text.h"

namespace qovra::signin {

std::string same_origin_path(std::string_view text) {
    // 1. Trim white space at both ends.
    text = trim_white_space(text);
    // 2. Keep only what follows the first "://", wherever it stands (query included).
    if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos)
        text.remove_prefix(scheme_end + 3);
    // 3. From the first of / ? #: a slash stays, a query or fragment gets one in front.
    const auto start = text.find_first_of("/?#");
    if (start == std::string_view::npos)
        return "/";
    std::string result;
    if (text[start] != '/')
        result = "/";
    result.append(text.substr(start));
    // 4. A leading "//" would make it a network-path reference to another host.
    std::size_t drop = 0;
    while (result.size() - drop > 1 && result[drop] == '/' && result[drop + 1] == '/')
        ++drop;
    return result.substr(drop);
}

} // namespace qovra::signin
