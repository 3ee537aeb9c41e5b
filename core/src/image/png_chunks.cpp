/*
 * Frames PNG chunks as views into the stream: ChunkReader::next slices out length, type, data and
 * CRC without copying, intact recomputes the CRC over type and data, and append_chunk writes a
 * chunk under the same rule.
 */
#include "image/png_chunks.hpp"

#include <libdeflate.h>

#include <cstdint>

namespace zintavel::png {

namespace {

uint32_t be32(std::string_view d, size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v = v << 8 | static_cast<uint8_t>(d[i + k]);
    return v;
}

void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

}  // namespace

std::optional<Chunk> ChunkReader::next() {
    if (pos_ > d_.size() || d_.size() - pos_ < 12) return std::nullopt;
    const uint32_t len = be32(d_, pos_);
    // The length is compared against the remaining size by subtraction, which the line above keeps
    // at 12 or more, so a large length cannot overflow.
    if (len > 0x7FFFFFFF || d_.size() - pos_ - 12 < len) return std::nullopt;
    const Chunk c{d_.substr(pos_ + 4, 4), d_.substr(pos_ + 8, len),
                  d_.substr(pos_, 12 + size_t{len})};
    pos_ += c.bytes.size();
    return c;
}

bool intact(const Chunk& c) {
    const size_t crc_at = c.bytes.size() - 4;
    return libdeflate_crc32(0, c.bytes.data() + 4, crc_at - 4) == be32(c.bytes, crc_at);
}

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type);
    out.append(data);
    put_be32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace zintavel::png
