/*
 * Turns a TIFF's or an AVIF's metadata into EmbeddedMetadata blocks. tiff_blocks parses the whole
 * file as an EXIF block. It takes the XMP, Photoshop and bare IPTC tags out of the main directory
 * and reserialises the metadata tags that are kept. avif_blocks needs the AVIF library, which
 * avif_library may not provide. It copies the decoder's EXIF and XMP buffers.
 */
#include "metadata/source_formats.hpp"

#include <memory>

#include "image/codecs/avif_library.hpp"
#include "metadata/exif_block.hpp"

namespace zintavel {

namespace {

// Main-directory tags of a TIFF that are metadata rather than the image's
// own structure.
bool is_tiff_metadata_tag(uint16_t number) {
    // Only these main-directory tags are kept. The rest of the main directory, such as strip
    // layout or image size, is left out of the EXIF block. Tags of every other directory are
    // always kept.
    switch (number) {
        case 0x010E:  // ImageDescription
        case 0x010F:  // Make
        case 0x0110:  // Model
        case 0x0112:  // Orientation
        case 0x011A:  // XResolution
        case 0x011B:  // YResolution
        case 0x0128:  // ResolutionUnit
        case 0x0131:  // Software
        case 0x0132:  // DateTime
        case 0x013B:  // Artist
        case 0x8298:  // Copyright
        case exif::kTagExifLink:
        case exif::kTagGpsLink:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Any tag whose value is copied out here is read before it may be moved into kept, so the copy
// still sees the value. An unreadable file gives empty metadata.
EmbeddedMetadata tiff_blocks(std::string_view file) {
    EmbeddedMetadata m;
    auto block = exif::parse_block(file);
    if (!block) return m;
    std::string bare_iptc;
    exif::Block kept{block->order, {}};
    for (auto& t : block->tags) {
        if (t.ifd == exif::Ifd::Primary && t.number == 700) m.xmp = t.value;
        if (t.ifd == exif::Ifd::Primary && t.number == 34377) m.iptc = t.value;
        if (t.ifd == exif::Ifd::Primary && t.number == 33723) bare_iptc = t.value;
        if (t.ifd != exif::Ifd::Primary || is_tiff_metadata_tag(t.number))
            kept.tags.push_back(std::move(t));
    }
    // The bare IPTC tag is used only without the Photoshop tag. It is wrapped as one image
    // resource: "8BIM", id bytes 04 04, an empty name, a big-endian 4-byte size, the data, and a
    // zero pad to an even length. Five bytes of IPTC give the size bytes 00 00 00 05 and one pad
    // byte.
    if (m.iptc.empty() && !bare_iptc.empty()) {
        m.iptc = std::string("8BIM\x04\x04\0\0", 8);
        for (int s = 24; s >= 0; s -= 8)
            m.iptc.push_back(static_cast<char>((bare_iptc.size() >> s) & 0xFF));
        m.iptc += bare_iptc;
        if (bare_iptc.size() & 1) m.iptc.push_back('\0');
    }
    bool note_left_out = false;
    // When serialise_block reports that maker notes were dropped, the kMakerNotesLeftOut message
    // is recorded.
    m.exif = exif::serialise_block(kept, &note_left_out);
    if (note_left_out) m.left_out.emplace_back(kMakerNotesLeftOut);
    return m;
}

// Returns empty metadata when the library, the decoder or the parse is unavailable or fails.
EmbeddedMetadata avif_blocks(std::string_view file) {
    EmbeddedMetadata m;
    const codecs::AvifLibrary* lib = codecs::avif_library();
    if (!lib) return m;
    const codecs::AvifLibrary& avif = *lib;
    // The decoder is freed with the library's own destroy function on every return path.
    std::unique_ptr<avifDecoder, decltype(&::avifDecoderDestroy)> dec(avif.avifDecoderCreate(),
                                                                      avif.avifDecoderDestroy);
    if (!dec) return m;
    if (avif.avifDecoderSetIOMemory(dec.get(), reinterpret_cast<const uint8_t*>(file.data()),
                                    file.size()) != AVIF_RESULT_OK ||
        avif.avifDecoderParse(dec.get()) != AVIF_RESULT_OK)
        return m;
    const avifRWData& exif = dec->image->exif;
    std::string_view raw(reinterpret_cast<const char*>(exif.data), exif.size);
    // The item may still hold its header offset or the JPEG marker.
    for (size_t i = 0; i + 4 <= raw.size() && i < 16; ++i) {
        const std::string_view head = raw.substr(i, 4);
        if (head == std::string_view("II*\0", 4) || head == std::string_view("MM\0*", 4)) {
            m.exif = std::string(raw.substr(i));
            break;
        }
    }
    // The XMP item is taken as is; with no item it is empty.
    m.xmp.assign(reinterpret_cast<const char*>(dec->image->xmp.data), dec->image->xmp.size);
    return m;
}

}  // namespace zintavel
