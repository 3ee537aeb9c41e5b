#include "metadata/metadata.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>

#include "base/text.hpp"
#include "base/types.hpp"
#include "metadata/category_rules.hpp"
#include "metadata/exif_file.hpp"
#include "metadata/iptc_edit.hpp"
#include "metadata/png_text.hpp"
#include "metadata/source_formats.hpp"
#include "metadata/xmp_carry.hpp"
#include "metadata/xmp_declarations.hpp"
#include "metadata/xmp_edit.hpp"
#include "storage/atomic_write.hpp"
#include "storage/file_io.hpp"

namespace zintavel {

namespace {

using category_rules::category_removes;
using category_rules::exif_tags;
using category_rules::iptc_datasets;
using category_rules::kNsExif;
using category_rules::kNsTiff;
using category_rules::png_text_clause;
using category_rules::png_text_fate;
using category_rules::TextFate;

// An EXIF block holding only an Orientation that asks for a turn, or no
// block (empty text) when there is none.
std::string orientation_only(const exif::Block& source) {
    const exif::Tag* tag = source.find(exif::kTagOrientation);
    if (!tag) return {};
    const auto value = source.u16(*tag);
    if (!value || *value < 2 || *value > 8) return {};
    exif::Block block{source.order, {}};
    block.set_u16(exif::Ifd::Primary, exif::kTagOrientation, *value);
    return exif::serialise_block(block);
}

// Allocation failures stop at this module's boundary: the rules never fail
// an image.
template <typename F>
auto guarded(F&& f, decltype(f()) on_failure) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return on_failure;
    }
}

}  // namespace

bool metadata_allows_copy(const std::optional<MetadataConfig>& rule,
                          std::optional<ImageFormat> source_format) {
    if (!rule || rule->is<MetadataConfig::KeepAll>()) return true;
    return source_format == ImageFormat::Jpeg || source_format == ImageFormat::Tiff ||
           source_format == ImageFormat::Png || source_format == ImageFormat::WebP ||
           source_format == ImageFormat::Gif || source_format == ImageFormat::Bmp;
}

