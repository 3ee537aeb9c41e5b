#include "metadata/exif_container.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "base/types.hpp"
#include "image/jpeg_segments.hpp"
#include "metadata/exif_png.hpp"
#include "metadata/iptc_edit.hpp"
#include "metadata/mpf_index.hpp"
#include "metadata/png_text.hpp"
#include "metadata/webp_chunks.hpp"
#include "metadata/xmp_extended.hpp"

namespace zintavel::exif {

using pieces::Bytes;
using pieces::drops;
using pieces::kExifHeader;
using pieces::Kind;
using pieces::kPhotoshopHeader;
using pieces::kXmpExtHeader;
using pieces::kXmpHeader;
using pieces::Piece;
using pieces::png_find_exif;
using pieces::rewrite_png;
using pieces::split_png;
using pieces::without_exif_header;

namespace {

uint8_t byte_at(Bytes d, size_t i) {
    return static_cast<uint8_t>(d[i]);
}

uint32_t be32(Bytes d, size_t i) {
    return uint32_t{byte_at(d, i)} << 24 | uint32_t{byte_at(d, i + 1)} << 16 |
           uint32_t{byte_at(d, i + 2)} << 8 | byte_at(d, i + 3);
}

void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// Where the EXIF block starts after its identifier, npos without one. As
// exiftool reads it: "Exif\0" in any case and one byte more (mostly a second
// zero, sometimes 0xFF), after up to four stray bytes some writers leave.
size_t exif_block_offset(Bytes payload) {
    constexpr Bytes kName{"Exif\0", 5};
    for (size_t at = 0; at <= 4 && payload.size() >= at + kName.size() + 1; ++at)
        if (ascii_iequals(payload.substr(at, kName.size()), kName)) return at + kName.size() + 1;
    return Bytes::npos;
}

// Where an APP1 segment's XMP packet starts, npos when it carries none (or
// only a part of an extended packet). Besides the standard identifier,
// exiftool reads packets under "XMP\0" and other "http" identifiers and
// under none at all: the packet then starts at its first tag.
size_t xmp_packet_offset(Bytes payload) {
    if (payload.starts_with(kXmpHeader)) return kXmpHeader.size();
    if (payload.starts_with(kXmpExtHeader)) return Bytes::npos;
    if (payload.starts_with(Bytes("XMP\0", 4)) || payload.starts_with("http") ||
        payload.find("<?xpacket") != Bytes::npos || payload.find("<exif:") != Bytes::npos)
        return payload.find('<');
    return Bytes::npos;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegFile {
    std::vector<Piece> header;  // the segments between SOI and the first SOS
    Bytes image;                // from the first SOS through EOI
    Bytes trailer;              // whatever follows EOI
};

// A part of an extended XMP packet, which goes with the packet naming it.
bool is_xmp_part(const Piece& p) {
    return p.kind == Kind::Xmp && p.payload.starts_with(kXmpExtHeader);
}

Kind jpeg_kind(uint8_t marker, Bytes payload, Bytes& block) {
    if (marker == 0xFE) return Kind::Other;  // comment
    if (marker < 0xE0 || marker > 0xEF) return Kind::Structure;
    if (marker == 0xE1) {
        if (const size_t at = exif_block_offset(payload); at != Bytes::npos) {
            block = payload.substr(at);
            return Kind::Exif;
        }
        if (const size_t at = xmp_packet_offset(payload); at != Bytes::npos) {
            block = payload.substr(at);
            return Kind::Xmp;
        }
        if (payload.starts_with(kXmpExtHeader)) return Kind::Xmp;
    }
    if (marker == 0xED && payload.starts_with(kPhotoshopHeader)) return Kind::Iptc;
    if ((marker == 0xE0 &&
         (payload.starts_with(Bytes("JFIF\0", 5)) || payload.starts_with(Bytes("JFXX\0", 5)))) ||
        (marker == 0xE2 && payload.starts_with(Bytes("ICC_PROFILE\0", 12))) ||
        (marker == 0xEE && payload.starts_with("Adobe")))
        return Kind::Colour;
    if (marker == 0xE2 && payload.starts_with(Bytes("MPF\0", 4))) return Kind::Other;
    // Anything else (thermal records, C2PA manifests, camera vendors' data)
    // may hold a location in a form only its maker's readers know.
    return Kind::Vendor;
}

// A vendor segment as a warning names it: its marker and the identifier
// its payload starts with, when that is text (APP11 "JP").
std::string vendor_name(const Piece& p) {
    std::string name = "APP" + std::to_string(byte_at(p.bytes, 1) - 0xE0);
    size_t n = 0;
    while (n < p.payload.size() && n < 16 && byte_at(p.payload, n) >= 0x20 &&
           byte_at(p.payload, n) < 0x7F && p.payload[n] != '"')
        ++n;
    if (n > 0) name += " \"" + std::string(p.payload.substr(0, n)) + "\"";
    return name;
}

std::expected<JpegFile, std::string> split_jpeg(Bytes d) {
    jpeg::SegmentReader walk(d);
    JpegFile f;
    while (auto s = walk.next()) {
        if (s->marker == jpeg::kEoi || s->marker == jpeg::kSoi)
            return std::unexpected("JPEG file without image data");
        if (s->marker == jpeg::kSos) {
            const size_t begin = walk.position() - s->bytes.size();
            const size_t end = jpeg::image_end(d, walk.position());
            f.image = d.substr(begin, end - begin);
            f.trailer = d.substr(end);
            return f;
        }
        Bytes block;
        const Kind kind = jpeg::is_standalone(s->marker) ? Kind::Structure
                                                         : jpeg_kind(s->marker, s->payload, block);
        f.header.push_back({kind, s->bytes, s->payload, block});
    }
    switch (walk.stop()) {
        case jpeg::SegmentReader::Stop::NotJpeg:
            return std::unexpected("not a JPEG file");
        case jpeg::SegmentReader::Stop::Truncated:
            return std::unexpected("truncated JPEG segment");
        default:
            return std::unexpected("truncated JPEG file");
    }
}

std::expected<std::string, std::string> jpeg_segment(uint8_t marker, Bytes header, Bytes body) {
    const size_t len = 2 + header.size() + body.size();
    if (len > 0xFFFF) return std::unexpected("metadata too large for a JPEG segment");
    std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8),
                     static_cast<char>(len & 0xFF)};
    s.append(header);
    s.append(body);
    return s;
}

// What a segment holds after its marker and length.
constexpr size_t kSegmentPayload = 0xFFFF - 2;
// Data in one extended XMP part, after its header, digest, total length
// and offset.
constexpr size_t kExtendedPart = kSegmentPayload - kXmpExtHeader.size() - 40;

// The segments of an XMP packet: one standard segment, then, for a packet
// too large for it, the parts of its extended packet.
std::expected<std::string, std::string> xmp_segments(Bytes packet) {
    if (packet.size() <= kSegmentPayload - kXmpHeader.size())
        return jpeg_segment(0xE1, kXmpHeader, packet);
    auto split = split_xmp(packet, kSegmentPayload - kXmpHeader.size());
    if (!split) return std::unexpected("XMP packet too large for a JPEG file");
    auto out = jpeg_segment(0xE1, kXmpHeader, split->standard);
    if (!out) return out;
    const Bytes extended = split->extended;
    for (size_t at = 0; at < extended.size(); at += kExtendedPart) {
        std::string head(kXmpExtHeader);
        head += split->guid;
        put_be32(head, static_cast<uint32_t>(extended.size()));
        put_be32(head, static_cast<uint32_t>(at));
        auto part = jpeg_segment(0xE1, head, extended.substr(at, kExtendedPart));
        if (!part) return part;
        *out += *part;
    }
    return out;
}

// The packet readers take of a JPEG header's XMP packets: the first under
// the standard identifier, else the first under any other; npos for none.
size_t main_xmp(const std::vector<Piece>& header) {
    size_t other = Bytes::npos;
    for (size_t i = 0; i < header.size(); ++i) {
        const Piece& p = header[i];
        if (p.kind != Kind::Xmp || is_xmp_part(p)) continue;
        if (p.payload.starts_with(kXmpHeader)) return i;
        if (other == Bytes::npos) other = i;
    }
    return other;
}

// A standard packet from a JPEG header with the extended packet it names
// joined in; as it is when the parts are missing, incomplete or unreadable.
std::string with_extended_xmp(const std::vector<Piece>& header, Bytes standard) {
    const auto guid = extended_xmp_guid(standard);
    if (!guid) return std::string(standard);
    std::vector<std::pair<uint32_t, Bytes>> parts;
    uint32_t total = 0;
    for (const Piece& p : header) {
        if (p.kind != Kind::Xmp || !p.payload.starts_with(kXmpExtHeader)) continue;
        const Bytes rest = p.payload.substr(kXmpExtHeader.size());
        if (rest.size() < 40 || rest.substr(0, 32) != *guid) continue;
        total = be32(rest, 32);
        parts.emplace_back(be32(rest, 36), rest.substr(40));
    }
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string extended;
    for (const auto& [offset, data] : parts) {
        if (offset != extended.size()) return std::string(standard);
        extended.append(data);
    }
    if (extended.empty() || extended.size() != total) return std::string(standard);
    return join_extended_xmp(standard, extended).value_or(std::string(standard));
}

// A Photoshop resource block as APP13 segments: one while it fits, else
// split at any byte over consecutive segments, as Photoshop and exiftool
// write it and read it back.
std::string iptc_segments(Bytes resources) {
    constexpr size_t kPart = kSegmentPayload - kPhotoshopHeader.size();
    std::string out;
    for (size_t at = 0; at < resources.size(); at += kPart)
        out += *jpeg_segment(0xED, kPhotoshopHeader, resources.substr(at, kPart));
    return out;
}

// How many pieces from `i` on make one resource block: an APP13 Photoshop
// segment and those that directly follow it.
size_t iptc_run(const std::vector<Piece>& header, size_t i) {
    size_t n = 0;
    while (i + n < header.size() && header[i + n].kind == Kind::Iptc)
        ++n;
    return n;
}

// The resource block the run of segments from `i` carries, joined.
std::string joined_iptc(const std::vector<Piece>& header, size_t i) {
    std::string out;
    for (size_t n = iptc_run(header, i), k = i; k < i + n; ++k)
        out.append(header[k].payload.substr(kPhotoshopHeader.size()));
    return out;
}

// A JFXX APP0 segment holding a JPEG thumbnail ("JFXX\0", extension 0x10).
bool is_jfxx_jpeg(const Piece& p) {
    return byte_at(p.bytes, 1) == 0xE0 && p.payload.starts_with(Bytes("JFXX\0\x10", 6));
}

// The JFXX segment with its thumbnail bare; empty when the thumbnail cannot
// be read, and the segment goes.
std::string jfxx_without_metadata(const Piece& p) {
    auto thumb = jpeg::bare(p.payload.substr(6));
    if (!thumb) return {};
    return jpeg_segment(0xE0, p.payload.substr(0, 6), *thumb).value_or(std::string());
}

// Photoshop resources edited as `r` edits the file's own carriers: the
// application-record datasets it names removed, the EXIF and XMP resources
// edited as EXIF blocks and XMP packets are (and removed when the edit
// leaves nothing or cannot read them). What was not read stays only where
// nothing is edited but the resources dropped.
std::optional<std::string> edited_resources(Bytes resources, const Rewrite& r,
                                            std::span<const uint16_t> drop_resources) {
    const auto& datasets = r.drop_iptc_datasets;
    const bool keep_unread = datasets.empty() && !r.edit_exif && !r.edit_xmp;
    return remove_iptc_datasets(
        resources,
        [&](uint8_t record, uint8_t dataset) {
            return record == 2 &&
                   std::find(datasets.begin(), datasets.end(), dataset) != datasets.end();
        },
        drop_resources,
        [&](uint16_t id, Bytes data) -> std::optional<std::string> {
            if (id == kExifResource && r.edit_exif) return r.edit_exif(exif_block_of(data));
            if (id == kXmpResource && r.edit_xmp) return r.edit_xmp(data).value_or(std::string());
            // A thumbnail is a JPEG with room for metadata of its own.
            if (!keep_unread && std::find(kThumbnailResources.begin(), kThumbnailResources.end(),
                                          id) != kThumbnailResources.end())
                return bare_photoshop_thumbnail(data);
            return std::nullopt;
        },
        keep_unread);
}

// APP13 segments carrying a resource block edited as above; empty (the
// segments go) when it cannot be parsed or nothing is left.
std::string edited_iptc_segments(Bytes resources, const Rewrite& r) {
    auto edited = edited_resources(resources, r, {});
    if (!edited || edited->empty()) return {};
    return iptc_segments(*edited);
}

// What laying out anew the blocks a rewrite keeps may add: the headers of
// a packet split into parts again, the note naming its extended packet.
constexpr size_t kRelayoutAllowance = size_t{64} << 10;
constexpr std::string_view kGrowthError =
    "the metadata would grow beyond the file's own and what the rewrite adds";

// The largest file a rewrite of `file_size` bytes may give: the file, the
// blocks `r` gives with their headers, and the allowance. However a file
// lays out its metadata (many copies of a packet, parts named again and
// again), what it carries cannot grow past it.
size_t growth_bound(size_t file_size, const Rewrite& r, Container c) {
    size_t given = 0;
    for (const auto* block : {&r.exif, &r.xmp})
        if (*block) given += (*block)->size();
    // PNG holds IPTC data as hex text: two digits a byte, a line every 36.
    if (r.iptc)
        given += c == Container::Png ? 2 * r.iptc->size() + r.iptc->size() / 36 : r.iptc->size();
    for (const std::string& text : r.comments)
        given += 4 + text.size();
    for (const std::string& chunk : r.png_chunks)
        given += chunk.size();
    // Segment headers for blocks continued over 64 KB segments.
    return file_size + given + given / 256 + kRelayoutAllowance;
}

// One image, from SOI through EOI, rewritten; what follows it is left in
// `trailer`. Each kind of vendor segment removed is named in `vendors`.
std::expected<std::string, std::string> rewrite_jpeg_image(Bytes d, const Rewrite& r,
                                                           Bytes& trailer,
                                                           std::vector<std::string>* vendors) {
    auto f = split_jpeg(d);
    if (!f) return std::unexpected(f.error());
    trailer = f->trailer;
    std::string exif_seg, xmp_seg, iptc_seg;
    if (r.exif && !r.exif->empty()) {
        auto s = jpeg_segment(0xE1, kExifHeader, *r.exif);
        if (!s) return std::unexpected(s.error());
        exif_seg = std::move(*s);
    }
    if (r.xmp && !r.xmp->empty()) {
        auto s = xmp_segments(*r.xmp);
        if (!s) return std::unexpected(s.error());
        xmp_seg = std::move(*s);
    }
    if (r.iptc && !r.iptc->empty()) iptc_seg = iptc_segments(*r.iptc);
    // A replaced block takes the place of the one it replaces, so what
    // follows keeps its place too; new blocks go right after the JFIF header
    // (or SOI), where readers look.
    size_t insert_at = 0;
    while (insert_at < f->header.size() && f->header[insert_at].kind == Kind::Colour &&
           byte_at(f->header[insert_at].bytes, 1) == 0xE0)
        ++insert_at;
    std::string comment_segs;
    for (const auto& text : r.comments) {
        auto s = jpeg_segment(0xFE, {}, text);
        if (!s) return std::unexpected(s.error());
        comment_segs += *s;
    }
    std::string out = "\xFF\xD8";
    out.reserve(d.size() + exif_seg.size() + xmp_seg.size() + iptc_seg.size() +
                comment_segs.size());
    auto emit = [&](std::string& seg) {
        out += seg;
        seg.clear();
    };
    auto emit_new = [&] {
        emit(exif_seg);
        emit(xmp_seg);
        emit(iptc_seg);
        emit(comment_segs);
    };
    const bool iptc_replaced = r.iptc.has_value();
    // Of several packets only the one readers take stays: each copy naming
    // the same extended packet would otherwise carry all of it again.
    const size_t kept_xmp = r.edit_xmp ? main_xmp(f->header) : Bytes::npos;
    const size_t limit = growth_bound(d.size(), r, Container::Jpeg);
    for (size_t i = 0; i < f->header.size(); ++i) {
        const Piece& p = f->header[i];
        if (i == insert_at) emit_new();
        if (p.kind == Kind::Exif && r.exif) {
            emit(exif_seg);
        } else if (p.kind == Kind::Xmp && r.xmp) {
            emit(xmp_seg);
        } else if (p.kind == Kind::Iptc && iptc_replaced) {
            emit(iptc_seg);
        } else if (p.kind == Kind::Xmp && r.edit_xmp) {
            // Extended parts go out with the packet that names them, other
            // packets not at all.
            if (i != kept_xmp) continue;
            const auto packet = r.edit_xmp(with_extended_xmp(f->header, p.block));
            if (!packet || packet->empty()) continue;
            if (auto s = xmp_segments(*packet)) out += *s;
        } else if (p.kind == Kind::Exif && r.edit_exif) {
            const std::string block = r.edit_exif(p.block);
            if (block.empty()) continue;
            auto s = jpeg_segment(0xE1, kExifHeader, block);
            if (!s) return std::unexpected(s.error());
            out += *s;
        } else if (p.kind == Kind::Iptc && !r.drop_iptc && !r.drop_other &&
                   (!r.drop_iptc_datasets.empty() || r.edit_exif || r.edit_xmp)) {
            // A block continued over several segments is edited whole.
            out += edited_iptc_segments(joined_iptc(f->header, i), r);
            i += iptc_run(f->header, i) - 1;
        } else if (is_jfxx_jpeg(p) && (r.drop_other || r.drop_vendor)) {
            // The thumbnail is a JPEG of its own, with room for metadata.
            out += jfxx_without_metadata(p);
        } else if (!drops(p, r)) {
            out += p.bytes;
        } else if (p.kind == Kind::Vendor && vendors) {
            std::string name = vendor_name(p);
            if (std::find(vendors->begin(), vendors->end(), name) == vendors->end())
                vendors->push_back(std::move(name));
        }
        if (out.size() > limit) return std::unexpected(std::string(kGrowthError));
    }
    emit_new();
    // Under a rule that removes anything, only the header's segments are
    // read and edited: those between the scans go.
    if (r.drop_other || r.drop_vendor)
        out += jpeg::without_app_segments(f->image);
    else
        out += f->image;
    return out;
}

std::expected<std::string, std::string> rewrite_jpeg(Bytes d, const Rewrite& r,
                                                     std::vector<std::string>* vendors) {
    Bytes trailer;
    auto out = rewrite_jpeg_image(d, r, trailer, vendors);
    if (!out || r.drop_other) return out;
    // Where each image went, so a multi-picture index still finds them.
    std::vector<MovedSpan> spans = {{0, d.size() - trailer.size(), 0, out->size(), true}};
    if (!r.edit_trailer) {
        spans.push_back(
            {d.size() - trailer.size(), trailer.size(), out->size(), trailer.size(), false});
        *out += trailer;
    }
    // Each JPEG after the image (a second image, a depth map) is rewritten
    // the same way, one after another; anything else could carry anything
    // and is dropped.
    while (r.edit_trailer && trailer.size() >= 4 && byte_at(trailer, 0) == 0xFF &&
           byte_at(trailer, 1) == 0xD8) {
        Bytes rest;
        auto image = rewrite_jpeg_image(trailer, r, rest, vendors);
        if (!image) break;
        spans.push_back({d.size() - trailer.size(), trailer.size() - rest.size(), out->size(),
                         image->size(), true});
        *out += *image;
        trailer = rest;
    }
    if (r.edit_trailer && vendors)
        if (std::string name = iptc_trailer_name(trailer); !name.empty())
            vendors->push_back(std::move(name));
    update_mpf_index(d, *out, spans);
    return out;
}

}  // namespace

