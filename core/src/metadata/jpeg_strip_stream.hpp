// A metadata rule applied to a JPEG as it streams from its source into a
// copy, in memory bounded whatever the file's size: each image's segments
// before its first scan (where the metadata is) are gathered and edited by
// strip_all_metadata or strip_selective_metadata, the scan data passes
// through as it comes, checked to its end marker. The bytes written are
// those the same rule gives on the whole file in memory: strip-all ends
// the copy at the main image's end marker; a selective rule edits each
// JPEG that follows it in turn, leaves out anything else from there on,
// and points the multi-picture index at the images where they now are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "image/jpeg_stream.hpp"
#include "metadata/mpf_index.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

class JpegStripStream {
  public:
    // Where the edited copy goes: bytes added at its end, and bytes
    // written again over a part already added (the index, once the images'
    // places are known).
    struct Output {
        std::function<std::error_code(std::string_view)> append;
        std::function<std::error_code(uint64_t offset, std::string_view)> overwrite;
    };

    enum class Status : uint8_t {
        More,         // further bytes are wanted
        Done,         // the copy is complete: the rest of the source is not needed
        Damaged,      // the main image is cut or broken (scanner().reason())
        NotJpeg,      // the source is no JPEG
        EditFailed,   // the rule could not rewrite a header, or it is too large
        WriteFailed,  // see write_error()
    };

    // A header larger than this (the segments before an image's first scan)
    // is not edited: the copy fails rather than hold it.
    static constexpr size_t kMaxHeader = size_t{64} << 20;

    // `rule` removes something (strip-all, privacy, or a custom rule with a
    // category chosen).
    JpegStripStream(const MetadataConfig& rule, Output out);

    // Takes the source's next bytes.
    Status take(std::string_view bytes);
    // At the source's end (or once take said Done): the copy completed.
    Status finish();

    // The main image's scanner, for the reason it failed.
    const jpeg::StreamScanner& scanner() const { return main_; }
    std::error_code write_error() const { return write_error_; }
    // Whether the main image stopped in its scan data and the copy got the
    // end marker it lacked; the caller checks that only that was missing.
    bool end_added() const { return end_added_; }
    // The kinds of segment the rule removed without reading them, in every
    // image of the file, each once, and an IPTC trailer it left out (see
    // vendor_segments_clause).
    const std::vector<std::string>& vendor_segments() const { return vendor_segments_; }

  private:
    // Trailer: the first bytes of what follows the images, gathered to
    // name an IPTC trailer the copy leaves out.
    enum class Part : uint8_t { Header, Data, Passing, Trailer, Ended, Failed };

    void header_done();
    void name_trailer();
    void image_done();
    Status write(std::string_view bytes);
    Status pass_data(const jpeg::StreamScanner& scan, std::string_view bytes);
    Status flush_held();
    void hold(std::string_view bytes);
    Status stop(Status why);

    const MetadataConfig rule_;  // a copy: callers may pass a temporary
    const bool strip_all_;
    Output out_;
    Part part_ = Part::Header;
    jpeg::StreamScanner main_;
    jpeg::StreamScanner trailing_;
    bool in_main_ = true;
    std::string header_;        // the image's header as read, while it is gathered
    std::string main_header_;   // the main image's header as read, with SOS and EOI
    std::string edited_main_;   // ... and as edited, kept for the index
    uint64_t read_ = 0;         // source bytes taken
    uint64_t written_ = 0;      // copy bytes written
    uint64_t image_start_ = 0;  // where the current image starts, in the source
    uint64_t image_out_ = 0;    // ... and in the copy
    std::vector<exif::MovedSpan> spans_;
    std::error_code write_error_;
    std::vector<std::string> vendor_segments_;
    // Scan data held back while it may be an APP segment between scans:
    // its fill bytes, counted, then the rest.
    uint64_t held_fill_ = 0;
    std::string held_;
    Status status_ = Status::More;
    bool end_added_ = false;
};

}  // namespace zintavel