namespace {

bool strip_all_in(std::string& file, exif::Container c) {
    exif::Rewrite r;
    r.exif = std::string();
    // Read quietly: a file without a block simply has nothing to keep.
    if (auto raw = exif::find_exif(file, c))
        if (auto block = exif::parse_block(*raw)) r.exif = orientation_only(*block);
    r.xmp = std::string();
    r.drop_iptc = true;
    r.drop_other = true;
    auto out = exif::rewrite(file, c, r);
    if (!out) return false;
    file = std::move(*out);
    return true;
}

constexpr uint16_t kTagXResolution = 0x011A, kTagYResolution = 0x011B, kTagResolutionUnit = 0x0128;
constexpr uint16_t kTypeRational = 5;

void set_density(exif::Block& block, uint32_t dpi) {
    const std::string value = block.encode_u32(dpi) + block.encode_u32(1);
    for (uint16_t n : {kTagXResolution, kTagYResolution}) {
        block.remove(n);
        block.add({n, kTypeRational, 1, value, exif::Ifd::Primary});
    }
    block.set_u16(exif::Ifd::Primary, kTagResolutionUnit, 2);  // inches
}

std::optional<std::string> edited_xmp(std::string_view packet, const std::vector<size_t>& removed,
                                      const ReencodeEdits* reencode, NotCarried gone = {});

// How deep containers may sit inside each other (an EXIF block in
// Photoshop resources in an EXIF block ...) before the inner ones go whole.
constexpr int kMaxNesting = 4;

std::string edited_exif(std::string_view raw, const std::vector<size_t>& removed,
                        const std::optional<ReencodeEdits>& reencode,
                        bool* maker_note_left_out = nullptr, int depth = 0);

// A carrier tag's value (XMP, IPTC, Photoshop resources inside an EXIF
// block) as the rule leaves its kind of container; nullopt when the tag
// goes.
std::optional<std::string> edited_carrier(uint16_t number, std::string_view value,
                                          const std::vector<size_t>& removed,
                                          const ReencodeEdits* reencode, int depth) {
    if (depth >= kMaxNesting) return std::nullopt;
    if (number == exif::kTagXmp) return edited_xmp(value, removed, reencode);
    const std::vector<uint8_t> datasets = iptc_datasets(removed);
    if (number == exif::kTagIptc || number == exif::kTagAfcpIptc)
        return exif::remove_bare_iptc_datasets(value, [&](uint8_t record, uint8_t dataset) {
            return record == 2 &&
                   std::find(datasets.begin(), datasets.end(), dataset) != datasets.end();
        });
    exif::Rewrite r;
    r.drop_iptc_datasets = datasets;
    r.edit_exif = [&](std::string_view raw) {
        return edited_exif(raw, removed, std::nullopt, nullptr, depth + 1);
    };
    r.edit_xmp = [&](std::string_view packet) { return edited_xmp(packet, removed, nullptr); };
    auto kept = exif::edit_photoshop_resources(value, r);
    if (!kept || kept->empty()) return std::nullopt;
    return kept;
}

// A thumbnail's JPEG without metadata of its own (an EXIF block with a
// location, as some cameras write it); nullopt when it cannot be read. What
// is no JPEG at all has no segments to carry any and stays as it is.
std::optional<std::string> thumbnail_without_metadata(std::string_view jpeg) {
    std::string bytes(jpeg);
    if (!jpeg.starts_with("\xFF\xD8")) return bytes;
    if (!strip_all_in(bytes, exif::Container::Jpeg)) return std::nullopt;
    return bytes;
}

// An EXIF block with the categories' tags removed, the containers inside it
// (XMP, IPTC, Photoshop resources) edited by their own rules and its
// thumbnail without metadata of its own; for a re-encoded output also with
// Orientation 1, the density, the picture's size and without a thumbnail
// that no longer matches. Kept bytes stay where they were, so maker notes
// that count offsets from the block's start stay readable; only an edit
// that needs a new tag lays the block out anew. Empty when nothing is left
// or the block cannot be read. `maker_note_left_out`, when given, says
// whether a maker note had to be left out.
std::string edited_exif(std::string_view raw, const std::vector<size_t>& removed,
                        const std::optional<ReencodeEdits>& reencode, bool* maker_note_left_out,
                        int depth) {
    if (maker_note_left_out) *maker_note_left_out = false;
    const std::vector<uint16_t> remove = exif_tags(removed);
    exif::InPlaceEdit e;
    e.remove = remove;
    e.remove_gps = exif_tags(removed, true);
    if (reencode) {
        if (reencode->upright) e.orientation = 1;
        e.drop_thumbnail = reencode->pixels_changed;
        e.dpi = reencode->dpi;
        e.width = reencode->width;
        e.height = reencode->height;
    }
    const auto carried = [&](uint16_t number, std::string_view value) {
        return edited_carrier(number, value, removed, reencode ? &*reencode : nullptr, depth);
    };
    if (!removed.empty()) {
        e.edit_carried = carried;
        e.edit_thumbnail = thumbnail_without_metadata;
    }
    std::string out;
    if (auto edited = exif::edit_in_place(raw, e)) {
        // Written afresh: neither the room removed values leave nor bytes
        // of the source that no entry points at are carried.
        out = exif::rebuild_block(*edited, maker_note_left_out).value_or(std::string());
    } else {
        auto block = exif::parse_block(raw);
        if (!block) return {};
        for (uint16_t n : remove) {
            if (n == exif::kTagExifLink || n == exif::kTagGpsLink || n == exif::kTagInteropLink)
                block->remove(n);
            else
                std::erase_if(block->tags, [&](const exif::Tag& t) {
                    return t.number == n && t.ifd != exif::Ifd::Gps;
                });
        }
        std::erase_if(block->tags, [&](const exif::Tag& t) {
            return t.ifd == exif::Ifd::Gps && std::find(e.remove_gps.begin(), e.remove_gps.end(),
                                                        t.number) != e.remove_gps.end();
        });
        if (!removed.empty())
            std::erase_if(block->tags, [&](exif::Tag& t) {
                if (!exif::is_carrier_tag(t.number) || t.ifd == exif::Ifd::Gps) return false;
                auto value = carried(t.number, t.value);
                const uint32_t size = exif::type_size(t.type);
                if (!value || size == 0) return true;
                t.count = static_cast<uint32_t>((value->size() + size - 1) / size);
                value->resize(size_t{t.count} * size, '\0');
                t.value = std::move(*value);
                return t.count == 0;
            });
        if (reencode && reencode->upright && block->find(exif::kTagOrientation))
            block->set_u16(exif::Ifd::Primary, exif::kTagOrientation, 1);
        if (reencode && reencode->dpi != 0 && !block->tags.empty())
            set_density(*block, reencode->dpi);
        for (auto& t : block->tags) {
            const uint32_t size =
                reencode && t.ifd == exif::Ifd::Exif
                    ? exif::picture_side(t.number, reencode->width, reencode->height)
                    : 0;
            if (size != 0) t = {t.number, exif::kTypeLong, 1, block->encode_u32(size), t.ifd};
        }
        out = exif::serialise_block(*block, maker_note_left_out);
    }
    auto left = exif::parse_block(out);
    if (!left || left->tags.empty()) return {};
    return out;
}

// The size a picture-size property of XMP states for the written picture,
// or 0 when the property is not one or the size is unknown.
uint32_t xmp_picture_side(std::string_view ns, std::string_view name, const ReencodeEdits& e) {
    const bool exif_ns = ns == kNsExif, tiff_ns = ns == kNsTiff;
    if ((exif_ns && name == "PixelXDimension") || (tiff_ns && name == "ImageWidth")) return e.width;
    if ((exif_ns && name == "PixelYDimension") || (tiff_ns && name == "ImageLength"))
        return e.height;
    return 0;
}

// An XMP packet without the removed categories' properties and the
// declarations of what the output does not hold beside its picture (`gone`;
// a re-encoded output holds nothing beside it) and, for a re-encoded
// output, with tiff:Orientation 1 when upright and the picture's size as
// written. A shorter packet is padded with white space where the packet
// keeps its padding, so what follows it keeps its place. Nullopt when it
// cannot be edited.
std::optional<std::string> edited_xmp(std::string_view packet, const std::vector<size_t>& removed,
                                      const ReencodeEdits* reencode, NotCarried gone) {
    if (reencode) gone = {true, true};
    exif::XmpItemFilter items;
    if (gone.any())
        items = [&](std::string_view ns, std::string_view name, std::string_view value) {
            return item_declares_missing(gone, ns, name, value);
        };
    auto edited = exif::edit_xmp_properties(
        packet,
        [&](std::string_view ns, std::string_view name) -> exif::XmpChange {
            for (size_t i : removed)
                if (category_removes(i, ns, name, false))
                    return {exif::XmpChange::Kind::Remove, {}};
            if (declares_missing(gone, ns, name)) return {exif::XmpChange::Kind::Remove, {}};
            if (!reencode) return {};
            if (reencode->upright && ns == kNsTiff && name == "Orientation")
                return {exif::XmpChange::Kind::Replace, "1"};
            if (const uint32_t side = xmp_picture_side(ns, name, *reencode))
                return {exif::XmpChange::Kind::Replace, std::to_string(side)};
            return {};
        },
        [&](std::string_view ns, std::string_view name) {
            return std::any_of(removed.begin(), removed.end(),
                               [&](size_t i) { return category_removes(i, ns, name, true); });
        },
        items);
    if (!edited) return std::nullopt;
    if (edited->size() < packet.size()) {
        const size_t end = edited->rfind(exif::kPacketEnd);
        edited->insert(end == std::string::npos ? edited->size() : end,
                       packet.size() - edited->size(), ' ');
    }
    return edited;
}

bool strip_selective_in(std::string& file, exif::Container c, const MetadataConfig& config,
                        std::vector<std::string>* vendor_segments,
                        std::vector<std::string>* left_out) {
    const auto removed = categories_removed(config);
    if (removed.empty()) return true;
    exif::Rewrite r;
    r.edit_exif = [&](std::string_view raw) { return edited_exif(raw, removed, std::nullopt); };
    // What follows a JPEG's images (a motion photo's video) goes below.
    const NotCarried gone{.video = c == exif::Container::Jpeg};
    // A packet that cannot be read or edited goes whole.
    r.edit_xmp = [&](std::string_view packet) {
        return edited_xmp(packet, removed, nullptr, gone);
    };
    r.drop_iptc_datasets = iptc_datasets(removed);
    exif::PngTextNames left_text;
    r.drop_png_text = [&](std::string_view keyword) {
        const TextFate fate = png_text_fate(removed, keyword);
        if (fate == TextFate::LeaveOut) left_text.add(latin1_to_utf8(keyword));
        return fate != TextFate::Keep;
    };
    // Images after the main one (a second image, a depth map) carry their
    // own blocks; anything else there could carry anything.
    r.edit_trailer = true;
    // Only what is read here can be edited: other APP segments go.
    r.drop_vendor = true;
    auto out = exif::rewrite(file, c, r, vendor_segments);
    if (!out) return false;
    file = std::move(*out);
    if (left_out && !left_text.empty()) left_out->push_back(png_text_clause(left_text));
    return true;
}

// The source's block as an output takes it, or none when the source cannot
// be read.
std::optional<exif::Block> block_for_copy(const std::filesystem::path& source, bool pixels_oriented,
                                          uint32_t output_dpi) {
    auto block = exif::read_exif(source);
    if (!block) return std::nullopt;
    if (pixels_oriented && block->find(exif::kTagOrientation)) {
        for (auto& t : block->tags)
            if (t.number == exif::kTagOrientation)
                t = {exif::kTagOrientation, exif::kTypeShort, 1, block->encode_u16(1), t.ifd};
    }
    if (output_dpi != 0 && !block->tags.empty()) set_density(*block, output_dpi);
    return std::move(*block);
}

bool write_block_in(std::string& file, exif::Container c, const exif::Block& block) {
    exif::Rewrite r;
    r.exif = exif::serialise_block(block);
    // Header, an empty main directory and its next link: no tags at all.
    if (r.exif->size() <= 14) r.exif->clear();
    auto out = exif::rewrite(file, c, r);
    if (!out) return false;
    file = std::move(*out);
    return true;
}

bool keep_orientation_impl(const std::filesystem::path& source,
                           const std::filesystem::path& output) {
    const auto container = exif::container_for_path(source);
    if (!container) return true;
    auto bytes = storage::read_file(source);
    if (!bytes) return true;
    auto raw = exif::find_exif(*bytes, *container);
    if (!raw) return true;
    auto block = exif::parse_block(*raw);
    if (!block) return true;
    const std::string minimal = orientation_only(*block);
    if (minimal.empty()) return true;
    exif::Rewrite r;
    r.exif = minimal;
    return exif::rewrite_file(output, r).has_value();
}

// Applies `edit` to the file at `path`, which is replaced (keeping its
// permissions) only when the content changed. False when the file cannot
// be read or written or `edit` fails.
template <typename Edit>
bool edit_file(const std::filesystem::path& path, Edit&& edit) {
    const auto container = exif::container_for_path(path);
    if (!container) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    auto bytes = storage::read_file(path);
    if (!bytes) return false;
    std::string edited = *bytes;
    if (!edit(edited, *container)) return false;
    if (edited == *bytes) return true;
    if (storage::atomic_write(path, edited)) return false;
    ::chmod(path.c_str(), st.st_mode & 07777);
    return true;
}

// The blocks of the whole file `file` as they are, or nullopt when it
// carries none this module reads.
std::optional<EmbeddedMetadata> blocks_in(std::string_view file, ImageFormat format) {
    if (format == ImageFormat::Avif) return avif_blocks(file);
    if (format == ImageFormat::Tiff) return tiff_blocks(file);
    const auto c = exif::container_for(format);
    if (!c) return std::nullopt;
    EmbeddedMetadata m;
    if (auto raw = exif::find_exif(file, *c)) m.exif = std::move(*raw);
    m.xmp = exif::find_xmp(file, *c).value_or("");
    m.iptc = exif::find_iptc(file, *c).value_or("");
    m.comments = exif::find_comments(file, *c);
    // What no output made anew carries: named, whatever the rule.
    if (*c == exif::Container::Jpeg)
        if (const auto unread = exif::jpeg_unread_parts(file); !unread.empty())
            m.left_out.push_back(
                vendor_segments_clause(unread, "which a re-encoded image cannot carry"));
    size_t damaged = 0;
    m.png_text = exif::find_png_text(file, *c, &damaged);
    if (damaged == 1)
        m.left_out.emplace_back("a PNG text chunk, which is damaged (its CRC does not match)");
    else if (damaged > 1)
        m.left_out.push_back(std::to_string(damaged) +
                             " PNG text chunks, which are damaged (their CRCs do not match)");
    return m;
}

// What the blocks hold together, in bytes.
size_t metadata_size(const EmbeddedMetadata& m) {
    size_t n = m.exif.size() + m.xmp.size() + m.iptc.size();
    for (const std::string& text : m.comments)
        n += text.size();
    for (const PngText& t : m.png_text)
        n += t.chunk.size();
    return n;
}

// What a re-encode's own edits may add to the source's blocks: the
// orientation, density and picture size, an EXIF block laid out anew.
constexpr size_t kEditAllowance = size_t{64} << 10;

std::optional<EmbeddedMetadata> output_blocks(std::optional<EmbeddedMetadata> m,
                                              const MetadataConfig& rule,
                                              const ReencodeEdits& edits) {
    if (rule.is<MetadataConfig::StripAll>()) return EmbeddedMetadata{};
    if (!m) return std::nullopt;
    const size_t source_size = metadata_size(*m);
    const auto removed = categories_removed(rule);
    if (!m->exif.empty()) {
        bool note_left_out = false;
        m->exif = edited_exif(m->exif, removed, edits, &note_left_out);
        if (note_left_out) m->left_out.emplace_back(kMakerNotesLeftOut);
    }
    if (!m->xmp.empty()) {
        auto xmp = edited_xmp(m->xmp, removed, &edits);
        // Kept as it is when the rule removes nothing from it anyway.
        m->xmp = xmp ? std::move(*xmp) : removed.empty() ? std::move(m->xmp) : std::string();
    }
    if (auto block = exif::parse_block(m->exif)) {
        for (const auto& t : block->tags) {
            if (t.ifd != exif::Ifd::Primary || t.type != exif::kTypeAscii) continue;
            if (t.number == 0x010E || (t.number >= 0x010F && t.number <= 0x0110) ||
                (t.number >= 0x0131 && t.number <= 0x0132) || t.number == 0x013B ||
                t.number == 0x8298)
                m->text_tags.emplace_back(t.number, t.value.substr(0, t.value.find('\0')));
        }
    }
    // Photoshop's thumbnail goes with changed pixels, as the EXIF one does.
    const std::span<const uint16_t> thumbnails =
        edits.pixels_changed ? std::span<const uint16_t>(exif::kThumbnailResources)
                             : std::span<const uint16_t>();
    if (!m->iptc.empty() && (!removed.empty() || !thumbnails.empty())) {
        // The EXIF and XMP resources lose what the blocks themselves lose.
        exif::Rewrite r;
        r.drop_iptc_datasets = iptc_datasets(removed);
        if (!removed.empty()) {
            r.edit_exif = [&](std::string_view raw) {
                return edited_exif(raw, removed, std::nullopt);
            };
            r.edit_xmp = [&](std::string_view packet) {
                return edited_xmp(packet, removed, nullptr);
            };
        }
        auto kept = exif::edit_photoshop_resources(m->iptc, r, thumbnails);
        if (!kept) m->left_out.emplace_back("the IPTC data, which could not be read");
        m->iptc = kept ? std::move(*kept) : std::string();
    }
    exif::PngTextNames left_text;
    std::erase_if(m->png_text, [&](const PngText& t) {
        const TextFate fate = png_text_fate(removed, t.keyword);
        if (fate == TextFate::LeaveOut) left_text.add(t.keyword);
        return fate != TextFate::Keep;
    });
    if (!left_text.empty()) m->left_out.push_back(png_text_clause(left_text));
    // However the source lays its metadata out, the output's is bounded by
    // it: the edits above only remove, or set a few values.
    if (metadata_size(*m) > source_size + kEditAllowance) return std::nullopt;
    if (edits.format) carry_into_xmp(*m, *edits.format);
    return m;
}

std::optional<std::vector<std::string>> embed_in(std::string& file, exif::Container c,
                                                 const EmbeddedMetadata& blocks) {
    exif::Rewrite r;
    r.exif = blocks.exif;
    r.xmp = blocks.xmp;
    r.iptc = blocks.iptc;
    r.comments = blocks.comments;
    for (const PngText& t : blocks.png_text)
        r.png_chunks.push_back(t.chunk);
    std::vector<std::string> left_out;
    // A block too large for the file goes alone; the others are kept.
    if (c == exif::Container::Jpeg)
        for (auto& what : exif::leave_out_jpeg_misfits(r))
            left_out.push_back(what + " does not fit in a JPEG file");
    auto out = exif::rewrite(file, c, r);
    if (!out) return std::nullopt;
    file = std::move(*out);
    return left_out;
}

}  // namespace

