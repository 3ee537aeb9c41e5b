// The density chunk splice for PNG streams, and the profile kind test.
#include <cmath>
#include <cstring>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

uint32_t get_be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

}  // namespace

IccSpace icc_space(IccProfile icc) {
    if (icc.size() < 20) return IccSpace::Other;
    const uint8_t* field = icc.data() + 16;  // data colour space of the header
    if (std::memcmp(field, "GRAY", 4) == 0) return IccSpace::Gray;
    if (std::memcmp(field, "RGB ", 4) == 0) return IccSpace::Rgb;
    return IccSpace::Other;
}

uint32_t dpi_to_pixels_per_metre(uint32_t dpi) {
    const double ppm = std::round(static_cast<double>(dpi) / 0.0254);
    return ppm >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ppm);
}

std::string png_splice_density(std::string_view png, uint32_t dpi) {
    if (png.size() < 8) return std::string(png);
    const std::string chunk = png_density_chunk(dpi);

    std::string out;
    out.reserve(png.size() + chunk.size());
    out.append(png.substr(0, 8));
    size_t pos = 8;
    bool placed = false;
    while (png.size() - pos >= 8) {
        const uint64_t total = uint64_t{get_be32(png.data() + pos)} + 12;
        if (total > png.size() - pos) break;
        const std::string_view type = png.substr(pos + 4, 4);
        if (type == "IDAT" && !placed) {
            out += chunk;
            placed = true;
        }
        if (type != "pHYs") out.append(png.substr(pos, total));
        pos += total;
    }
    out.append(png.substr(pos));
    return out;
}

}  // namespace zintavel::codecs
