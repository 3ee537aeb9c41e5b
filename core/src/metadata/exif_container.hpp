// The metadata carriers of image files in memory: the EXIF block (JPEG APP1,
// PNG eXIf or the legacy "Raw profile type exif" text chunk, WebP EXIF
// chunk), the XMP packet, IPTC data and comments, found and replaced without
// touching the image data.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "image/embedded_metadata.hpp"

namespace zintavel::exif {

enum class Container : uint8_t { Jpeg, Png, WebP };

// By the lower-cased extension: jpg and jpeg, png, webp. None for any other
// extension, a missing one or one that is not valid UTF-8.
std::optional<Container> container_for_path(const std::filesystem::path& path);
// The same by the format a file's name gives it.
std::optional<Container> container_for(ImageFormat format);

// The file's EXIF block (starting at the TIFF header), or why there is none.
std::expected<std::string, std::string> find_exif(std::string_view file, Container c);

// The file's XMP packet, when it has one; a JPEG's extended XMP joined in.
std::optional<std::string> find_xmp(std::string_view file, Container c);

// The file's IPTC data as a Photoshop resource block, when it has some; in
// a JPEG the block continued over consecutive APP13 segments joined.
std::optional<std::string> find_iptc(std::string_view file, Container c);

// A block as it stands after an "Exif\0" identifier, if it has one: some
// writers keep the JPEG one inside PNG and WebP chunks and Photoshop
// resources.
std::string_view exif_block_of(std::string_view b);

// The payload of the first segment before a JPEG's image data with this
// marker whose payload starts with `prefix`, as a view into `file`; nullopt
// also when `file` is not a whole JPEG.
std::optional<std::string_view> find_jpeg_segment(std::string_view file, uint8_t marker,
                                                  std::string_view prefix);

// A JPEG file's comments (COM segments), in file order; none elsewhere.
std::vector<std::string> find_comments(std::string_view file, Container c);

// A PNG file's text chunks other than those carrying EXIF, XMP or IPTC, in
// file order; none elsewhere (png_text_value in metadata/png_text.hpp reads
// one). Chunks whose CRC does not match are left out, as decoders leave
// them; `damaged`, when given, counts them.
std::vector<PngText> find_png_text(std::string_view file, Container c, size_t* damaged = nullptr);

// How a file's metadata is to change. For `exif` and `xmp`: absent keeps what
// the file has, an empty text removes it, anything else replaces it.
struct Rewrite {
    std::optional<std::string> exif;
    std::optional<std::string> xmp;
    bool drop_iptc = false;
    // IPTC datasets of the application record (2) to remove, keeping the
    // rest; where the IPTC data cannot be edited (WebP, or not parseable)
    // it is removed whole.
    std::vector<uint8_t> drop_iptc_datasets;
    // Comments, text chunks, timestamps, vendor segments and data after the
    // end of the image: everything but pixel data, colour information (JFIF,
    // ICC profile, Adobe colour transform) and the carriers above.
    bool drop_other = false;
    // A JPEG's APP segments other than JFIF and JFXX, the EXIF and XMP
    // carriers, ICC profiles, the multi-picture index, Photoshop resources
    // and Adobe's colour transform: what they hold (a thermal camera's GPS
    // record, a C2PA manifest) cannot be read here, so it cannot be edited.
    bool drop_vendor = false;
    // The IPTC data as a Photoshop resource block (what follows a JPEG
    // APP13 "Photoshop 3.0" header): absent keeps what the file has, empty
    // removes it, anything else replaces it. JPEG and PNG carry it.
    std::optional<std::string> iptc;
    // When `exif` is absent: applied to every EXIF block a JPEG carries,
    // giving the block to keep in its place (empty removes it). The EXIF
    // resource of Photoshop's resources is edited the same way.
    std::function<std::string(std::string_view)> edit_exif;
    // When `xmp` is absent: applied to the XMP packet, giving the packet to
    // keep (nullopt removes it). Of a JPEG's several packets the one
    // find_xmp reads stays, its extended XMP joined in, and the others go;
    // a packet too large for one segment is written as extended XMP again,
    // or removed when it cannot be split.
    // The XMP resource of Photoshop's resources is edited the same way.
    std::function<std::optional<std::string>(std::string_view)> edit_xmp;
    // Data after the end of a JPEG image: each JPEG there (a second image,
    // a depth map) is rewritten the same way and anything else dropped.
    // Otherwise it is kept unless `drop_other` drops it.
    bool edit_trailer = false;
    // JPEG comments to add, after the blocks a rewrite adds.
    std::vector<std::string> comments;
    // PNG chunks to add, whole, before the image data (text carried over).
    std::vector<std::string> png_chunks;
    // PNG text chunks whose keyword it holds are removed. Text chunks whose
    // CRC does not match are never written.
    std::function<bool(std::string_view keyword)> drop_png_text;
};

// Photoshop resources (as find_iptc gives them) edited as `r` edits a file
// that holds them: the IPTC datasets, the EXIF and XMP resources, and the
// resources listed in `drop_resources` removed. Nullopt when they cannot be
// parsed.
std::optional<std::string> edit_photoshop_resources(std::string_view resources, const Rewrite& r,
                                                    std::span<const uint16_t> drop_resources = {});

// The new blocks of `r` that a JPEG file cannot hold (an EXIF block over a
// segment's 64 KB, an XMP packet that cannot be split into extended XMP;
// IPTC data is continued over as many segments as it needs): each is set
// to be removed instead and named with its size, so that rewrite writes the
// rest.
std::vector<std::string> leave_out_jpeg_misfits(Rewrite& r);

// The vendor segments of a JPEG's main image and the IPTC trailer after its
// images, named as `rewrite` names them: what a file written anew from the
// blocks the engine reads does not carry.
std::vector<std::string> jpeg_unread_parts(std::string_view file);

// The file with its metadata changed as asked, or why that cannot be done
// (the file is not well-formed, a block is too large for its container).
// The result is never larger than the file, the blocks `r` gives and 64 KB
// for laying out again what is kept: however the file lays out its
// metadata, a rewrite that would grow past that fails.
// `vendor_segments`, when given, receives the name of each kind of vendor
// segment `drop_vendor` removed, once (`APP11 "JP"`), and of an IPTC
// trailer `edit_trailer` removed.
std::expected<std::string, std::string> rewrite(
    std::string_view file, Container c, const Rewrite& r,
    std::vector<std::string>* vendor_segments = nullptr);

}  // namespace zintavel::exif
