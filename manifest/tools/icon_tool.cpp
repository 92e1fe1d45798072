// Build-time helper for the window icon:
//   icon_tool rgba-source <in.png> <width> <height> <out.cpp>
//       writes the image as straight RGBA bytes into a C++ source;
//   icon_tool ico <out.ico> <in.png>...
//       packs PNG images into an ICO container (the PNG-in-ICO form).
#include "base/glib_ref.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using PixbufPtr = qovra::base::GRef<GdkPixbuf>;

// Returns 1 so that a caller can report and leave in one statement; main passes the value on as
// the exit status.
int fail(const std::string& message) {
    std::fprintf(stderr, "icon_tool: %s\n", message.c_str());
    return 1;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the stream's state is tested afterwards: a disk that fills up
    // at the last flush still counts as a failure. A file that could not be opened ends in the
    // same failed state.
    out.close();
    return static_cast<bool>(out);
}

// gdk-pixbuf hands PNG pixels over unpremultiplied, which is the form the window icon needs.
int rgba_source(const std::string& input, int width, int height, const std::string& output) {
    GError* raw_error = nullptr;
    auto pixbuf = PixbufPtr::adopt(gdk_pixbuf_new_from_file(input.c_str(), &raw_error));
    // Takes ownership after the call above, because that call is what fills `raw_error`. On
    // success the pointer stays null and nothing is freed.
    qovra::base::GErrorPtr error(raw_error);
    if (!pixbuf) {
        return fail(input + ": " + (error ? error->message : "cannot be read"));
    }
    // The array size written below comes from the arguments and the bytes from the image, so the
    // two must agree.
    if (gdk_pixbuf_get_width(pixbuf.get()) != width ||
        gdk_pixbuf_get_height(pixbuf.get()) != height) {
        return fail(input + ": not " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        !gdk_pixbuf_get_has_alpha(pixbuf.get()) || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
        return fail(input + ": not 8-bit RGBA");
    }
    // Rows may be padded, so row y starts at y * stride, not at y * width * 4. The loop below
    // reads width * 4 bytes of each row and leaves the padding out.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());

    // The `extern` declaration comes before the definition because a const array at namespace
    // scope is otherwise local to its source file, and window_icon.cpp could not link to it. For a
    // 32 x 32 image the size is 32 * 32 * 4 = 4096.
    std::string text =
        "// Generated from desktop-icons/icon.svg; edit the drawing, not this file.\n"
        "#include <cstdint>\n\n"
        "namespace qovra::manifest::generated {\n\n"
        "extern const std::uint8_t window_icon_rgba[" +
        std::to_string(width * height * 4) +
        "];\n"
        "const std::uint8_t window_icon_rgba[" +
        std::to_string(width * height * 4) + "] = {\n";
    // One entry such as `0xff,` takes five characters and the terminating null, so eight bytes are
    // enough.
    char hex[8];
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width * 4; ++x) {
            std::snprintf(hex, sizeof hex, "0x%02x,", row[x]);
            text += hex;
            // Breaks the line after 16 bytes, which is four pixels; a row of 32 pixels gives 128
            // bytes on eight lines.
            if (x % 16 == 15) {
                text += '\n';
            }
        }
    }
    text += "};\n\n} // namespace qovra::manifest::generated\n";
    return write_file(output, text) ? 0 : fail(output + ": cannot be written");
}

void put_le16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}
// Low half first, so 0x12345678 is written as 78 56 34 12.
void put_le32(std::string& out, std::uint32_t value) {
    put_le16(out, value & 0xffff);
    put_le16(out, value >> 16);
}
// PNG stores its numbers high byte first, unlike ICO: 00 00 01 00 reads as 256. Each byte passes
// through uint8_t because a signed char of 0x80 or more would spread its sign into the higher
// bits. The caller makes sure that four bytes exist at `at`.
std::uint32_t get_be32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// An ICO directory whose entries hold whole PNG files; sizes come from each PNG's IHDR chunk.
int ico(const std::string& output, const std::vector<std::string>& inputs) {
    static const std::string png_signature = "\x89PNG\r\n\x1a\n";
    std::vector<std::string> images;
    for (const auto& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first 24 bytes are the signature (0 to 7), the chunk length (8 to 11), the type IHDR
        // (12 to 15), the width (16 to 19) and the height (20 to 23). The length is tested first
        // so that the reads below stay inside the string. A file that cannot be opened gives an
        // empty string and is refused here as well.
        if (bytes.size() < 24 || bytes.compare(0, 8, png_signature) != 0 ||
            bytes.compare(12, 4, "IHDR") != 0) {
            return fail(input + ": not a PNG file");
        }
        const std::uint32_t width = get_be32(bytes, 16);
        const std::uint32_t height = get_be32(bytes, 20);
        // A directory entry has one byte for each side, with 0 standing for 256, so larger images
        // cannot be described.
        if (width == 0 || height == 0 || width > 256 || height > 256) {
            return fail(input + ": an ICO image is 1 to 256 pixels a side");
        }
        images.push_back(std::move(bytes));
    }
    if (images.empty() || images.size() > 0xffff) {
        return fail("an ICO file holds 1 to 65535 images");
    }
    std::string out;
    put_le16(out, 0); // reserved
    put_le16(out, 1); // icon resource
    put_le16(out, static_cast<std::uint32_t>(images.size()));
    // The image data starts after the 6-byte header and one 16-byte entry per image. With two
    // images the first starts at 38; if it has 1000 bytes, the second starts at 1038.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& image : images) {
        const std::uint32_t width = get_be32(image, 16);
        const std::uint32_t height = get_be32(image, 20);
        out += static_cast<char>(width == 256 ? 0 : width); // 0 stands for 256
        out += static_cast<char>(height == 256 ? 0 : height);
        out += '\0';       // no palette
        out += '\0';       // reserved
        put_le16(out, 1);  // colour planes
        put_le16(out, 32); // bits per pixel
        put_le32(out, static_cast<std::uint32_t>(image.size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(image.size());
    }
    // Same order as the directory entries, whose offsets were added up on that assumption.
    for (const auto& image : images) {
        out += image;
    }
    return write_file(output, out) ? 0 : fail(output + ": cannot be written");
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "rgba-source") {
        return rgba_source(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
    }
    if (args.size() >= 3 && args[0] == "ico") {
        // The remaining arguments are the inputs, and their order on the command line becomes the
        // order of the images in the file.
        return ico(args[1], {args.begin() + 2, args.end()});
    }
    return fail(
        "usage: icon_tool rgba-source IN.png W H OUT.cpp | icon_tool ico OUT.ico IN.png...");
}