std::optional<EmbeddedMetadata> source_metadata(std::string_view file, ImageFormat format) {
    return guarded([&] { return blocks_in(file, format); }, std::optional<EmbeddedMetadata>());
}

std::optional<EmbeddedMetadata> metadata_for_output(EmbeddedMetadata source,
                                                    const MetadataConfig& rule,
                                                    const ReencodeEdits& edits) {
    return guarded([&] { return output_blocks(std::move(source), rule, edits); },
                   std::optional<EmbeddedMetadata>());
}

std::optional<std::string> carrier_under_rule(uint16_t tag, std::string_view value,
                                              const MetadataConfig& rule) {
    return guarded(
        [&] {
            return edited_carrier(tag, value, categories_removed(rule), nullptr, 0)
                .and_then([](std::string kept) {
                    return kept.empty() ? std::nullopt : std::optional(std::move(kept));
                });
        },
        std::optional<std::string>());
}

std::optional<EmbeddedMetadata> metadata_for_output(const std::filesystem::path& source,
                                                    const MetadataConfig& rule,
                                                    const ReencodeEdits& edits) {
    return guarded(
        [&] {
            if (rule.is<MetadataConfig::StripAll>()) return std::optional(EmbeddedMetadata{});
            const auto ext = file_extension(source);
            const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
            auto bytes =
                format ? storage::read_file(source) : std::expected<std::string, std::error_code>();
            if (!format || !bytes) return std::optional<EmbeddedMetadata>();
            return output_blocks(blocks_in(*bytes, *format), rule, edits);
        },
        std::optional<EmbeddedMetadata>());
}

