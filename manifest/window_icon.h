// The default window icon, drawn in desktop-icons/icon.svg and rendered at build time.
#pragma once

#include <cstdint>
#include <span>

namespace qovra::manifest {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba; // width * height * 4 bytes
};

// The 32 x 32 icon the framework uses for windows that set no icon of their own.
WindowIcon default_window_icon();

} // namespace qovra::manifest
