// What the program hands the framework to assemble an application.
#pragma once

#include "framework/core/access.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qovra::framework {

struct Identity {
    std::string name;
    std::string version;
    std::string identifier;
};

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct RgbaIcon {
    int width = 32;
    int height = 32;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes
};

// One file served on the program's own origin.
struct Asset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

// Keyed by absolute path on the program's own origin: "/index.html".
using AssetTable = std::map<std::string, Asset, std::less<>>;

struct Context {
    Identity identity;
    // Used for every window that sets no icon of its own.
    std::optional<RgbaIcon> default_window_icon;
    AssetTable assets;
    // The program's permission manifests; the framework only carries them.
    std::any permission_manifests;
    AccessTable access_table;
};

} // namespace qovra::framework
