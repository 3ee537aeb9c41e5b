// Numbers of 16 and 32 bits in either byte order, as TIFF-structured blocks
// (TIFF files, EXIF, MPF) hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zintavel {

enum class ByteOrder : uint8_t { Little, Big };

// The number at `off`; the caller has checked that its bytes are there.
inline uint16_t load_u16(std::string_view d, size_t off, ByteOrder o) {
    const auto b0 = static_cast<uint8_t>(d[off]), b1 = static_cast<uint8_t>(d[off + 1]);
    return o == ByteOrder::Little ? static_cast<uint16_t>(b0 | b1 << 8)
                                  : static_cast<uint16_t>(b0 << 8 | b1);
}

inline uint32_t load_u32(std::string_view d, size_t off, ByteOrder o) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = static_cast<uint8_t>(d[off + (o == ByteOrder::Little ? 3 - i : i)]);
        v = v << 8 | b;
    }
    return v;
}

// Appends the number's bytes.
inline void store_u16(std::string& out, uint16_t v, ByteOrder o) {
    if (o == ByteOrder::Little) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    } else {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v & 0xFF));
    }
}

inline void store_u32(std::string& out, uint32_t v, ByteOrder o) {
    for (int i = 0; i < 4; ++i) {
        const int shift = o == ByteOrder::Little ? 8 * i : 8 * (3 - i);
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

// Writes the number over the four bytes at `off`, which must be there.
inline void put_u32(std::string& d, size_t off, uint32_t v, ByteOrder o) {
    for (size_t i = 0; i < 4; ++i) {
        const size_t shift = o == ByteOrder::Little ? 8 * i : 8 * (3 - i);
        d[off + i] = static_cast<char>((v >> shift) & 0xFF);
    }
}

}  // namespace zintavel
