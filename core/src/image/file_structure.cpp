/*
 * Checks, while an image file's bytes stream in, that its container structure for one format is
 * whole, so a cut or damaged file can be reported before it is decoded. StructureCheck::feed adds
 * each piece's length to the walker's total and hands the piece to a per-format state machine;
 * small headers split across pieces are gathered with Gather, and chunk bodies are passed over
 * with skip. After the last piece, finish(fd) lets a walker reread the file by descriptor: JPEG
 * tries a decode with an end marker appended, and TIFF reopens the file with libtiff and checks
 * its directories against the total. The first failure records a cause and a reason; after it,
 * feed and finish return false.
 */
#include "image/file_structure.hpp"

#include <libdeflate.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "image/codecs/decoders.hpp"
#include "image/codecs/tiff_memory_io.hpp"
#include "image/jpeg_stream.hpp"
#include "image/loader.hpp"
#include "image/png_chunks.hpp"
#include "storage/file_io.hpp"

namespace zintavel {

using LoadCause = ZintavelErrorVariants::LoadCause;

namespace {

// Big-endian read of four bytes, e.g. 00 00 00 0D gives 13.
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
// The first four bytes are the high word.
uint64_t be64(const uint8_t* p) {
    return uint64_t{be32(p)} << 32 | be32(p + 4);
}
// Little-endian; returns uint32_t so le32 can shift the high half by 16 without overflow, e.g.
// bytes 34 12 give 0x1234.
uint32_t le16(const uint8_t* p) {
    return uint32_t{p[1]} << 8 | p[0];
}
// Low half first, as little-endian needs.
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// A header of a few bytes gathered from pieces of any size.
struct Gather {
    // The largest header any walker here asks for is 38 bytes (BmpWalk).
    uint8_t buf[64];
    size_t have = 0;
    size_t want = 0;

    // Discards what was gathered, so it is called before each new header.
    void expect(size_t n) {
        have = 0;
        want = n;
    }
    // True once `want` bytes are in.
    bool take(const uint8_t*& d, size_t& n) {
        // Copies only the bytes still missing and advances the caller's pointer and count, so the
        // rest of the piece goes to the next state; e.g. want 8, have 5, n 10 copies 3 and leaves
        // 7.
        const size_t k = std::min(want - have, n);
        std::memcpy(buf + have, d, k);
        have += k;
        d += k;
        n -= k;
        return have == want;
    }
};

// Passes over up to `remaining` bytes; true once none remain.
bool skip(uint64_t& remaining, const uint8_t*& d, size_t& n) {
    // The minimum is taken in 64 bits before narrowing, since `remaining` can exceed what size_t
    // holds.
    const size_t k = static_cast<size_t>(std::min<uint64_t>(remaining, n));
    remaining -= k;
    d += k;
    n -= k;
    return remaining == 0;
}

}  // namespace

// Base of the per-format walkers: feed sees each piece in order, and finish runs once after the
// last piece with a descriptor for rereading the file.
struct StructureCheck::Walk {
    virtual ~Walk() = default;
    // False on failure.
    virtual bool feed(const uint8_t* d, size_t n) = 0;
    virtual bool finish(int fd) = 0;

    // Returns false so a walker can end with `return fail(...)`.
    bool fail(LoadCause c, std::string why) {
        failed = true;
        cause = c;
        reason = std::move(why);
        return false;
    }

    bool failed = false;
    LoadCause cause = LoadCause::Damaged;
    std::string reason;
    // Added to by StructureCheck::feed before the walker sees the piece, so in finish it is the
    // length of the whole stream.
    uint64_t total = 0;  // bytes fed
};

namespace {

using Walk = StructureCheck::Walk;

struct JpegWalk final : Walk {
    jpeg::StreamScanner scan;

