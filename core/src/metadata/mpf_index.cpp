#include "metadata/mpf_index.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "metadata/exif_block.hpp"
#include "metadata/exif_container.hpp"

namespace zintavel::exif {

namespace {

constexpr std::string_view kMpfHeader{"MPF\0", 4};
constexpr uint16_t kTagMpEntry = 0xB002;
constexpr size_t kEntrySize = 16;

uint8_t byte_at(std::string_view d, size_t i) {
    return static_cast<uint8_t>(d[i]);
}

// The TIFF header inside the first image's MPF segment and the end of that
// segment.
struct MpfSegment {
    size_t header;
    size_t end;
};

std::optional<MpfSegment> find_mpf(std::string_view d) {
    const auto payload = find_jpeg_segment(d, 0xE2, kMpfHeader);
    if (!payload) return std::nullopt;
    const auto at = static_cast<size_t>(payload->data() - d.data());
    return MpfSegment{at + kMpfHeader.size(), at + payload->size()};
}

struct Order {
    bool little;

    uint32_t get(std::string_view d, size_t at, int bytes) const {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte_at(d, at + static_cast<size_t>(little ? bytes - 1 - i : i));
        return v;
    }
    void put(std::string& d, size_t at, uint32_t v) const {
        for (size_t i = 0; i < 4; ++i)
            d[at + i] = static_cast<char>((v >> (8 * (little ? i : 3 - i))) & 0xFF);
    }
};

// The span holding an old position, if any.
const MovedSpan* span_at(std::span<const MovedSpan> spans, size_t old_pos) {
    auto it = std::upper_bound(spans.begin(), spans.end(), old_pos,
                               [](size_t pos, const MovedSpan& s) { return pos < s.old_start; });
    if (it == spans.begin()) return nullptr;
    --it;
    return old_pos - it->old_start < it->old_size ? &*it : nullptr;
}

}  // namespace

void update_mpf_index(std::string_view old, std::string& out, std::span<const MovedSpan> spans) {
    const auto before = find_mpf(old);
    const auto after = find_mpf(out);
    if (!before || !after || after->end - after->header < 8) return;
    const size_t h = after->header;
    const size_t room = after->end - h;
    const std::string_view tiff = std::string_view(out).substr(h, 4);
    if (tiff != std::string_view("II*\0", 4) && tiff != std::string_view("MM\0*", 4)) return;
    const Order order{out[h] == 'I'};
    const uint32_t ifd = order.get(out, h + 4, 4);
    if (ifd < 8 || ifd > room - 2) return;
    const uint16_t n = static_cast<uint16_t>(order.get(out, h + ifd, 2));
    if ((room - ifd - 2) / 12 < n) return;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = h + ifd + 2 + 12 * size_t{i};
        const uint32_t count = order.get(out, e + 4, 4);
        if (order.get(out, e, 2) != kTagMpEntry || order.get(out, e + 2, 2) != kTypeUndefined ||
            count <= 4)
            continue;
        const uint32_t at = order.get(out, e + 8, 4);
        if (at > room || room - at < count) return;
        for (size_t k = 0; k + kEntrySize <= count; k += kEntrySize) {
            const size_t entry = h + at + k;
            const uint32_t offset = order.get(out, entry + 8, 4);
            // The first image is at offset 0; the others count from the header.
            if (offset == 0 && k != 0) continue;
            const size_t old_pos = offset == 0 ? 0 : before->header + offset;
            const MovedSpan* s = span_at(spans, old_pos);
            if (!s) continue;
            const size_t new_pos = s->new_start + (old_pos - s->old_start);
            if (s->rewritten && old_pos != s->old_start) continue;
            if (offset != 0) {
                if (new_pos <= h || new_pos - h > UINT32_MAX) continue;
                order.put(out, entry + 8, static_cast<uint32_t>(new_pos - h));
            }
            if (s->rewritten && s->new_size <= UINT32_MAX)
                order.put(out, entry + 4, static_cast<uint32_t>(s->new_size));
        }
        return;
    }
}

}  // namespace zintavel::exif
