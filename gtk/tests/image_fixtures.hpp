// Small pictures written by the engine's own encoder, for tests that need
// real image files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/types.hpp"
#include "image/encoder.hpp"
#include "image/image.hpp"

namespace zintavel::gtk::testing {

// A gradient of w x h in the format of the path's extension; false when it
// could not be written.
inline bool write_test_image(const std::filesystem::path& path, uint32_t w = 64, uint32_t h = 48) {
    auto image = Image::allocate(w, h, PixelLayout::Rgb8);
    if (!image) return false;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image->row(y) + size_t{x} * 3;
            p[0] = static_cast<uint8_t>(x * 255 / (w ? w : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h ? h : 1));
            p[2] = 160;
        }
    const auto ext = file_extension(path);
    const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    if (!format) return false;
    auto bytes = OutputEncoder{}.encode(*image, *format, std::nullopt);
    if (!bytes) return false;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << *bytes;
    return static_cast<bool>(out);
}

}  // namespace zintavel::gtk::testing