std::vector<std::string> jpeg_unread_parts(std::string_view file) {
    std::vector<std::string> names;
    auto f = split_jpeg(file);
    if (!f) return names;
    for (const Piece& p : f->header) {
        if (p.kind != Kind::Vendor) continue;
        std::string name = vendor_name(p);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    // Past the images that follow the main one.
    Bytes trailer = f->trailer;
    while (trailer.size() >= 4 && byte_at(trailer, 0) == 0xFF && byte_at(trailer, 1) == 0xD8) {
        auto next = split_jpeg(trailer);
        if (!next || next->trailer.size() >= trailer.size()) break;
        trailer = next->trailer;
    }
    if (std::string name = iptc_trailer_name(trailer); !name.empty())
        names.push_back(std::move(name));
    return names;
}

std::string_view exif_block_of(std::string_view b) {
    const size_t at = exif_block_offset(b);
    return at == Bytes::npos ? b : b.substr(at);
}

std::optional<std::string_view> find_jpeg_segment(std::string_view d, uint8_t marker,
                                                  std::string_view prefix) {
    auto f = split_jpeg(d);
    if (!f) return std::nullopt;
    for (const auto& p : f->header)
        if (p.bytes.size() >= 4 && byte_at(p.bytes, 1) == marker && p.payload.starts_with(prefix))
            return p.payload;
    return std::nullopt;
}

std::optional<Container> container_for_path(const std::filesystem::path& path) {
    const auto ext = file_extension(path);
    if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
    const std::string lower = unicode_lower(*ext);
    if (lower == "jpg" || lower == "jpeg") return Container::Jpeg;
    if (lower == "png") return Container::Png;
    if (lower == "webp") return Container::WebP;
    return std::nullopt;
}

std::optional<Container> container_for(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return Container::Jpeg;
        case ImageFormat::Png:
            return Container::Png;
        case ImageFormat::WebP:
            return Container::WebP;
        default:
            return std::nullopt;
    }
}

