// A JPEG stream's structure followed as its bytes pass, once and in
// pieces of any size: the segments before the first scan (walked as
// SegmentReader walks them), then the entropy-coded data and the segments
// between scans up to the end marker (as image_end finds it). Copies check
// with it that a file ends whole, and edit the parts it tells apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zintavel::jpeg {

class StreamScanner {
  public:
    enum class Event : uint8_t {
        None,
        HeadEnd,   // just after the first SOS segment: the header is whole
        ImageEnd,  // just after EOI
        Failed,    // see not_jpeg() and reason()
        // Just after an APP segment or comment between scans (only when
        // asked for): it began at marker_start().
        AppSegment,
    };

    // With `needs_frame`, a scan before any frame header fails (no decoder
    // reads it); without, the walk takes it as SegmentReader does. With
    // `app_segments`, the APP segments and comments between scans are told
    // apart (AppSegment), so a copy can leave them out.
    explicit StreamScanner(bool needs_frame = true, bool app_segments = false)
        : needs_frame_(needs_frame), app_segments_(app_segments) {}

    // Takes bytes up to the next event and returns how many it took: all
    // of them when none comes. After ImageEnd or Failed it takes nothing.
    size_t scan(std::string_view bytes);
    // Where the last scan stopped.
    Event event() const { return event_; }

    bool ended() const { return state_ == State::Ended; }
    bool failed() const { return state_ == State::Failed; }
    // Failed at the first bytes, or stopped before them: no JPEG at all.
    bool not_jpeg() const { return not_jpeg_ || state_ == State::Soi0 || state_ == State::Soi1; }
    // Why the stream failed, or, when it stopped before its end marker, why
    // it is incomplete.
    const char* reason() const;
    // The length of the first SOS segment, marker included (once HeadEnd
    // has passed): the last bytes of the header.
    size_t sos_size() const { return sos_size_; }
    // Bytes taken so far.
    uint64_t position() const { return position_; }
    // Between scans, whether the bytes from marker_start() on may still
    // turn out to be an APP segment or comment: a marker's fill bytes and
    // its marker and length, or such a segment's payload.
    bool in_marker() const;
    // Where the fill bytes before the last marker between scans began.
    uint64_t marker_start() const { return marker_start_; }
    // Stopped inside a scan's entropy-coded data: as far as the structure
    // shows, at most the end marker is missing.
    bool in_scan_data() const { return state_ == State::Entropy || state_ == State::DataFill; }
    // Inside the payload of an APP segment or comment between scans.
    bool in_app_payload() const { return app_ && state_ == State::Payload; }

  private:
    enum class State : uint8_t {
        Soi0,
        Soi1,
        Seek,      // before a marker: stray bytes are skipped
        Fill,      // after 0xFF: fill bytes, or the marker
        Length0,   // a segment's length, first byte
        Length1,   // second byte
        Payload,   // inside a segment
        Entropy,   // scan data
        DataFill,  // after 0xFF in scan data
        Ended,
        Failed,
    };
    void fail(const char* why);
    void segment_done();

    State state_ = State::Soi0;
    Event event_ = Event::None;
    bool in_scan_ = false;  // past the first SOS
    bool needs_frame_ = true;
    bool app_segments_ = false;
    bool app_ = false;  // the segment between scans is an APP segment or comment
    uint64_t marker_start_ = 0;
    bool frame_seen_ = false;
    bool not_jpeg_ = false;
    uint8_t marker_ = 0;
    size_t length_ = 0;
    size_t remaining_ = 0;
    size_t sos_size_ = 0;
    uint64_t position_ = 0;
    const char* reason_ = nullptr;
};

}  // namespace zintavel::jpeg