std::optional<std::vector<std::string>> embed_metadata(std::string& file, exif::Container c,
                                                       const EmbeddedMetadata& blocks) {
    return guarded([&] { return embed_in(file, c, blocks); },
                   std::optional<std::vector<std::string>>());
}

bool strip_all_metadata(std::string& file, exif::Container c) {
    return guarded([&] { return strip_all_in(file, c); }, false);
}

bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config) {
    return guarded([&] { return strip_selective_in(file, c, config, nullptr, nullptr); }, false);
}

bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config,
                              std::vector<std::string>& vendor_segments) {
    return guarded([&] { return strip_selective_in(file, c, config, &vendor_segments, nullptr); },
                   false);
}

bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config,
                              std::vector<std::string>& vendor_segments,
                              std::vector<std::string>& left_out) {
    return guarded([&] { return strip_selective_in(file, c, config, &vendor_segments, &left_out); },
                   false);
}

std::string vendor_segments_clause(const std::vector<std::string>& names, std::string_view why) {
    std::vector<std::string> segments, trailers;
    for (const std::string& name : names)
        (name.ends_with(" trailer") ? trailers : segments).push_back(name);
    const auto list = [](const std::vector<std::string>& v) {
        std::string out;
        for (size_t i = 0; i < v.size(); ++i)
            out += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + v[i];
        return out;
    };
    std::string out;
    if (!segments.empty())
        out = (segments.size() == 1 ? "the vendor segment " : "the vendor segments ") +
              list(segments);
    if (!trailers.empty()) out += (out.empty() ? "the " : " and the ") + list(trailers);
    return out + ", " + std::string(why);
}

