// The density chunk splice for PNG streams, and the profile kind test.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/codecs/codecs.hpp"
#include "image/png_chunks.hpp"

namespace zintavel::codecs {

IccSpace icc_space(IccProfile icc) {
    if (icc.size() < 20) return IccSpace::Other;
    const uint8_t* field = icc.data() + 16;  // data colour space of the header
    if (std::memcmp(field, "GRAY", 4) == 0) return IccSpace::Gray;
    if (std::memcmp(field, "RGB ", 4) == 0) return IccSpace::Rgb;
    return IccSpace::Other;
}

uint32_t dpi_to_pixels_per_metre(uint32_t dpi) {
    // PNG's numbers stop at 2^31 - 1 (from 54,546,085 dpi on); densities
    // are held to 65535 dpi, as JPEG's and TIFF's are.
    const uint32_t held = std::min(dpi, kMaxDensityDpi);
    return static_cast<uint32_t>(std::round(static_cast<double>(held) / 0.0254));
}

std::string png_splice_density(std::string_view png, uint32_t dpi) {
    if (png.size() < png::kSignature.size()) return std::string(png);
    const std::string chunk = png_density_chunk(dpi);

    std::string out;
    out.reserve(png.size() + chunk.size());
    out.append(png.substr(0, png::kSignature.size()));
    png::ChunkReader walk(png);
    bool placed = false;
    while (const auto c = walk.next()) {
        if (c->type == "IDAT" && !placed) {
            out += chunk;
            placed = true;
        }
        if (c->type != "pHYs") out.append(c->bytes);
    }
    out.append(png.substr(walk.position()));
    return out;
}

}  // namespace zintavel::codecs
