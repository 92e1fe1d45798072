// Images held by pages: straight RGBA, 8 bits a channel, rows top to bottom.
#pragma once

#include "framework/command_sets/resource_table.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace qovra::framework::sets {

class Image final : public Resource {
public:
    // Fails unless `rgba` holds exactly width * height * 4 bytes of a non-empty image.
    static std::expected<Image, std::string> from_rgba(std::vector<std::uint8_t> rgba,
                                                       std::uint32_t width, std::uint32_t height);
    // PNG, JPEG or ICO, told by their signatures; other formats are refused.
    static std::expected<Image, std::string> decode(std::span<const std::uint8_t> bytes);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

    // A new pixbuf (one reference for the caller) with the image's pixels.
    GdkPixbuf* to_pixbuf() const;

private:
    Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> rgba_;
};

// The image format named by the first bytes: "png", "jpeg", "ico", or empty.
std::string image_format_of(std::span<const std::uint8_t> bytes);

} // namespace qovra::framework::sets
