/*
 * Exposes the page embedded in the program as text and as a one-entry asset list, both viewing the
 * same bytes without copying.
 */
#include "manifest/own_assets.h"

#include <array>

namespace qovra::manifest {
namespace generated {
extern const std::uint8_t placeholder_page_bytes[];
extern const std::size_t placeholder_page_size;
} // namespace generated

std::string_view placeholder_page() {
    return {reinterpret_cast<const char*>(generated::placeholder_page_bytes),
            generated::placeholder_page_size};
}

std::span<const OwnAsset> own_assets() {
    // Static, because the returned span points into this array.
    static const std::array assets{
        OwnAsset{.path = "/index.html",
                 .mime_type = "text/html",
                 .bytes = {generated::placeholder_page_bytes, generated::placeholder_page_size}},
    };
    return assets;
}

} // namespace qovra::manifest