bool copy_metadata_from_source(const std::filesystem::path& source, std::string& output,
                               std::optional<exif::Container> c, bool pixels_oriented,
                               uint32_t output_dpi) {
    return guarded(
        [&] {
            const auto block = block_for_copy(source, pixels_oriented, output_dpi);
            return block && c && write_block_in(output, *c, *block);
        },
        false);
}

bool strip_all_metadata(const std::filesystem::path& path) {
    return guarded([&] { return edit_file(path, strip_all_in); }, false);
}

void strip_selective_metadata(const std::filesystem::path& path, const MetadataConfig& config) {
    try {
        edit_file(path, [&](std::string& file, exif::Container c) {
            return strip_selective_in(file, c, config, nullptr, nullptr);
        });
    } catch (const std::bad_alloc&) {
    }
}

bool copy_metadata_from_source(const std::filesystem::path& source,
                               const std::filesystem::path& output, bool pixels_oriented,
                               uint32_t output_dpi) {
    return guarded(
        [&] {
            const auto block = block_for_copy(source, pixels_oriented, output_dpi);
            return block && edit_file(output, [&](std::string& file, exif::Container c) {
                       return write_block_in(file, c, *block);
                   });
        },
        false);
}

bool keep_orientation_only(const std::filesystem::path& source,
                           const std::filesystem::path& output) {
    return guarded([&] { return keep_orientation_impl(source, output); }, false);
}

}  // namespace zintavel