    // Loops because the scanner may take only part of the rest per call; once it reports the end,
    // bytes after it are left unread.
    bool feed(const uint8_t* d, size_t n) override {
        std::string_view rest(reinterpret_cast<const char*>(d), n);
        while (!rest.empty() && !scan.ended()) {
            rest.remove_prefix(scan.scan(rest));
            if (scan.failed())
                return fail(scan.not_jpeg() ? LoadCause::NotAnImage : LoadCause::Damaged,
                            scan.reason());
        }
        return true;
    }
    // A stream that stops inside scan data still passes if appending an end marker makes it
    // decode; end_missing then lets missing_end hand those two bytes to the caller.
    bool finish(int fd) override {
        if (scan.ended()) return true;
        if (scan.in_scan_data() && jpeg_lacks_only_its_end(fd, total)) {
            end_missing = true;
            return true;
        }
        return fail(scan.not_jpeg() ? LoadCause::NotAnImage : LoadCause::Damaged, scan.reason());
    }
    bool end_missing = false;
};

// Walks the signature, then each chunk as an 8-byte length and type, its data, and a 4-byte CRC,
// until IEND.
struct PngWalk final : Walk {
    enum class State : uint8_t { Signature, Header, Data, Crc, Ended } state = State::Signature;
    Gather g;
    char type[4] = {};
    uint64_t remaining = 0;
    uint32_t crc = 0;
    // The first chunk must be IHDR with a length of 13.
    bool first = true;
    // Set by any IDAT; finish needs it as well as IEND.
    bool image_data = false;

    PngWalk() { g.expect(png::kSignature.size()); }

    // Bit 5 of the first type byte is clear for an uppercase letter, which marks a critical chunk:
    // 'I' (0x49) is critical, 't' (0x74) is not.
    bool critical() const { return (type[0] & 0x20) == 0; }

    bool feed(const uint8_t* d, size_t n) override {
        while (n > 0) {
            switch (state) {
                case State::Signature: {
                    const bool whole = g.take(d, n);
                    // Compares only the bytes gathered so far, so a wrong first byte fails at once
                    // even when pieces are one byte long.
                    if (std::memcmp(g.buf, png::kSignature.data(), g.have) != 0)
                        return fail(LoadCause::NotAnImage, "Not a PNG file: no PNG signature");
                    if (whole) {
                        state = State::Header;
                        g.expect(8);
                    }
                    break;
                }
                case State::Header: {
                    if (!g.take(d, n)) break;
                    const uint32_t length = be32(g.buf);
                    std::memcpy(type, g.buf + 4, 4);
                    const bool letters = std::all_of(type, type + 4, [](char c) {
                        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                    });
                    // Lengths are limited to 2^31 - 1 and types to ASCII letters.
                    if (length > 0x7FFFFFFF || !letters)
                        return fail(LoadCause::Damaged, "PNG chunk with an invalid length or type");
                    if (first && (std::memcmp(type, "IHDR", 4) != 0 || length != 13))
                        return fail(LoadCause::Damaged, "PNG file without IHDR");
                    first = false;
                    if (std::memcmp(type, "IDAT", 4) == 0) image_data = true;
                    // The CRC covers the type and the data, not the length, so it starts here from
                    // the type.
                    crc = libdeflate_crc32(0, type, 4);
                    remaining = length;
                    // A zero-length chunk goes straight to its CRC.
                    state = remaining == 0 ? State::Crc : State::Data;
                    if (remaining == 0) g.expect(4);
                    break;
                }
                case State::Data: {
                    // Taken before skip moves `d`, so the CRC covers the same bytes skipped; only
                    // critical chunks are summed, as only their CRCs are checked.
                    const size_t k = static_cast<size_t>(std::min<uint64_t>(remaining, n));
                    if (critical()) crc = libdeflate_crc32(crc, d, k);
                    if (skip(remaining, d, n)) {
                        state = State::Crc;
                        g.expect(4);
                    }
                    break;
                }
                case State::Crc:
                    if (!g.take(d, n)) break;
                    // The decoder drops an ancillary chunk whose CRC is wrong.
                    if (critical() && be32(g.buf) != crc)
                        return fail(LoadCause::Damaged,
                                    "CRC error in PNG chunk " + std::string(type, 4));
                    // Bytes after IEND are never looked at.
                    if (std::memcmp(type, "IEND", 4) == 0) {
                        state = State::Ended;
                        return true;
                    }
                    state = State::Header;
                    g.expect(8);
                    break;
                case State::Ended:
                    return true;
            }
        }
        return true;
    }
    bool finish(int) override {
        // Fewer than four signature bytes means not a PNG; a longer matching start that was cut is
        // damage, e.g. a 3-byte file is NotAnImage but a 6-byte one is Damaged.
        if (state == State::Ended && image_data) return true;
        if (state == State::Signature && g.have < 4)
            return fail(LoadCause::NotAnImage, "Not a PNG file: no PNG signature");
        return fail(LoadCause::Damaged, state == State::Ended ? "PNG file without image data"
                                                              : "truncated PNG file: no IEND");
    }
};

// Walks a 12-byte RIFF header (RIFF, little-endian size, WEBP) and then chunks of an 8-byte header
// (type, little-endian size) and a body padded to an even length.
struct WebpWalk final : Walk {
    enum class State : uint8_t { Riff, Header, Body, Ended } state = State::Riff;
    Gather g;
    // The RIFF size counts from byte 8, so the chunk ends at 8 plus that size.
    uint64_t end = 0;  // just after the RIFF chunk
    uint64_t remaining = 0;
    uint64_t at = 0;  // where the chunk being read ends

