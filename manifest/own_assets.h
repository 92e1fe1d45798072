// The files that the program's own origin serves: only the placeholder page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qovra::manifest {

struct OwnAsset {
    std::string_view path; // absolute on the own origin: "/index.html"
    std::string_view mime_type;
    std::span<const std::uint8_t> bytes;
};

// dist-stub/index.html, embedded at build time. Never shown: the window loads the remote panel.
std::string_view placeholder_page();

std::span<const OwnAsset> own_assets();

} // namespace qovra::manifest
