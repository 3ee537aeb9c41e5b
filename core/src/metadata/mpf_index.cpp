/*
 * Keeps a multi-picture JPEG's MPF index right after the file is rebuilt. The MPF segment is found
 * in both the old and the new bytes, and the new segment's TIFF structure is parsed to reach its
 * MP Entry tag. Each 16-byte entry's old image position is mapped through the sorted moved spans
 * to its new place. Its offset is written at entry byte 8 and its size at byte 4.
 */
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
    // The header starts right after the "MPF\0" identifier; the end is the payload's end.
    return MpfSegment{at + kMpfHeader.size(), at + payload->size()};
}

// The span holding an old position, if any.
const MovedSpan* span_at(std::span<const MovedSpan> spans, size_t old_pos) {
    // The last span starting at or before old_pos is the only candidate. With spans at 0 and 500,
    // each 500 long, old_pos 700 falls in the span at 500, since 200 < 500.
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
    // Eight bytes is the smallest TIFF header.
    if (!before || !after || after->end - after->header < 8) return;
    const size_t h = after->header;
    const auto index = parse_block(std::string_view(out).substr(h, after->end - h));
    if (!index) return;
    const auto entries = std::find_if(index->tags.begin(), index->tags.end(), [](const Tag& t) {
        return t.ifd == Ifd::Primary && t.number == kTagMpEntry && t.type == kTypeUndefined &&
               t.count > 4;
    });
    if (entries == index->tags.end()) return;
    const ByteOrder order = index->order;
    const size_t at = h + entries->source_offset;
    // Any trailing partial entry is skipped.
    for (size_t k = 0; k + kEntrySize <= entries->count; k += kEntrySize) {
        const size_t entry = at + k;
        const uint32_t offset = load_u32(entries->value, k + 8, order);
        // The first image is at offset 0; the others count from the header.
        if (offset == 0 && k != 0) continue;
        const size_t old_pos = offset == 0 ? 0 : before->header + offset;
        const MovedSpan* s = span_at(spans, old_pos);
        if (!s) continue;
        const size_t new_pos = s->new_start + (old_pos - s->old_start);
        // A position inside a rewritten span but not at its start has no known new place.
        if (s->rewritten && old_pos != s->old_start) continue;
        if (offset != 0) {
            // The new offset counts from the new header. A header at 30 and an image at 5030 give
            // 5000.
            if (new_pos <= h || new_pos - h > UINT32_MAX) continue;
            put_u32(out, entry + 8, static_cast<uint32_t>(new_pos - h), order);
        }
        // Only rewritten spans change size; copied ones keep it.
        if (s->rewritten && s->new_size <= UINT32_MAX)
            put_u32(out, entry + 4, static_cast<uint32_t>(s->new_size), order);
    }
}

}  // namespace zintavel::exif