    WebpWalk() { g.expect(12); }

    bool feed(const uint8_t* d, size_t n) override {
        while (n > 0) {
            switch (state) {
                case State::Riff:
                    if (!g.take(d, n)) break;
                    if (std::memcmp(g.buf, "RIFF", 4) != 0 ||
                        std::memcmp(g.buf + 8, "WEBP", 4) != 0)
                        return fail(LoadCause::NotAnImage, "Not a WebP file: no RIFF WEBP header");
                    end = 8 + uint64_t{le32(g.buf + 4)};
                    // Room for at least one 8-byte chunk header after the 12-byte header is
                    // needed.
                    if (end < 12 + 8) return fail(LoadCause::Damaged, "WebP file without chunks");
                    at = 12;
                    state = State::Header;
                    g.expect(8);
                    break;
                case State::Header: {
                    if (!g.take(d, n)) break;
                    const uint64_t size = le32(g.buf + 4);
                    // Each chunk must end within the RIFF chunk.
                    if (at + 8 + size > end)
                        return fail(LoadCause::Damaged, "WebP chunk runs past the RIFF size");
                    // The last chunk's padding byte may be left out.
                    remaining = std::min(size + (size & 1), end - at - 8);
                    at += 8 + remaining;
                    state = State::Body;
                    // Moved on at once: left in Body, a last empty chunk would still be in Body
                    // when finish runs and would be taken for a cut.
                    if (remaining == 0) next();
                    break;
                }
                case State::Body:
                    if (skip(remaining, d, n)) next();
                    break;
                case State::Ended:
                    return true;
            }
        }
        return true;
    }
    // Reaching `end` ends the walk; bytes after the RIFF chunk are ignored.
    void next() {
        if (at >= end) {
            state = State::Ended;
            return;
        }
        state = State::Header;
        g.expect(8);
    }
    bool finish(int) override {
        if (state == State::Ended) return true;
        // Fewer than four header bytes means not a WebP; a cut after that is damage.
        if (state == State::Riff && g.have < 4)
            return fail(LoadCause::NotAnImage, "Not a WebP file: no RIFF WEBP header");
        return fail(LoadCause::Damaged, "truncated WebP file: shorter than its RIFF size");
    }
};

// Walks a 13-byte header, an optional global colour table, then blocks introduced by one byte:
// 0x2C an image, 0x21 an extension, 0x3B the trailer; images and extensions end in sub-blocks,
// each a length byte and that many bytes, closed by a zero length.
struct GifWalk final : Walk {
    enum class State : uint8_t {
        Header,
        Table,
        Intro,
        Descriptor,
        Label,
        CodeSize,
        Blocks,
        Block,
        Ended
    };
    State state = State::Header;
    Gather g;
    uint64_t remaining = 0;
    bool image = false;

