// Our own BMP writer: 8-bit gray palette, 24-bit BGR, or 32-bit BGRA with
// bit-field masks when the image's alpha is written. Rows bottom-up, padded
// to 4 bytes.
#include <cstring>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"encode", std::move(text)};
}

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kV4Header = 108;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kSrgb = 0x73524742;  // 'sRGB'

// One row of `width` pixels of `Step` samples as BMP's: gray (`Out` 1),
// BGR (3) or BGRA (4), gray and alpha spread over BGRA. Each form is its own
// loop, which compilers vectorise.
template <int Step, int Out>
void write_row(const uint8_t* in, uint8_t* o, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, in += Step, o += Out) {
        if constexpr (Out == 1) {
            o[0] = in[0];
        } else if constexpr (Step <= 2) {
            o[0] = o[1] = o[2] = in[0];
            o[3] = in[1];
        } else {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
            if constexpr (Out == 4) o[3] = in[3];
        }
    }
}

using RowWriter = void (*)(const uint8_t*, uint8_t*, uint32_t);

RowWriter row_writer(int step, int out) {
    switch (step * 10 + out) {
        case 11:
            return write_row<1, 1>;
        case 21:
            return write_row<2, 1>;
        case 41:
            return write_row<4, 1>;
        case 24:
            return write_row<2, 4>;
        case 33:
            return write_row<3, 3>;
        case 43:
            return write_row<4, 3>;
        default:
            return write_row<4, 4>;
    }
}

}  // namespace

Result<std::string> encode_bmp(const Image& image, int channels) {
    // 8-bit samples only; deeper images are brought down first. A channel
    // left out is skipped as the pixels are written.
    const PixelLayout l = image.layout();
    const int used = channels > 0 && channels < image.channels() ? channels : image.channels();
    const bool alpha = used == 2 || used == 4;
    const bool gray = used == 1;
    const PixelLayout want = gray    ? PixelLayout::Gray8
                             : alpha ? PixelLayout::Rgba8
                                     : PixelLayout::Rgb8;
    std::optional<Image> converted;
    const Image* src = &image;
    if (bytes_per_channel(l) != 1) {
        converted = image.convert(want);
        if (!converted) return std::unexpected(failure("out of memory"));
        src = &*converted;
    }
    const int in_step = src->channels();
    const int bits = gray ? 8 : alpha ? 32 : 24;
    const uint64_t row = (static_cast<uint64_t>(src->width()) * bits / 8 + 3) & ~uint64_t{3};
    const uint32_t header = kFileHeader + (alpha ? kV4Header : kInfoHeader);
    const uint32_t palette = gray ? 256 * 4 : 0;
    const uint64_t pixels = row * src->height();
    const uint64_t total = header + palette + pixels;
    if (total > UINT32_MAX || src->width() > INT32_MAX || src->height() > INT32_MAX)
        return std::unexpected(failure("image is too large for the BMP format"));

    std::string out;
    try {
        out.reserve(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return std::unexpected(failure("out of memory"));
    }
    out += "BM";
    put32(out, static_cast<uint32_t>(total));
    put32(out, 0);
    put32(out, header + palette);
    put32(out, alpha ? kV4Header : kInfoHeader);
    put32(out, src->width());
    put32(out, src->height());  // positive: bottom-up rows
    put16(out, 1);
    put16(out, static_cast<uint16_t>(bits));
    put32(out, alpha ? kBitFields : 0);
    put32(out, static_cast<uint32_t>(pixels));
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, gray ? 256 : 0);
    put32(out, 0);
    if (alpha) {
        put32(out, 0x00FF0000);
        put32(out, 0x0000FF00);
        put32(out, 0x000000FF);
        put32(out, 0xFF000000);
        put32(out, kSrgb);
        out.append(36 + 12, '\0');  // endpoints and gamma, unused for sRGB
    }
    for (int i = 0; gray && i < 256; ++i) {
        const char v = static_cast<char>(i);
        out += v;
        out += v;
        out += v;
        out += '\0';
    }
    const size_t written = static_cast<size_t>(src->width()) * bits / 8;
    const RowWriter write = row_writer(in_step, bits / 8);
    for (uint32_t y = src->height(); y-- > 0;) {
        // Row by row, so each is written while it is in the cache.
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(row));
        auto* o = reinterpret_cast<uint8_t*>(out.data() + start);
        write(src->row(y), o, src->width());
        std::memset(o + written, 0, static_cast<size_t>(row) - written);
    }
    return out;
}

}  // namespace zintavel::codecs
