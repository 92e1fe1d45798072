#include "manifest/own_assets.h"
#include "manifest/package_identity.h"
#include "manifest/window_icon.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using qovra::manifest::default_window_icon;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// Straight RGBA rows without padding; empty when the file cannot be read.
std::vector<std::uint8_t> decode_png(const std::filesystem::path& path) {
    std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
        return {};
    }
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        rgba.insert(rgba.end(), row, row + width * 4);
    }
    return rgba;
}

struct Pixel {
    std::uint8_t r, g, b, a;
};

Pixel pixel_at(int x, int y) {
    const auto icon = default_window_icon();
    const auto at = static_cast<std::size_t>((y * icon.width + x) * 4);
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(WindowIcon, IsThirtyTwoSquareRgba) {
    const auto icon = default_window_icon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_EQ(icon.rgba.size(), 4096u);
}

TEST(WindowIcon, CornersAreTransparentAndTheMiddleIsOpaque) {
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_EQ(pixel_at(x, y).a, 0) << x << "," << y;
    }
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x) {
            ASSERT_EQ(pixel_at(x, y).a, 255) << x << "," << y;
        }
    }
    // The edges' middles belong to the tile; only the rounded corners let the desktop through.
    EXPECT_EQ(pixel_at(16, 0).a, 255);
    EXPECT_EQ(pixel_at(0, 16).a, 255);
}

TEST(WindowIcon, RoundedCornersArePartlyTransparent) {
    int transparent = 0;
    int partial = 0;
    int opaque = 0;
    const auto icon = default_window_icon();
    for (std::size_t at = 3; at < icon.rgba.size(); at += 4) {
        const auto alpha = icon.rgba[at];
        alpha == 0 ? ++transparent : alpha == 255 ? ++opaque : ++partial;
    }
    EXPECT_GT(transparent, 4);
    EXPECT_GT(partial, 4);
    EXPECT_GT(opaque, 900);
}

// Premultiplied data never has a colour channel above its alpha; the icon's light lavender tile
// antialiased at the corners has, when stored straight.
TEST(WindowIcon, IsStraightNotPremultiplied) {
    const auto icon = default_window_icon();
    bool straight = false;
    for (std::size_t at = 0; at < icon.rgba.size(); at += 4) {
        const auto alpha = icon.rgba[at + 3];
        if (alpha > 0 && alpha < 128 &&
            (icon.rgba[at] > alpha || icon.rgba[at + 1] > alpha || icon.rgba[at + 2] > alpha)) {
            straight = true;
        }
    }
    EXPECT_TRUE(straight);
}

TEST(WindowIcon, ShowsALightTileAndADarkBadge) {
    // Top middle: the light lavender tile, blue above green.
    const auto tile = pixel_at(16, 2);
    EXPECT_GT(tile.r, 200);
    EXPECT_GT(tile.b, tile.g);
    // The badge in the lower right is dark beside its white crescent.
    const auto badge = pixel_at(26, 23);
    EXPECT_LT(badge.r + badge.g + badge.b, 200);
    const auto crescent = pixel_at(22, 24);
    EXPECT_EQ(crescent.r + crescent.g + crescent.b, 3 * 255);
}

TEST(OwnAssets, ServeOnlyThePlaceholderPage) {
    const auto assets = qovra::manifest::own_assets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].path, "/index.html");
    EXPECT_EQ(assets[0].mime_type, "text/html");
    const std::string_view served(reinterpret_cast<const char*>(assets[0].bytes.data()),
                                  assets[0].bytes.size());
    EXPECT_EQ(served, qovra::manifest::placeholder_page());
}

TEST(OwnAssets, PlaceholderIsTheDistStubFileAndAnEmptyDocument) {
    const auto page = qovra::manifest::placeholder_page();
    EXPECT_EQ(page, read_file(QOVRA_DIST_STUB_INDEX));
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<!--"));
    const auto comment_end = page.find("-->");
    ASSERT_NE(comment_end, std::string_view::npos);
    EXPECT_EQ(page.substr(comment_end + 3), "\n<html><body></body></html>\n");
}

// The packaging icons are rendered from the same drawing into the build tree.
TEST(PackagingIcons, AreRenderedAtTheirSizes) {
    const std::filesystem::path dir = QOVRA_DESKTOP_ICONS_DIR;
    const auto png_size = [](const std::string& png) {
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t(std::uint8_t(png[at])) << 24) |
                   (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t(png[at + 2])) << 8) |
                   std::uint32_t(std::uint8_t(png[at + 3]));
        };
        return std::pair{be32(16), be32(20)};
    };
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
    for (const auto& [name, size] : expected) {
        const auto png = read_file(dir / name);
        ASSERT_GE(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
        EXPECT_EQ(png_size(png), std::pair(size, size)) << name;
    }
    // The icons a package of the program may name, all rendered from the one drawing.
    for (const char* path :
         {"desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
          "desktop-icons/icon.png", "desktop-icons/icon.ico"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.parent_path() / path)) << path;
    }
}

// The README shows docs/icon-128.png: it must be the current drawing, re-rendered. Pixels are
// compared, not file bytes, so another zlib build does not matter.
TEST(PackagingIcons, ReadmeIconIsTheCurrentDrawing) {
    const auto docs = decode_png(QOVRA_DOCS_ICON);
    const auto built = decode_png(std::filesystem::path(QOVRA_DESKTOP_ICONS_DIR) / "128x128.png");
    ASSERT_EQ(docs.size(), 128u * 128u * 4u);
    EXPECT_TRUE(docs == built)
        << "re-render docs/icon-128.png from manifest/desktop-icons/icon.svg";
}

TEST(PackagingIcons, IcoHoldsWholePngsWithAConsistentDirectory) {
    const auto ico = read_file(std::filesystem::path(QOVRA_DESKTOP_ICONS_DIR) / "icon.ico");
    ASSERT_GE(ico.size(), 6u);
    auto le16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(ico[at])) | std::uint32_t(std::uint8_t(ico[at + 1])) << 8;
    };
    auto le32 = [&](std::size_t at) {
        return le16(at) | le16(at + 2) << 16;
    };
    EXPECT_EQ(le16(0), 0u);
    EXPECT_EQ(le16(2), 1u);
    const auto count = le16(4);
    ASSERT_GE(count, 2u);
    ASSERT_GE(ico.size(), 6 + 16 * count);
    bool has_256 = false;
    std::size_t end = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const auto width = std::uint8_t(ico[entry]);
        has_256 = has_256 || width == 0;
        const auto size = le32(entry + 8);
        const auto offset = le32(entry + 12);
        EXPECT_EQ(offset, end) << "image " << i << " follows the one before it";
        ASSERT_LE(offset + size, ico.size());
        EXPECT_EQ(ico.substr(offset, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // The directory's width (0 standing for 256) matches the PNG's own header.
        const auto png_width = std::uint8_t(ico[offset + 19]) | std::uint8_t(ico[offset + 18]) << 8;
        EXPECT_EQ(width == 0 ? 256 : width, png_width);
        end = offset + size;
    }
    EXPECT_EQ(end, ico.size());
    EXPECT_TRUE(has_256);
}

} // namespace