    GifWalk() { g.expect(13); }

    // A table is present when bit 7 is set and holds 3 bytes times 2^(N+1) entries, N the low
    // three bits; e.g. 0x87 gives 3 << 8 = 768 bytes.
    static uint64_t table_size(uint8_t packed) {
        return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
    }
    // Enters Table only when there is a table; `after` says where to go once it has been skipped.
    void after_table(State then) {
        state = remaining == 0 ? then : State::Table;
        after = then;
    }

    bool feed(const uint8_t* d, size_t n) override {
        while (n > 0) {
            switch (state) {
                case State::Header:
                    if (!g.take(d, n)) break;
                    if (std::memcmp(g.buf, "GIF8", 4) != 0 ||
                        (g.buf[4] != '7' && g.buf[4] != '9') || g.buf[5] != 'a')
                        return fail(LoadCause::NotAnImage, "Not a GIF file: no GIF signature");
                    // Byte 10 of the header carries the global table's flag and size.
                    remaining = table_size(g.buf[10]);
                    after_table(State::Intro);
                    break;
                case State::Table:
                    if (skip(remaining, d, n)) state = after;
                    break;
                case State::Intro: {
                    // The loop only runs with n > 0, so this byte exists.
                    const uint8_t b = *d++;
                    --n;
                    if (b == 0x3B) {
                        // A trailer before any image descriptor is damage.
                        if (!image) return fail(LoadCause::Damaged, "GIF file contains no image");
                        state = State::Ended;
                        return true;
                    }
                    if (b == 0x2C) {
                        state = State::Descriptor;
                        g.expect(9);
                    } else if (b == 0x21) {
                        state = State::Label;
                    } else {
                        return fail(LoadCause::Damaged, "GIF file with an unknown block");
                    }
                    break;
                }
                case State::Descriptor:
                    if (!g.take(d, n)) break;
                    image = true;
                    // The descriptor's last byte carries the local table's flag and size.
                    remaining = table_size(g.buf[8]);
                    after_table(State::CodeSize);
                    break;
                // The extension label and the code size are one byte each; sub-blocks follow
                // either.
                case State::Label:
                case State::CodeSize:
                    ++d;
                    --n;
                    state = State::Blocks;
                    break;
                case State::Blocks:
                    // Each sub-block starts with its length; zero closes the run and returns to
                    // block introducers.
                    remaining = *d++;
                    --n;
                    state = remaining == 0 ? State::Intro : State::Block;
                    break;
                case State::Block:
                    if (skip(remaining, d, n)) state = State::Blocks;
                    break;
                case State::Ended:
                    return true;
            }
        }
        return true;
    }
    bool finish(int) override {
        if (state == State::Ended) return true;
        // Fewer than six bytes, the signature's length, means not a GIF.
        if (state == State::Header && g.have < 6)
            return fail(LoadCause::NotAnImage, "Not a GIF file: no GIF signature");
        return fail(LoadCause::Damaged, "truncated GIF file: no trailer");
    }

    // Read by after_table to resume after a colour table.
    State after = State::Intro;
};

// Reads only the header, works out how many bytes the file must have, and in finish compares that
// with the bytes fed.
struct BmpWalk final : Walk {
    Gather g;
    bool read_header = false;
    uint64_t needed = 0;

    // 14 file-header bytes plus the info-header fields up to and including the image size at bytes
    // 34 to 37.
    BmpWalk() { g.expect(38); }

