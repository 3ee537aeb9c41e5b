/*
 * Splits a JPEG byte string into marker segments and rebuilds one without its APP segments and
 * comments. SegmentReader::next walks the header segments one at a time from just after SOI. bare
 * uses it up to SOS, then hands the rest to image_end, which finds where the scans stop, and to
 * without_app_segments, which drops the APP segments and comments between scans. All of them skip
 * fill bytes and the zero after 0xFF alike.
 */
#include "image/jpeg_segments.hpp"

#include <algorithm>

namespace zintavel::jpeg {

namespace {

uint8_t byte_at(std::string_view d, size_t i) {
    return static_cast<uint8_t>(d[i]);
}

// Big-endian 16-bit value of the bytes at i and i+1, as JPEG segment lengths are stored.
size_t be16(std::string_view d, size_t i) {
    return size_t{byte_at(d, i)} << 8 | byte_at(d, i + 1);
}

}  // namespace

SegmentReader::SegmentReader(std::string_view stream) : d_(stream) {
    // Fewer than four bytes cannot hold SOI and another marker, so the walk stops before it
    // starts.
    if (d_.size() < 4 || byte_at(d_, 0) != 0xFF || byte_at(d_, 1) != kSoi) stop_ = Stop::NotJpeg;
}

std::optional<Segment> SegmentReader::next() {
    if (stop_ != Stop::None) return std::nullopt;
    // The next marker; a zero after 0xFF is no marker either.
    size_t p = pos_;
    uint8_t m = 0;
    // Each pass skips stray bytes up to 0xFF, then every repeated 0xFF. m stays zero for a stuffed
    // FF 00, and the search goes on after it.
    while (m == 0) {
        while (p < d_.size() && byte_at(d_, p) != 0xFF)
            ++p;
        while (p < d_.size() && byte_at(d_, p) == 0xFF)
            ++p;
        if (p >= d_.size()) {
            stop_ = Stop::EndOfData;
            return std::nullopt;
        }
        m = byte_at(d_, p++);
    }
    // The marker's own 0xFF is the last of any fill run, so a segment's bytes never include fill
    // bytes.
    const size_t begin = p - 2;
    if (is_standalone(m)) {
        pos_ = p;
        return Segment{m, d_.substr(begin, 2), {}};
    }
    if (d_.size() - p < 2) {
        stop_ = Stop::Truncated;
        return std::nullopt;
    }
    // The length counts its own two bytes: FF E1 00 10 gives len 16, bytes of 18 and a payload of
    // 14.
    const size_t len = be16(d_, p);
    if (len < 2 || d_.size() - p < len) {
        stop_ = Stop::Truncated;
        return std::nullopt;
    }
    pos_ = p + len;
    return Segment{m, d_.substr(begin, pos_ - begin), d_.substr(p + 2, len - 2)};
}

size_t image_end(std::string_view d, size_t p) {
    while (p + 1 < d.size()) {
        if (byte_at(d, p) != 0xFF) {
            ++p;
            continue;
        }
        const uint8_t m = byte_at(d, p + 1);
        if (m == 0xFF) {
            ++p;
        } else if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
        } else if (m == kEoi) {
            return p + 2;
        } else {
            // When a length byte is cut off, or a length is below two, the walk stops and the
            // image is taken to run to the end.
            if (p + 4 > d.size()) break;
            const size_t len = be16(d, p + 2);
            if (len < 2) break;
            p += 2 + len;
        }
    }
    return d.size();
}

std::string without_app_segments(std::string_view image) {
    std::string out;
    // `run` is where the fill bytes before the marker at `p` may start.
    size_t p = 0, copied = 0, run = 0;
    while (p + 1 < image.size()) {
        if (byte_at(image, p) != 0xFF) {
            // Any byte other than 0xFF ends a fill run, so run moves past it. Repeated 0xFF leave
            // run at the first of them, and that whole run is cut along with the segment.
            run = ++p;
            continue;
        }
        const uint8_t m = byte_at(image, p + 1);
        if (m == 0xFF) {
            ++p;
        } else if (m == 0x00 || (m >= 0xD0 && m <= 0xD7) || m == kEoi) {
            run = p += 2;
        } else {
            if (p + 4 > image.size()) break;
            const size_t len = be16(image, p + 2);
            if (len < 2) break;
            if (is_app_or_comment(m)) {
                out.append(image.substr(copied, run - copied));
                // A segment whose length runs past the end clamps copied, so nothing after it is
                // kept.
                copied = std::min(image.size(), p + 2 + len);
            }
            run = p += 2 + len;
        }
    }
    out.append(image.substr(std::min(copied, image.size())));
    return out;
}

std::optional<std::string> bare(std::string_view jpeg) {
    SegmentReader walk(jpeg);
    // The output gets its own SOI, because the reader has already skipped the stream's.
    std::string out = "\xFF\xD8";
    while (auto s = walk.next()) {
        // A second SOI, or an EOI before the first scan, means no image data follows the header.
        if (s->marker == kSoi || s->marker == kEoi) return std::nullopt;
        if (!is_app_or_comment(s->marker)) out.append(s->bytes);
        // The SOS header itself has been appended. The scans after it are copied up to EOI with
        // their APP segments removed.
        if (s->marker == kSos) {
            const size_t end = image_end(jpeg, walk.position());
            out += without_app_segments(jpeg.substr(walk.position(), end - walk.position()));
            return out;
        }
    }
    // The walk stopped (end of data or a bad length) before reaching any SOS.
    return std::nullopt;
}

}  // namespace zintavel::jpeg
