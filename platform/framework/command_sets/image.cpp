/*
 * Turns encoded or raw bytes into an Image and back into a GdkPixbuf. Encoded input is matched
 * against known signatures, decoded by the loader of exactly that format, repacked without row
 * padding and then passed through the same size checks as raw pixels. Failures come back as text,
 * and an Image therefore exists only with a buffer that matches its dimensions.
 */
#include "framework/command_sets/image.h"

#include "base/glib_ref.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <limits>

namespace qovra::framework::sets {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Copies a decoded pixbuf into straight RGBA rows without padding.
std::expected<std::vector<std::uint8_t>, std::string> rgba_of(GdkPixbuf* decoded) {
    // Gives a new pixbuf in every case: RGB gains an opaque alpha channel, and RGBA is copied.
    // FALSE means that no colour is turned transparent. The reference is ours, hence adopt.
    base::GRef<GdkPixbuf> pixbuf =
        base::GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return std::unexpected(std::string("the decoded image has an unusable pixel layout"));
    int width = gdk_pixbuf_get_width(pixbuf.get());
    int height = gdk_pixbuf_get_height(pixbuf.get());
    // The stride may exceed width * 4 because GdkPixbuf can pad rows, so rows are copied one at a
    // time. The last row may lack its padding, which is another reason not to copy stride * height
    // bytes.
    int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rgba(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
    return rgba;
}

} // namespace

std::string image_format_of(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
        return "png";
    if (starts_with(bytes, {0xff, 0xd8, 0xff}))
        return "jpeg";
    if (starts_with(bytes, {0x00, 0x00, 0x01, 0x00}))
        return "ico";
    return {};
}

std::expected<Image, std::string> Image::from_rgba(std::vector<std::uint8_t> rgba,
                                                   std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        return std::unexpected(std::string("an image needs a width and a height above 0"));
    // GdkPixbuf sizes are ints; larger images could not be shown anyway.
    constexpr std::uint64_t limit = std::numeric_limits<int>::max() / 4;
    // The limit is 536870911 pixels: 20000 x 20000 (400 million) passes, 30000 x 30000 (900
    // million) does not. Bounding each side first keeps the 64-bit product from overflowing, and
    // the bound also lets to_pixbuf compute width * 4 as an int.
    if (width > limit || height > limit || static_cast<std::uint64_t>(width) * height > limit)
        return std::unexpected(std::string("the image is too large"));
    std::uint64_t expected = static_cast<std::uint64_t>(width) * height * 4;
    if (rgba.size() != expected)
        return std::unexpected("expected " + std::to_string(expected) + " bytes of RGBA for " +
                               std::to_string(width) + " x " + std::to_string(height) + ", got " +
                               std::to_string(rgba.size()));
    return Image(std::move(rgba), width, height);
}

std::expected<Image, std::string> Image::decode(std::span<const std::uint8_t> bytes) {
    // Only the three formats pages may use reach a loader; the others stay out of reach.
    std::string format = image_format_of(bytes);
    if (format.empty())
        return std::unexpected(std::string("unsupported image format (PNG, JPEG or ICO expected)"));
    GError* error = nullptr;
    // Naming the type stops the loader from choosing a format by its own detection.
    base::GRef<GdkPixbufLoader> loader =
        base::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(format.c_str(), &error));
    if (!loader) {
        std::string text = error ? error->message : "no image loader";
        g_clear_error(&error);
        return std::unexpected("cannot decode " + format + ": " + text);
    }
    bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // A loader must be closed before its last reference goes, even after a failed write. In that
    // case `error` is already set, and GLib does not allow a second error to be stored over it, so
    // null is passed instead.
    bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    if (!written || !closed) {
        std::string text = error ? error->message : "the data is incomplete";
        g_clear_error(&error);
        return std::unexpected("cannot decode " + format + ": " + text);
    }
    // Borrowed from the loader: it is not unreferenced here and stays valid only while `loader`
    // lives.
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr)
        return std::unexpected("cannot decode " + format + ": no image in the data");
    auto rgba = rgba_of(decoded);
    if (!rgba)
        return std::unexpected(rgba.error());
    return from_rgba(std::move(*rgba), static_cast<std::uint32_t>(gdk_pixbuf_get_width(decoded)),
                     static_cast<std::uint32_t>(gdk_pixbuf_get_height(decoded)));
}

GdkPixbuf* Image::to_pixbuf() const {
    // g_bytes_new copies the pixels, so the pixbuf may outlive this Image. The pixbuf takes its
    // own reference to the bytes, and ours is dropped below.
    GBytes* bytes = g_bytes_new(rgba_.data(), rgba_.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width_),
                                  static_cast<int>(height_), static_cast<int>(width_) * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace qovra::framework::sets