    bool feed(const uint8_t* d, size_t n) override {
        // Once the header is read, later pieces only count toward the total.
        if (read_header || n == 0) return true;
        // Checks whichever of the two "BM" bytes arrive in this piece, as the signature may be
        // split.
        if (g.have < 2) {
            const size_t k = std::min<size_t>(2 - g.have, n);
            if (std::string_view(reinterpret_cast<const char*>(d), k) !=
                std::string_view("BM").substr(g.have, k))
                return fail(LoadCause::NotAnImage, "Not a BMP file: no BM signature");
        }
        const bool whole = g.take(d, n);
        // An info header of 12 bytes ends at byte 26, so the walk does not wait for 38 bytes that
        // such a header lacks.
        if (g.have >= 18 && le32(g.buf + 14) == 12 && g.have >= 26) return header(true);
        if (whole) return header(false);
        return true;
    }
    bool header(bool core) {
        read_header = true;
        const uint8_t* b = g.buf;
        // Where the pixel data starts.
        const uint64_t offset = le32(b + 10);
        uint64_t width, height, bits, compression = 0, image_size = 0;
        if (core) {
            width = le16(b + 18);
            height = le16(b + 20);
            bits = le16(b + 24);
        } else {
            if (le32(b + 14) < 40) return fail(LoadCause::Damaged, "BMP file with a short header");
            width = le32(b + 18);
            const auto h = static_cast<int32_t>(le32(b + 22));
            // A negative height marks rows stored top-down; its size is taken, through int64 so
            // even INT32_MIN negates, e.g. -100 gives 100.
            height = h < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(h)) : uint64_t(h);
            bits = le16(b + 28);
            compression = le32(b + 30);
            image_size = le32(b + 34);
        }
        // Uncompressed rows are padded to four bytes; compressed data
        // states its own size (0 when the writer left it out).
        const bool plain = compression == 0 || compression == 3 || compression == 6;
        // The width limit keeps width * bits within 64 bits; e.g. width 10 at 24 bits gives (240 +
        // 31) / 32 * 4 = 32 bytes a row, times the height. Otherwise the stated image size is
        // used, and 0 asks only for the offset.
        const uint64_t data = plain && width < (1u << 30) && bits <= 64
                                  ? (width * bits + 31) / 32 * 4 * height
                                  : image_size;
        needed = offset + data;
        return true;
    }
    bool finish(int) override {
        if (!read_header) {
            const bool bmp = g.have >= 2;
            return fail(
                bmp ? LoadCause::Damaged : LoadCause::NotAnImage,
                bmp ? "truncated BMP file: its header is cut" : "Not a BMP file: no BM signature");
        }
        // `total` counts every byte fed, including those after the header.
        if (total >= needed) return true;
        return fail(LoadCause::Damaged, "truncated BMP file: the pixel data is cut");
    }
};

// Walks top-level boxes: an 8-byte header of big-endian size and type, size 1 adds a 64-bit size,
// size 0 runs to the end of the file. The first box must be ftyp, and finish needs a meta box and
// picture data.
struct AvifWalk final : Walk {
    enum class State : uint8_t { Header, Large, Body, ToEnd } state = State::Header;
    Gather g;
    uint64_t remaining = 0;
    char type[4] = {};
    bool first = true;
    bool meta = false;
    // The pictures' data: an mdat box, or an idat box in the meta box (its
    // body is kept to be looked through while it is small).
    bool media = false;
    bool in_meta = false;
    // Body of the current top-level meta box; appending stops once it holds kMetaKept bytes.
    std::string meta_body;

    // 1 MiB.
    static constexpr uint64_t kMetaKept = uint64_t{1} << 20;

    AvifWalk() { g.expect(8); }

    // Whether the meta box kept (a full box: version and flags first)
    // holds an idat box.
    bool meta_holds_data() const {
        // Steps over child boxes from offset 4, past version and flags; e.g. a child of size 20 at
        // 4 puts the next at 24. A size below 8 or past the kept bytes stops with false.
        const auto* b = reinterpret_cast<const uint8_t*>(meta_body.data());
        for (uint64_t at = 4; at + 8 <= meta_body.size();) {
            if (std::memcmp(b + at + 4, "idat", 4) == 0) return true;
            uint64_t box = be32(b + at);
            if (box == 1 && at + 16 <= meta_body.size()) box = be64(b + at + 8);
            if (box < 8 || box > meta_body.size() - at) return false;
            at += box;
        }
        return false;
    }