std::expected<std::string, std::string> find_exif(std::string_view file, Container c) {
    switch (c) {
        case Container::Jpeg: {
            auto f = split_jpeg(file);
            if (!f) return std::unexpected(f.error());
            for (const auto& p : f->header)
                if (p.kind == Kind::Exif) return std::string(p.block);
            return std::unexpected("no EXIF data found in JPEG file");
        }
        case Container::Png:
            return png_find_exif(file);
        case Container::WebP: {
            auto chunk = webp_chunk(file, "EXIF");
            if (!chunk) return std::unexpected(chunk.error());
            if (!*chunk) return std::unexpected("no EXIF data found in WebP file");
            return without_exif_header(**chunk);
        }
    }
    return std::unexpected("unknown container");
}

std::optional<std::string> find_xmp(std::string_view file, Container c) {
    switch (c) {
        case Container::Jpeg: {
            auto f = split_jpeg(file);
            if (!f) return std::nullopt;
            const size_t at = main_xmp(f->header);
            if (at == Bytes::npos) return std::nullopt;
            return with_extended_xmp(f->header, f->header[at].block);
        }
        case Container::Png: {
            auto f = split_png(file);
            if (!f) return std::nullopt;
            for (const auto& ch : f->chunks)
                if (ch.kind == Kind::Xmp && png_keyword(ch.payload) == "XML:com.adobe.xmp")
                    return png_text(ch.bytes.substr(4, 4), ch.payload);
            // The older "Raw profile type xmp" form, hex-encoded.
            for (const auto& ch : f->chunks)
                if (ch.kind == Kind::Xmp)
                    if (auto text = png_text(ch.bytes.substr(4, 4), ch.payload))
                        return decode_raw_profile(*text);
            // A JPEG's APP1 segment as a profile, as exiftool reads it.
            for (const auto& ch : f->chunks) {
                if (ch.kind != Kind::LegacyExif) continue;
                auto text = png_text(ch.bytes.substr(4, 4), ch.payload);
                auto raw = text ? decode_raw_profile(*text) : std::nullopt;
                if (raw && raw->starts_with(kXmpHeader)) return raw->substr(kXmpHeader.size());
            }
            return std::nullopt;
        }
        case Container::WebP: {
            auto chunk = webp_chunk(file, "XMP ");
            return chunk ? std::move(*chunk) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_iptc(std::string_view file, Container c) {
    if (c == Container::Jpeg) {
        auto f = split_jpeg(file);
        if (!f) return std::nullopt;
        for (size_t i = 0; i < f->header.size(); ++i)
            if (f->header[i].kind == Kind::Iptc) return joined_iptc(f->header, i);
    } else if (c == Container::Png) {
        auto f = split_png(file);
        if (!f) return std::nullopt;
        for (const auto& ch : f->chunks) {
            if (ch.kind != Kind::Iptc) continue;
            auto text = png_text(ch.bytes.substr(4, 4), ch.payload);
            auto raw = text ? decode_raw_profile(*text) : std::nullopt;
            if (!raw) return std::nullopt;
            if (raw->starts_with("8BIM")) return raw;
            // Bare IPTC datasets: wrapped as the resource that holds them.
            std::string block("8BIM\x04\x04\0\0", 8);
            put_be32(block, static_cast<uint32_t>(raw->size()));
            block += *raw;
            if (raw->size() & 1) block.push_back('\0');
            return block;
        }
    }
    return std::nullopt;
}

std::vector<std::string> find_comments(std::string_view file, Container c) {
    std::vector<std::string> out;
    if (c != Container::Jpeg) return out;
    auto f = split_jpeg(file);
    if (!f) return out;
    for (const auto& p : f->header)
        if (p.bytes.size() >= 4 && byte_at(p.bytes, 1) == 0xFE) out.emplace_back(p.payload);
    return out;
}

std::optional<std::string> edit_photoshop_resources(std::string_view resources, const Rewrite& r,
                                                    std::span<const uint16_t> drop_resources) {
    return edited_resources(resources, r, drop_resources);
}

std::vector<std::string> leave_out_jpeg_misfits(Rewrite& r) {
    std::vector<std::string> out;
    const auto too_large = [&](std::optional<std::string>& block, Bytes header,
                               std::string_view what) {
        if (!block || block->size() <= kSegmentPayload - header.size()) return;
        if (header == kXmpHeader && split_xmp(*block, kSegmentPayload - header.size())) return;
        out.push_back(std::string(what) + " (" + std::to_string((block->size() + 1023) / 1024) +
                      " KB)");
        block = std::string();
    };
    too_large(r.exif, kExifHeader, "the EXIF block");
    too_large(r.xmp, kXmpHeader, "the XMP packet");
    return out;
}

namespace {

std::expected<std::string, std::string> rewrite_unbounded(std::string_view file, Container c,
                                                          const Rewrite& r,
                                                          std::vector<std::string>* vendors) {
    if (c == Container::Jpeg) return rewrite_jpeg(file, r, vendors);
    // PNG and WebP hold one block of each kind: edits become replacements.
    Rewrite whole = r;
    // A block that cannot be read cannot be edited: it goes (a legacy text
    // chunk cut short, an APP1 profile holding XMP, which goes as XMP).
    if (!r.exif && r.edit_exif) {
        auto block = find_exif(file, c);
        whole.exif = block ? r.edit_exif(*block) : std::string();
    }
    if (!r.xmp && r.edit_xmp) whole.xmp = find_xmp(file, c).and_then(r.edit_xmp).value_or("");
    if (!r.iptc && !r.drop_iptc && !r.drop_other &&
        (!r.drop_iptc_datasets.empty() || r.edit_exif || r.edit_xmp))
        if (auto resources = find_iptc(file, c))
            whole.iptc = edited_resources(*resources, r, {}).value_or("");
    switch (c) {
        case Container::Jpeg:
            break;
        case Container::Png:
            return rewrite_png(file, whole);
        case Container::WebP:
            return webp_with_chunks(file, whole.exif, whole.xmp);
    }
    return std::unexpected("unknown container");
}

}  // namespace

std::expected<std::string, std::string> rewrite(std::string_view file, Container c,
                                                const Rewrite& r,
                                                std::vector<std::string>* vendor_segments) {
    auto out = rewrite_unbounded(file, c, r, vendor_segments);
    if (out && out->size() > growth_bound(file.size(), r, c))
        return std::unexpected(std::string(kGrowthError));
    return out;
}

}  // namespace zintavel::exif
