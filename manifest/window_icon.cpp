/*
 * Hands out the generated 32 x 32 RGBA array as a view, without copying its 4096 bytes.
 */
#include "manifest/window_icon.h"

namespace qovra::manifest {
namespace generated {
extern const std::uint8_t window_icon_rgba[32 * 32 * 4];
} // namespace generated

WindowIcon default_window_icon() {
    return {.width = 32, .height = 32, .rgba = generated::window_icon_rgba};
}

} // namespace qovra::manifest
