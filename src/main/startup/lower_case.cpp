#include "main/startup/lower_case.h"

#include <cstdint>
#include <memory>
#include <unicode/ucasemap.h>

namespace qovra::shell {
namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

} // namespace

std::string to_lower_full(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // "" is ICU's root locale: no Turkish or Lithuanian special rules.
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto length = static_cast<std::int32_t>(text.size());
    // Lower-casing at most triples the length in UTF-8; try that first, then the size ICU asks for.
    std::string out(text.size() * 3 + 4, '\0');
    status = U_ZERO_ERROR;
    std::int32_t needed = ucasemap_utf8ToLower(
        map.get(), out.data(), static_cast<std::int32_t>(out.size()), text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(needed), '\0');
        status = U_ZERO_ERROR;
        needed = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                      text.data(), length, &status);
    }
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

} // namespace qovra::shell