    bool feed(const uint8_t* d, size_t n) override {
        while (n > 0) {
            switch (state) {
                case State::Header: {
                    if (!g.take(d, n)) break;
                    std::memcpy(type, g.buf + 4, 4);
                    if (first && std::memcmp(type, "ftyp", 4) != 0)
                        return fail(LoadCause::NotAnImage, "Not an AVIF file: no ftyp box");
                    first = false;
                    // Only top-level boxes are seen, so boxes nested in meta are found by
                    // meta_holds_data.
                    in_meta = std::memcmp(type, "meta", 4) == 0;
                    if (in_meta) meta = true;
                    if (std::memcmp(type, "mdat", 4) == 0) media = true;
                    const uint32_t size = be32(g.buf);
                    // A box running to the end of the file ends the walk; nothing after it is
                    // examined.
                    if (size == 0) {
                        state = State::ToEnd;
                        return true;
                    }
                    if (size == 1) {
                        state = State::Large;
                        g.expect(8);
                        break;
                    }
                    if (size < 8) return fail(LoadCause::Damaged, "AVIF box with an invalid size");
                    body(size - 8);
                    break;
                }
                case State::Large: {
                    if (!g.take(d, n)) break;
                    const uint64_t size = be64(g.buf);
                    // A large size includes its 16 header bytes.
                    if (size < 16) return fail(LoadCause::Damaged, "AVIF box with an invalid size");
                    body(size - 16);
                    break;
                }
                case State::Body: {
                    // Taken before skip moves `d`, so exactly the skipped bytes are kept.
                    const size_t k = static_cast<size_t>(std::min<uint64_t>(remaining, n));
                    if (in_meta && meta_body.size() < kMetaKept)
                        meta_body.append(reinterpret_cast<const char*>(d), k);
                    if (skip(remaining, d, n)) end_box();
                    break;
                }
                case State::ToEnd:
                    return true;
            }
        }
        return true;
    }
    // Clears the kept body for each box, so only the current meta box's bytes are kept.
    void body(uint64_t size) {
        remaining = size;
        meta_body.clear();
        // One too large to keep is taken to hold the data.
        if (in_meta && size > kMetaKept) media = true;
        if (remaining == 0)
            end_box();
        else
            state = State::Body;
    }
    // Looks through a finished meta box for idat before the next header.
    void end_box() {
        if (in_meta && meta_holds_data()) media = true;
        in_meta = false;
        state = State::Header;
        g.expect(8);
    }
    bool finish(int) override {
        if (first) return fail(LoadCause::NotAnImage, "Not an AVIF file: no ftyp box");
        // The stream must stop at a box boundary or inside a box that runs to the end.
        const bool boundary = state == State::ToEnd || (state == State::Header && g.have == 0);
        if (boundary && meta && media) return true;
        return fail(LoadCause::Damaged, !boundary ? "truncated AVIF file: a box is cut"
                                        : !meta   ? "AVIF file without a meta box"
                                                  : "truncated AVIF file: no image data");
    }
};

// Drops libtiff's errors and warnings so they do not reach the output.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Reads `n` bytes at `at`, all within the first `total`.
bool read_within(int fd, uint64_t total, uint64_t at, void* buf, size_t n) {
    return at <= total && n <= total - at && storage::read_at(fd, at, buf, n) == n;
}

// Bytes of one value of a TIFF field type; 0 for types libtiff skips.
uint64_t tiff_type_size(uint32_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18:
            return 8;
        default:
            return 0;
    }
}

// feed only checks the 4-byte header; finish rereads the file through libtiff and checks each
// directory against `total`.
struct TiffWalk final : Walk {
    Gather g;

    TiffWalk() { g.expect(4); }

    // Byte order comes from the header: 'I' reads little-endian, otherwise big-endian; e.g. 01 02
    // is 0x0201 with 'I' and 0x0102 with 'M'.
    uint64_t number(const uint8_t* p, int bytes) const {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t{p[g.buf[0] == 'I' ? i : bytes - 1 - i]} << (8 * i);
        return v;
    }

