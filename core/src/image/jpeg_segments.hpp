// The one walk over a JPEG stream's marker segments, shared by every reader
// of JPEG structure (metadata carriers, header sizes, thumbnails), so a
// stream one of them reads is read alike by all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::jpeg {

inline constexpr uint8_t kSoi = 0xD8;
inline constexpr uint8_t kEoi = 0xD9;
inline constexpr uint8_t kSos = 0xDA;
inline constexpr uint8_t kApp0 = 0xE0;
inline constexpr uint8_t kApp1 = 0xE1;
inline constexpr uint8_t kApp2 = 0xE2;
inline constexpr uint8_t kApp13 = 0xED;
inline constexpr uint8_t kApp14 = 0xEE;
inline constexpr uint8_t kCom = 0xFE;

// A marker without a length: TEM, the restart markers, SOI and EOI.
constexpr bool is_standalone(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= kEoi);
}

// A start-of-frame marker (the size and sampling), not DHT, JPG or DAC.
constexpr bool is_frame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

constexpr bool is_app(uint8_t marker) {
    return marker >= kApp0 && marker <= 0xEF;
}

constexpr bool is_app_or_comment(uint8_t marker) {
    return is_app(marker) || marker == kCom;
}

struct Segment {
    uint8_t marker = 0;
    std::string_view bytes;    // from the marker's 0xFF through the payload
    std::string_view payload;  // after the length; empty for a standalone marker
};

// Walks a JPEG stream's segments from the one after SOI. Stray bytes and
// fill bytes before a marker are skipped, as the decoder skips them. The
// caller decides where to stop (usually at SOS, whose header is the last
// segment it reads; image_end finds the end of the data after it).
class SegmentReader {
  public:
    enum class Stop : uint8_t {
        None,       // still walking
        NotJpeg,    // no SOI at the start
        EndOfData,  // no further marker
        Truncated,  // a segment's length is invalid or runs past the end
    };

    explicit SegmentReader(std::string_view stream);

    // The next segment, or nullopt once the walk has stopped (see stop()).
    std::optional<Segment> next();

    Stop stop() const { return stop_; }
    // Just after the last segment read.
    size_t position() const { return pos_; }

  private:
    std::string_view d_;
    size_t pos_ = 2;
    Stop stop_ = Stop::None;
};

// The end of the entropy-coded data and the segments between scans that
// start at `from` (just after a SOS header): the position just after EOI,
// or the end of the stream when EOI is missing.
size_t image_end(std::string_view stream, size_t from);

// Image data (first SOS through EOI, walked as image_end walks it) without
// the APP segments and comments between its scans, each with the fill
// bytes before its marker; one cut short goes with the rest.
std::string without_app_segments(std::string_view image);

// A JPEG (a thumbnail) without any APP segment or comment, between its
// scans too; nullopt when its segments cannot be walked to the first scan.
std::optional<std::string> bare(std::string_view jpeg);

}  // namespace zintavel::jpeg
