/*
 * Incremental form of the JPEG segment walk, fed chunk by chunk. scan advances a state machine a
 * byte, a length or a payload run at a time, and returns as soon as an event is raised, so the
 * caller can act at that exact offset. Every state survives between calls, so a marker, a length
 * or a payload may be split across chunks. position_ accumulates the bytes taken across all calls.
 */
#include "image/jpeg_stream.hpp"

#include <algorithm>
#include <cstring>

#include "image/jpeg_segments.hpp"

namespace zintavel::jpeg {

void StreamScanner::fail(const char* why) {
    // Setting event_ makes the scan loop stop. why must outlive the scanner, since only the
    // pointer is kept.
    state_ = State::Failed;
    event_ = Event::Failed;
    reason_ = why;
}

void StreamScanner::segment_done() {
    // Only the first SOS ends the header; later SOS segments are ordinary segments between scans.
    // sos_size_ adds the two marker bytes to the length, which counts itself: a length of 00 0C
    // gives 14.
    if (!in_scan_ && marker_ == kSos) {
        in_scan_ = true;
        sos_size_ = 2 + length_;
        event_ = Event::HeadEnd;
    }
    // app_ is only set between scans, and only when app_segments_ was asked for.
    if (app_) {
        app_ = false;
        event_ = Event::AppSegment;
    }
    state_ = in_scan_ ? State::Entropy : State::Seek;
}

bool StreamScanner::in_marker() const {
    return in_scan_ && (state_ == State::DataFill || state_ == State::Length0 ||
                        state_ == State::Length1 || in_app_payload());
}

size_t StreamScanner::scan(std::string_view bytes) {
    event_ = Event::None;
    // The event is reset on each call, so event() reports only what this call found.
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    const auto next_ff = [&](State then) {
        // memchr jumps over whole runs of entropy-coded or stray bytes. When no 0xFF is left, the
        // chunk is all taken and the state stays, so the search resumes in the next chunk.
        const void* ff = std::memchr(d + i, 0xFF, n - i);
        if (!ff) {
            i = n;
            return;
        }
        i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - d) + 1;
        state_ = then;
    };
    while (i < n && event_ == Event::None) {
        switch (state_) {
            case State::Soi0:
            case State::Soi1: {
                const uint8_t want = state_ == State::Soi0 ? 0xFF : kSoi;
                // The two SOI bytes are checked one at a time, so even they may arrive in separate
                // chunks.
                if (d[i] != want) {
                    not_jpeg_ = true;
                    fail("Not a JPEG file: it does not start with a JPEG marker");
                    break;
                }
                ++i;
                state_ = state_ == State::Soi0 ? State::Soi1 : State::Seek;
                break;
            }
            case State::Seek:
                next_ff(State::Fill);
                break;
            case State::Fill: {
                const uint8_t m = d[i++];
                // Repeated 0xFF are fill bytes, and the state stays Fill.
                if (m == 0xFF) break;
                if (m == 0) {
                    state_ = State::Seek;
                } else if (m == kSoi || m == kEoi) {
                    fail("JPEG file without image data");
                } else if (is_standalone(m)) {
                    state_ = State::Seek;
                } else {
                    marker_ = m;
                    state_ = State::Length0;
                }
                break;
            }
            case State::Length0:
                // The two length bytes have their own states, so a chunk may end between them.
                length_ = size_t{d[i++]} << 8;
                state_ = State::Length1;
                break;
            case State::Length1:
                length_ |= d[i++];
                if (length_ < 2) {
                    fail(in_scan_ ? "invalid JPEG segment between scans"
                                  : "truncated JPEG segment");
                    break;
                }
                remaining_ = length_ - 2;
                // Any start-of-frame header met before the first SOS lets that SOS through when
                // needs_frame_ is set.
                if (!in_scan_ && is_frame(marker_)) frame_seen_ = true;
                if (!in_scan_ && marker_ == kSos && needs_frame_ && !frame_seen_) {
                    fail("JPEG scan before its frame header");
                    break;
                }
                if (remaining_ == 0)
                    segment_done();
                else
                    state_ = State::Payload;
                break;
            case State::Payload: {
                // A payload longer than the chunk is skipped in part; remaining_ carries the rest
                // to the next call.
                const size_t k = std::min(remaining_, n - i);
                i += k;
                remaining_ -= k;
                if (remaining_ == 0) segment_done();
                break;
            }
            case State::Entropy:
                next_ff(State::DataFill);
                // i is just past the 0xFF, so this is that byte's offset in the whole stream.
                // Further fill bytes in DataFill leave it at the first byte of the run.
                if (state_ == State::DataFill) marker_start_ = position_ + i - 1;
                break;
            case State::DataFill: {
                const uint8_t m = d[i++];
                if (m == 0xFF) break;
                // Stuffed zeros and restart markers belong to the scan data.
                if (m == 0 || (m >= 0xD0 && m <= 0xD7)) {
                    state_ = State::Entropy;
                } else if (m == kEoi) {
                    state_ = State::Ended;
                    event_ = Event::ImageEnd;
                } else {
                    // Any other marker starts a segment between scans (tables, a further SOS, APP,
                    // comment), which is skipped by its length.
                    marker_ = m;
                    app_ = app_segments_ && is_app_or_comment(m);
                    state_ = State::Length0;
                }
                break;
            }
            case State::Ended:
            case State::Failed:
                // Reached only at the start of a call, so nothing is taken: i is still zero.
                position_ += i;
                return i;
        }
    }
    position_ += i;
    return i;
}

const char* StreamScanner::reason() const {
    // Without a recorded failure the stream simply stopped, and the state tells where. Ended gives
    // an empty reason, since nothing is missing.
    if (reason_) return reason_;
    switch (state_) {
        case State::Soi0:
        case State::Soi1:
            return "Not a JPEG file: it ends before its first marker";
        case State::Ended:
            return "";
        default:
            return in_scan_ ? "Premature end of JPEG file: the image data stops before its end"
                            : "JPEG file without image data";
    }
}

}  // namespace zintavel::jpeg
