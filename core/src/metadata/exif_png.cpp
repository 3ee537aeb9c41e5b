/*
 * Splits a PNG into classified chunks, finds its EXIF block and rebuilds the file with new
 * metadata chunks. split_png walks the chunks from the signature through IEND and tags each one
 * with png_kind. png_find_exif, rewrite_png and find_png_text all work from that split. A rewrite
 * leaves out the chunks the Rewrite drops and every Other text chunk whose CRC fails.
 */
#include "metadata/exif_png.hpp"

#include <string>
#include <vector>

#include "base/text.hpp"
#include "image/png_chunks.hpp"
#include "metadata/png_text.hpp"

namespace zintavel::exif {

namespace pieces {

namespace {

Kind png_kind(Bytes type, Bytes data) {
    if (type == "eXIf") return Kind::Exif;
    // tIME counts as Other, not Structure, so it is handled like a text chunk with no known
    // keyword.
    if (type == "tIME") return Kind::Other;
    if (!png::is_text(type)) return Kind::Structure;
    const Bytes key = png_keyword(data);
    if (key == "Raw profile type exif" || key == "Raw profile type APP1") return Kind::LegacyExif;
    if (key == "XML:com.adobe.xmp" || key == "Raw profile type xmp") return Kind::Xmp;
    if (key == "Raw profile type iptc" || key == "Raw profile type 8bim") return Kind::Iptc;
    return Kind::Other;
}

// A text chunk a decoder would discard: its CRC does not match.
bool damaged_text(const Piece& c) {
    const Bytes type = c.bytes.substr(4, 4);
    return png::is_text(type) && !png::intact({type, c.payload, c.bytes});
}

std::string png_chunk(Bytes type, Bytes data) {
    std::string c;
    png::append_chunk(c, type, data);
    return c;
}

}  // namespace

std::expected<PngFile, std::string> split_png(Bytes d) {
    if (!d.starts_with(png::kSignature)) return std::unexpected("not a PNG file");
    PngFile f;
    png::ChunkReader walk(d);
    for (;;) {
        const auto c = walk.next();
        if (!c)
            return std::unexpected(walk.truncated() ? "truncated PNG chunk" : "truncated PNG file");
        f.chunks.push_back({png_kind(c->type, c->data), c->bytes, c->data});
        if (c->type == "IEND") break;
    }
    // front() is safe because the loop only exits after pushing a chunk.
    if (f.chunks.front().bytes.substr(4, 4) != "IHDR")
        return std::unexpected("PNG file without IHDR");
    // The trailer is everything after IEND, and rewrite_png may keep it.
    f.trailer = d.substr(walk.position());
    return f;
}

std::expected<std::string, std::string> png_find_exif(Bytes d) {
    auto f = split_png(d);
    if (!f) return std::unexpected(f.error());
    // An eXIf chunk wins over legacy text chunks even when it comes later in the file.
    for (const auto& c : f->chunks)
        if (c.kind == Kind::Exif) return without_exif_header(c.payload);
    for (const auto& c : f->chunks) {
        if (c.kind != Kind::LegacyExif) continue;
        auto text = png_text(c.bytes.substr(4, 4), c.payload);
        // A legacy chunk that cannot be read ends the search with an error, and later chunks are
        // not tried.
        if (!text) return std::unexpected("unreadable EXIF text chunk");
        auto raw = decode_raw_profile(*text);
        if (!raw) return std::unexpected("invalid EXIF text chunk");
        // An APP1 profile holds an XMP packet as often (find_xmp reads it).
        if (raw->starts_with(kXmpHeader)) continue;
        return without_exif_header(*raw);
    }
    return std::unexpected("no EXIF data found in PNG file");
}

std::expected<std::string, std::string> rewrite_png(Bytes d, const Rewrite& r) {
    auto f = split_png(d);
    if (!f) return std::unexpected(f.error());
    std::string added;
    if (r.exif && !r.exif->empty()) added += png_chunk("eXIf", *r.exif);
    if (r.xmp && !r.xmp->empty()) {
        // 22 bytes are the 17-byte keyword followed by five NULs: the separator, the compression
        // flag and method (both zero), and the empty language tag and translated keyword, each
        // ended by a NUL.
        std::string data(Bytes("XML:com.adobe.xmp\0\0\0\0\0", 22));
        data += *r.xmp;
        added += png_chunk("iTXt", data);
    }
    if (r.iptc && !r.iptc->empty()) added += png_chunk("tEXt", raw_profile("iptc", *r.iptc));
    for (const std::string& chunk : r.png_chunks)
        added += chunk;
    std::string out(png::kSignature);
    out.reserve(d.size() + added.size());
    bool placed = false;
    for (const auto& c : f->chunks) {
        // New chunks go before the image data, as readers expect.
        const Bytes type = c.bytes.substr(4, 4);
        // The added chunks go in once, before the first IDAT, or before IEND when there is none.
        // This check runs before drops(), so a dropped chunk can still mark the spot.
        if (!placed && (type == "IDAT" || type == "IEND")) {
            out += added;
            placed = true;
        }
        if (drops(c, r)) continue;
        // The keyword filter only sees Other text chunks. The known carriers are left to drops().
        if (r.drop_png_text && png::is_text(type) && c.kind == Kind::Other &&
            r.drop_png_text(png_keyword(c.payload)))
            continue;
        if (c.kind == Kind::Other && damaged_text(c)) continue;
        out += c.bytes;
    }
    // Bytes after IEND survive unless the rewrite drops other data.
    if (!r.drop_other) out += f->trailer;
    return out;
}

}  // namespace pieces

using pieces::Bytes;
using pieces::Kind;

std::vector<PngText> find_png_text(std::string_view file, Container c, size_t* damaged) {
    std::vector<PngText> out;
    // The damaged count is reset even when the file is not a PNG or cannot be split, and then the
    // list comes back empty.
    if (damaged) *damaged = 0;
    if (c != Container::Png) return out;
    auto f = pieces::split_png(file);
    if (!f) return out;
    for (const auto& ch : f->chunks) {
        const Bytes type = ch.bytes.substr(4, 4);
        if (ch.kind != Kind::Other || !png::is_text(type)) continue;
        if (pieces::damaged_text(ch)) {
            if (damaged) ++*damaged;
            continue;
        }
        // Each entry keeps the chunk's raw bytes, with its keyword converted from Latin-1.
        out.push_back({std::string(ch.bytes), latin1_to_utf8(png_keyword(ch.payload))});
    }
    return out;
}

}  // namespace zintavel::exif