    // Why the directory at `at` does not lie within the file, or null,
    // with the offset of the next one. With `values`, what its entries
    // point at must lie within the file too.
    const char* directory_outside(int fd, uint64_t at, bool values, uint64_t& next) const {
        // A '+' marks BigTIFF, with 8-byte counts and offsets and 20-byte entries; classic TIFF
        // has a 2-byte count and 12-byte entries.
        const bool big = g.buf[2] == '+' || g.buf[3] == '+';
        const int word = big ? 8 : 4;  // offsets and counts
        const uint64_t entry = big ? 20 : 12;
        const int count_size = big ? 8 : 2;
        uint8_t c[8];
        if (!read_within(fd, total, at, c, static_cast<size_t>(count_size)))
            return "truncated TIFF file: a directory lies past its end";
        const uint64_t count = number(c, count_size);
        const uint64_t start = at + static_cast<uint64_t>(count_size);
        // The division is tested first so count * entry cannot overflow; the entries and the
        // next-directory offset after them must fit. E.g. total 1000 and start 990 leave no room
        // for even one 12-byte entry.
        if (count > (total - start) / entry || count * entry + word > total - start)
            return "truncated TIFF file: a directory lies past its end";
        if (!values) return nullptr;
        // Caps the entry buffer before allocating it.
        if (count > 0xFFFF) return "TIFF directory with too many entries";
        std::vector<uint8_t> entries(static_cast<size_t>(count * entry) +
                                     static_cast<size_t>(word));
        if (!read_within(fd, total, start, entries.data(), entries.size()))
            return "truncated TIFF file: a directory lies past its end";
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + i * entry;
            const uint64_t size = tiff_type_size(static_cast<uint32_t>(number(e + 2, 2)));
            const uint64_t n = number(e + 4, word);
            // Values that fit in the offset word are stored inline and need no check; e.g. in
            // classic TIFF two 2-byte values fit in 4 bytes, but three point elsewhere.
            if (size == 0 || n <= static_cast<uint64_t>(word) / size) continue;
            const uint64_t from = number(e + 4 + word, word);
            // Written as divisions and subtractions so no product or sum overflows.
            if (n > total / size || from > total || n * size > total - from)
                return "truncated TIFF file: a field's values lie past its end";
        }
        // The next directory's offset follows the entries; 0 ends the chain.
        next = number(entries.data() + count * entry, word);
        return nullptr;
    }

    bool feed(const uint8_t* d, size_t n) override {
        // Pieces after the first four bytes are ignored.
        if (g.have == 4 || !g.take(d, n)) return true;
        const std::string_view magic(reinterpret_cast<const char*>(g.buf), 4);
        // The magics hold NUL bytes, so each is taken as four bytes from data() rather than by the
        // length a C string would give.
        for (std::string_view m : {"II*\0", "MM\0*", "II+\0", "MM\0+"})
            if (magic == std::string_view(m.data(), 4)) return true;
        return fail(LoadCause::NotAnImage, "Not a TIFF file: no TIFF header");
    }

    bool finish(int fd) override {
        if (g.have < 4) return fail(LoadCause::NotAnImage, "Not a TIFF file: no TIFF header");
        std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(
            TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
        if (!opts) return fail(LoadCause::Damaged, "out of memory");
        TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiff_quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiff_quiet, nullptr);
        // Limits a single allocation libtiff makes while reading directories.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), codecs::tiff_io::kMaxDirectoryAlloc);
        // libtiff reads through the descriptor, limited to the bytes fed.
        codecs::tiff_io::FileBytes src{fd, total};
        std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
            codecs::tiff_io::open("source", "rm", src, opts.get()), &TIFFClose);
        if (!tif) return fail(LoadCause::Damaged, "TIFF file whose first directory cannot be read");
        // Every directory that reads holds its strips or tiles, and the
        // values it points at, within the file; the first one is the
        // picture decoded. A file cut after its first page still reads as
        // that page: a next directory past the end is a cut, while one in
        // the file that does not read is passed over, as libtiff does.
        for (int page = 0; page < 4096; ++page) {
            uint64_t next = 0;
            if (const char* why =
                    directory_outside(fd, TIFFCurrentDirOffset(tif.get()), true, next))
                return fail(LoadCause::Damaged, why);
            const uint32_t parts = TIFFIsTiled(tif.get()) ? TIFFNumberOfTiles(tif.get())
                                                          : TIFFNumberOfStrips(tif.get());
            if (parts == 0) return fail(LoadCause::Damaged, "TIFF directory without image data");
            for (uint32_t i = 0; i < parts; ++i) {
                int err = 0;
                const uint64_t offset = TIFFGetStrileOffsetWithErr(tif.get(), i, &err);
                // Skipped once the offset read failed, so `err` stays set.
                const uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif.get(), i, &err);
                if (err || offset > total || count > total - offset)
                    return fail(LoadCause::Damaged,
                                "truncated TIFF file: image data lies past its end");
            }
            if (next == 0) break;
            if (TIFFReadDirectory(tif.get())) continue;
            // A next directory that does not read is only a failure when it lies past the end of
            // the file.
            if (const char* why = directory_outside(fd, next, false, next))
                return fail(LoadCause::Damaged, why);
            break;
        }
        return true;
    }
};

