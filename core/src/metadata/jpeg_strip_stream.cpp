#include "metadata/jpeg_strip_stream.hpp"

#include <algorithm>

#include "metadata/exif_container.hpp"
#include "metadata/iptc_edit.hpp"
#include "metadata/metadata.hpp"

namespace zintavel {

namespace {

constexpr std::string_view kEoi{"\xFF\xD9", 2};
// What tells a trailer that holds IPTC data.
constexpr size_t kTrailerHead = 4;
constexpr std::string_view kFill{"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                                 16};

}  // namespace

JpegStripStream::JpegStripStream(const MetadataConfig& rule, Output out)
    : rule_(rule),
      strip_all_(rule.is<MetadataConfig::StripAll>()),
      out_(std::move(out)),
      main_(true, true),
      trailing_(false, true) {}

JpegStripStream::Status JpegStripStream::stop(Status why) {
    status_ = why;
    part_ = why == Status::Done ? Part::Ended : Part::Failed;
    return why;
}

JpegStripStream::Status JpegStripStream::write(std::string_view bytes) {
    if (bytes.empty()) return Status::More;
    if (auto ec = out_.append(bytes)) {
        write_error_ = ec;
        return stop(Status::WriteFailed);
    }
    written_ += bytes.size();
    return Status::More;
}

JpegStripStream::Status JpegStripStream::take(std::string_view bytes) {
    while (status_ == Status::More && !bytes.empty()) {
        jpeg::StreamScanner& scan = in_main_ ? main_ : trailing_;
        switch (part_) {
            case Part::Header: {
                const size_t k = scan.scan(bytes);
                header_.append(bytes.substr(0, k));
                read_ += k;
                bytes.remove_prefix(k);
                // After the main image, what is no whole JPEG header goes,
                // with everything after it; its first bytes tell whether it
                // is a trailer to name.
                if (scan.failed() && !in_main_) {
                    part_ = Part::Trailer;
                    break;
                }
                if (scan.failed()) return stop(scan.not_jpeg() ? Status::NotJpeg : Status::Damaged);
                if (header_.size() > kMaxHeader)
                    return stop(in_main_ ? Status::EditFailed : Status::Done);
                if (scan.event() == jpeg::StreamScanner::Event::HeadEnd) header_done();
                break;
            }
            case Part::Data: {
                const size_t k = scan.scan(bytes);
                if (pass_data(scan, bytes.substr(0, k)) != Status::More) return status_;
                read_ += k;
                bytes.remove_prefix(k);
                if (scan.failed()) {
                    if (in_main_) return stop(Status::Damaged);
                    // A trailing image whose end cannot be found runs to the
                    // end of the file, as the whole-file edit takes it.
                    part_ = Part::Passing;
                } else if (scan.event() == jpeg::StreamScanner::Event::ImageEnd) {
                    image_done();
                }
                break;
            }
            case Part::Trailer: {
                const size_t k =
                    std::min(kTrailerHead - std::min(kTrailerHead, header_.size()), bytes.size());
                header_.append(bytes.substr(0, k));
                bytes.remove_prefix(k);
                if (header_.size() >= kTrailerHead) name_trailer();
                break;
            }
            case Part::Passing:
                if (write(bytes) != Status::More) return status_;
                read_ += bytes.size();
                bytes = {};
                break;
            case Part::Ended:
            case Part::Failed:
                return status_;
        }
    }
    return status_;
}

void JpegStripStream::name_trailer() {
    if (std::string name = exif::iptc_trailer_name(header_); !name.empty())
        vendor_segments_.push_back(std::move(name));
    header_.clear();
    stop(Status::Done);
}

JpegStripStream::Status JpegStripStream::flush_held() {
    while (held_fill_ > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(held_fill_, kFill.size()));
        held_fill_ -= n;
        if (write(std::string_view(kFill).substr(0, n)) != Status::More) return status_;
    }
    std::string tail = std::move(held_);
    held_.clear();
    return write(tail);
}

void JpegStripStream::hold(std::string_view bytes) {
    // Fill bytes are counted, so a long run of them holds no memory.
    while (held_.empty() && !bytes.empty() && bytes.front() == '\xFF') {
        ++held_fill_;
        bytes.remove_prefix(1);
    }
    held_.append(bytes);
}

JpegStripStream::Status JpegStripStream::pass_data(const jpeg::StreamScanner& scan,
                                                   std::string_view bytes) {
    // The APP segments and comments between scans are left out, as the
    // whole-file edit leaves them out: what might begin one is held back
    // until the scanner tells what it is.
    const bool app = scan.event() == jpeg::StreamScanner::Event::AppSegment;
    if (scan.failed() || (!app && !scan.in_marker())) {
        if (flush_held() != Status::More) return status_;
        return write(bytes);
    }
    const uint64_t begin = scan.position() - bytes.size();
    size_t cut = 0;
    if (scan.marker_start() >= begin) {
        // What was held belongs to a segment that stays.
        if (flush_held() != Status::More) return status_;
        cut = static_cast<size_t>(scan.marker_start() - begin);
        if (write(bytes.substr(0, cut)) != Status::More) return status_;
    }
    if (app) {
        held_fill_ = 0;
        held_.clear();
    } else {
        hold(bytes.substr(cut));
    }
    return Status::More;
}

void JpegStripStream::header_done() {
    jpeg::StreamScanner& scan = in_main_ ? main_ : trailing_;
    // The header with its first scan's header and an end marker is a JPEG
    // the rule edits as it edits the whole file: the scan data is never
    // touched, and the edited file ends with the same two segments.
    std::string file = std::move(header_);
    header_ = std::string();
    file.append(kEoi);
    std::string edited = file;
    std::vector<std::string> vendors = vendor_segments_;
    const bool done = strip_all_
                          ? strip_all_metadata(edited, exif::Container::Jpeg)
                          : strip_selective_metadata(edited, exif::Container::Jpeg, rule_, vendors);
    const std::string_view tail = std::string_view(file).substr(file.size() - scan.sos_size() - 2);
    if (!done || !edited.ends_with(tail)) {
        // A trailing image that cannot be rewritten goes with what follows.
        stop(in_main_ ? Status::EditFailed : Status::Done);
        return;
    }
    if (write(std::string_view(edited).substr(0, edited.size() - kEoi.size())) != Status::More)
        return;
    vendor_segments_ = std::move(vendors);
    if (in_main_ && !strip_all_) {
        main_header_ = std::move(file);
        edited_main_ = std::move(edited);
    }
    part_ = Part::Data;
}

void JpegStripStream::image_done() {
    // Strip-all keeps the main image alone.
    if (strip_all_) {
        stop(Status::Done);
        return;
    }
    spans_.push_back({image_start_, read_ - image_start_, image_out_, written_ - image_out_, true});
    image_start_ = read_;
    image_out_ = written_;
    in_main_ = false;
    // Taken as the whole-file edit takes the images after the main one.
    trailing_ = jpeg::StreamScanner(false, true);
    part_ = Part::Header;
}

JpegStripStream::Status JpegStripStream::finish() {
    if (status_ != Status::More && status_ != Status::Done) return status_;
    if (part_ == Part::Trailer) name_trailer();
    // A main image that stops in its scan data may lack only its end
    // marker (the caller asks the decoder): the copy gets one.
    if (!main_.ended() && main_.in_scan_data() && part_ == Part::Data) {
        if (flush_held() != Status::More || write(kEoi) != Status::More) return status_;
        end_added_ = true;
        if (!strip_all_) {
            spans_.push_back(
                {image_start_, read_ - image_start_, image_out_, written_ - image_out_, true});
            in_main_ = false;
            part_ = Part::Ended;
        }
    } else if (!main_.ended()) {
        return stop(main_.not_jpeg() ? Status::NotJpeg : Status::Damaged);
    }
    // A trailing image cut inside a segment between its scans: the
    // segment goes when it is an APP segment or comment, else it stays.
    if (!in_main_ && part_ == Part::Data) {
        if (trailing_.in_app_payload()) {
            held_fill_ = 0;
            held_.clear();
        } else if (flush_held() != Status::More) {
            return status_;
        }
    }
    if (!in_main_ && (part_ == Part::Data || part_ == Part::Passing))
        spans_.push_back(
            {image_start_, read_ - image_start_, image_out_, written_ - image_out_, true});
    if (!strip_all_ && !edited_main_.empty()) {
        std::string index = edited_main_;
        exif::update_mpf_index(main_header_, index, spans_);
        if (index != edited_main_) {
            const std::string_view head(index.data(), index.size() - kEoi.size());
            if (auto ec = out_.overwrite(0, head)) {
                write_error_ = ec;
                return stop(Status::WriteFailed);
            }
        }
    }
    return stop(Status::Done);
}

}  // namespace zintavel
