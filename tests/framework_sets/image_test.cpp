/*
 * Checks an image type that holds tightly packed RGBA bytes, four per pixel, together with a width
 * and height. Images come in through from_rgba, which validates sizes, or through decode, which
 * picks a format from the leading bytes and accepts png, jpeg and ico here. They go out through
 * to_pixbuf. The encode helper makes test files in memory with gdk-pixbuf, so no image files are
 * needed on disk.
 */
#include "framework/command_sets/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace qovra::framework::sets {
namespace {

// Produces an encoded image filled with one colour. The colour is packed as 0xRRGGBBAA, and its
// last byte has no effect when alpha is false.
std::vector<std::uint8_t> encode(const char* format, int width, int height, bool alpha,
                                 guint32 rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // The final nullptr ends the variable list of encoder options and must stay.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr))
        << (error ? error->message : "");
    g_clear_error(&error);
    // The buffer belongs to GLib, so its bytes are copied before g_free releases it.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

TEST(Image, FromRgbaChecksTheSize) {
    // Two pixels by one at four bytes each need exactly these 8 bytes.
    auto image = Image::from_rgba({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->rgba().size(), 8u);
    EXPECT_EQ(Image::from_rgba({1, 2, 3}, 1, 1).error(),
              "expected 4 bytes of RGBA for 1 x 1, got 3");
    EXPECT_EQ(Image::from_rgba({}, 0, 1).error(), "an image needs a width and a height above 0");
    // width * height * 4 would overflow 32 bits: refused, not wrapped round to a small size.
    EXPECT_EQ(Image::from_rgba({}, 65536, 65536).error(), "the image is too large");
    // Here the pixel count alone still fits in 32 bits, and only the multiplication by 4 goes
    // over. The size limit is reported before the missing bytes are.
    EXPECT_EQ(Image::from_rgba({}, 4294967295u, 1).error(), "the image is too large");
}

TEST(Image, DecodesPngPixelsExactly) {
    // The colour is half transparent on purpose of the check below: red must come back as 0x10.
    // Had it been multiplied by the alpha 0x40, it would read about 0x04.
    auto png = encode("png", 3, 2, true, 0x10203040);
    auto image = Image::decode(png);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width(), 3u);
    EXPECT_EQ(image->height(), 2u);
    ASSERT_EQ(image->rgba().size(), 24u);
    for (std::size_t i = 0; i < 24; i += 4) {
        EXPECT_EQ(image->rgba()[i], 0x10);
        EXPECT_EQ(image->rgba()[i + 3], 0x40);
    }
}

TEST(Image, OpaqueImagesGetFullAlphaAndRowsWithoutPadding) {
    // 5 x 3 RGB rows are padded to a multiple of four bytes inside the pixbuf.
    auto png = encode("png", 5, 3, false, 0xff000000);
    auto image = Image::decode(png);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->rgba().size(), 5u * 3u * 4u);
    // A row takes 5 x 3 = 15 bytes, padded to 16 in the pixbuf. If the padding byte were copied
    // along, the channels would shift from the second row on and these checks would fail.
    for (std::size_t i = 0; i < image->rgba().size(); i += 4) {
        EXPECT_EQ(image->rgba()[i], 0xff) << i;
        EXPECT_EQ(image->rgba()[i + 1], 0x00) << i;
        EXPECT_EQ(image->rgba()[i + 3], 0xff) << i;
    }
}

TEST(Image, JpegAndIcoDecode) {
    for (const char* format : {"jpeg", "ico"}) {
        SCOPED_TRACE(format);
        // Only ico gets an alpha channel, as JPEG has none. JPEG is also lossy, so the test
        // compares sizes and not pixel values.
        auto bytes = encode(format, 16, 16, std::string(format) == "ico", 0x336699ff);
        EXPECT_EQ(image_format_of(bytes), format);
        auto image = Image::decode(bytes);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width(), 16u);
        EXPECT_EQ(image->height(), 16u);
    }
}

TEST(Image, OtherFormatsAndBrokenDataAreRefused) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error_start;
    };
    auto png = encode("png", 4, 4, true, 0x01020304);
    // Twenty bytes keep the PNG signature, so the format is still recognized and the failure comes
    // from the decoder.
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 20);
    // The error depends on how far the data gets: unknown leading bytes, or none, are an
    // unsupported format, while a known signature with broken data behind it is a decoding error
    // naming that format.
    for (const auto& c : std::vector<Case>{
             {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "unsupported image format"},
             {{'<', 's', 'v', 'g', '>'}, "unsupported image format"},
             {{'B', 'M', 0, 0}, "unsupported image format"},
             {{}, "unsupported image format"},
             {truncated, "cannot decode png"},
             {{0xff, 0xd8, 0xff, 0x00}, "cannot decode jpeg"},
         }) {
        auto image = Image::decode(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_TRUE(image.error().starts_with(c.error_start)) << image.error();
    }
}

TEST(Image, ToPixbufKeepsThePixels) {
    auto image = Image::from_rgba({9, 8, 7, 6, 5, 4, 3, 2}, 1, 2);
    ASSERT_TRUE(image);
    GdkPixbuf* pixbuf = image->to_pixbuf();
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 1);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 2);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows may be padded, so the second one starts at the rowstride. Its first byte is the fifth
    // input byte, 5.
    EXPECT_EQ(pixels[gdk_pixbuf_get_rowstride(pixbuf)], 5);
    // The caller owns the pixbuf that to_pixbuf returns and has to release it.
    g_object_unref(pixbuf);
}

} // namespace
} // namespace qovra::framework::sets