// A value outside the listed formats falls back to the JPEG walker.
std::unique_ptr<Walk> walk_for(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return std::make_unique<JpegWalk>();
        case ImageFormat::Png:
            return std::make_unique<PngWalk>();
        case ImageFormat::Gif:
            return std::make_unique<GifWalk>();
        case ImageFormat::WebP:
            return std::make_unique<WebpWalk>();
        case ImageFormat::Tiff:
            return std::make_unique<TiffWalk>();
        case ImageFormat::Bmp:
            return std::make_unique<BmpWalk>();
        case ImageFormat::Avif:
            return std::make_unique<AvifWalk>();
    }
    return std::make_unique<JpegWalk>();
}

}  // namespace

StructureCheck::StructureCheck(ImageFormat format) : walk_(walk_for(format)) {}
StructureCheck::~StructureCheck() = default;
// A moved-from object holds no walker, so it must not be fed or finished.
StructureCheck::StructureCheck(StructureCheck&&) noexcept = default;
StructureCheck& StructureCheck::operator=(StructureCheck&&) noexcept = default;

// Counts the bytes before the walker runs, including any it ignores after its end.
bool StructureCheck::feed(std::string_view bytes) {
    if (walk_->failed) return false;
    walk_->total += bytes.size();
    return walk_->feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A walk that failed while fed is not finished.
bool StructureCheck::finish(int fd) {
    return !walk_->failed && walk_->finish(fd);
}

// The JPEG end-of-image marker, only when finish passed a JPEG by assuming it; empty otherwise.
std::string_view StructureCheck::missing_end() const {
    const auto* jpeg = dynamic_cast<const JpegWalk*>(walk_.get());
    return jpeg && jpeg->end_missing ? std::string_view("\xFF\xD9", 2) : std::string_view();
}

// Reads the first `size` bytes into memory with two more for the marker; a failed allocation or
// short read gives false instead of throwing.
bool jpeg_lacks_only_its_end(int fd, uint64_t size) {
    try {
        std::string bytes(static_cast<size_t>(size) + 2, '\0');
        if (storage::read_at(fd, 0, bytes.data(), static_cast<size_t>(size)) != size) return false;
        bytes[bytes.size() - 2] = '\xFF';
        bytes[bytes.size() - 1] = '\xD9';
        // At an eighth of the size the decoder still reads every scan's
        // bits, and fails where they stop early.
        const auto decoded =
            codecs::decode_jpeg({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                ImageLoader::kMaxPixelBytes, [](Dimensions) {
                                    return Dimensions{1, 1};
                                });
        return decoded.has_value();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Meaningful once feed or finish has returned false; before that it is Damaged.
ZintavelErrorVariants::LoadCause StructureCheck::cause() const {
    return walk_->cause;
}

const std::string& StructureCheck::reason() const {
    return walk_->reason;
}

}  // namespace zintavel
