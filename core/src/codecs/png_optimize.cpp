// Lossless PNG optimiser: colour-type, bit-depth and palette reduction,
// transparent-pixel cleaning, row-filter trials and libdeflate compression.
#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs.hpp"
#include "png_filter.hpp"

namespace zintavel::codecs {

namespace {

// The 8-byte PNG signature. The explicit length keeps the view exactly 8 bytes.
constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
// Chunks that change how the pixels are shown or sized; everything else goes.
constexpr std::array<std::string_view, 5> kKeptChunks = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs"};
// The largest IDAT payload written per chunk is 1 GiB. This stays under the PNG limit of 2^31−1
// bytes per chunk, and assemble splits longer streams.
constexpr size_t kMaxIdat = size_t{1} << 30;

ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"png_optimize", std::move(text)};
}

uint32_t get_be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

void put_be32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// Writes length, type, data and CRC. The CRC is computed over type and data only, measured from
// where the type starts in out.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out += type;
    out += data;
    put_be32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// The raw bytes of the chunks worth keeping, in stream order.
std::string kept_chunks(std::string_view png) {
    std::string out;
    size_t pos = kSignature.size();
    // Scans from just after the signature. It stops at the first IDAT or at a chunk that overruns
    // the input, so chunks placed after the image data are not kept.
    while (png.size() >= pos + 8) {
        // A 64-bit sum so that a huge length field cannot wrap.
        const uint64_t total = uint64_t{get_be32(png.data() + pos)} + 12;
        if (total > png.size() - pos) break;
        const std::string_view type = png.substr(pos + 4, 4);
        if (type == "IDAT") break;
        if (std::find(kKeptChunks.begin(), kKeptChunks.end(), type) != kKeptChunks.end())
            out.append(png.substr(pos, total));
        pos += total;
    }
    return out;
}

// Small open-addressing set of RGBA values that gives up past 256 entries.
class ColourTable {
  public:
    // 1024 slots for at most 256 colours keeps the table no more than a quarter full. Probes
    // therefore stay short and always reach a free slot.
    static constexpr int kSlots = 1024;
    ColourTable() { keys_.fill(0), used_.fill(false); }

    // False once more than 256 distinct colours have been seen.
    bool add(uint32_t c) {
        // A colour already present is accepted again without counting. Only a 257th distinct
        // colour is refused, and the table then stays at 256 entries.
        size_t i = slot(c);
        if (used_[i]) return true;
        if (colours_.size() == 256) return false;
        used_[i] = true;
        keys_[i] = c;
        index_[i] = static_cast<uint8_t>(colours_.size());
        colours_.push_back(c);
        return true;
    }
    // Only meaningful for colours that were added.
    uint8_t index_of(uint32_t c) const { return index_[slot(c)]; }
    const std::vector<uint32_t>& colours() const { return colours_; }
    // Renumbers entries in the order of `order` (a permutation of colours()).
    void reorder(const std::vector<uint32_t>& order) {
        // Each colour keeps its slot. Only the stored index changes, to the colour's position in
        // order.
        colours_ = order;
        for (size_t k = 0; k < order.size(); ++k)
            index_[slot(order[k])] = static_cast<uint8_t>(k);
    }

  private:
    size_t slot(uint32_t c) const {
        // Multiplies in 32 bits and keeps the top 10 bits, giving a slot from 0 to 1023. A
        // collision steps to the next slot, wrapping via the mask.
        size_t i = (c * 2654435761u) >> 22;  // 10 bits
        while (used_[i] && keys_[i] != c)
            i = (i + 1) & (kSlots - 1);
        return i;
    }
    std::array<uint32_t, kSlots> keys_;
    std::array<bool, kSlots> used_;
    std::array<uint8_t, kSlots> index_{};
    std::vector<uint32_t> colours_;
};

// Copies the four bytes as they lie in memory. chan can therefore read the same channel back on
// any byte order.
uint32_t pack(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Bytes in memory order: r, g, b, a.
uint8_t chan(uint32_t v, int c) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return b[c];
}

// Each flag starts at its best case and only analyse can clear it. gray_depth can only rise.
struct Analysis {
    bool opaque = true;
    bool gray = true;
    bool binary_alpha = true;        // every alpha is 0 or 255
    bool opaque_black_used = false;  // an opaque pixel holds 0,0,0
    bool few_colours = true;         // at most 256 distinct RGBA values
    int gray_depth = 1;              // smallest gray depth holding every value
};

// Returns the smallest depth whose levels include v. At depth 2 the levels are the multiples of
// 85, and at depth 4 the multiples of 17. For example, 170 gives 2, 136 gives 4 and 100 gives 8.
int gray_depth_of(uint8_t v) {
    if (v == 0 || v == 255) return 1;
    if (v % 85 == 0) return 2;
    if (v % 17 == 0) return 4;
    return 8;
}

// Sets the colour of fully transparent pixels to black and gathers what the
// pixels allow.
Analysis analyse(uint8_t* px, size_t count, ColourTable& table) {
    Analysis a;
    uint32_t last = 0;
    bool have_last = false;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = px + 4 * i;
        // Blackening invisible pixels lets them share one table entry and one key colour. This
        // writes into the decoded buffer, so every later trial sees the black.
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
        if (p[3] != 255) {
            a.opaque = false;
            if (p[3] != 0) a.binary_alpha = false;
        } else if ((p[0] | p[1] | p[2]) == 0) {
            a.opaque_black_used = true;
        }
        if (a.gray) {
            if (p[0] != p[1] || p[1] != p[2])
                a.gray = false;
            else if (a.gray_depth < 8)
                a.gray_depth = std::max(a.gray_depth, gray_depth_of(p[0]));
        }
        if (a.few_colours) {
            const uint32_t c = pack(p);
            // A run of equal pixels skips the hash lookup. Once the table refuses a colour,
            // counting stops for the rest of the image.
            if (!have_last || c != last) {
                a.few_colours = table.add(c);
                last = c;
                have_last = true;
            }
        }
    }
    return a;
}

// Bits per palette index for n entries: 3 colours need 2 bits and 17 need 8. An empty table gives
// 1.
int palette_depth(size_t n) {
    return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

enum class ColourType : uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

struct Target {
    ColourType type;
    int depth;         // bits per sample (per index for palettes)
    bool key = false;  // tRNS key colour 0 marks the fully transparent pixels
    int channels() const {
        switch (type) {
            case ColourType::Rgb:
                return 3;
            case ColourType::GrayAlpha:
                return 2;
            case ColourType::Rgba:
                return 4;
            default:
                return 1;
        }
    }
    size_t row_bytes(uint32_t width) const {
        // Rounds bits up to whole bytes. For example, 10 gray pixels at depth 2 are 20 bits, so 3
        // bytes.
        return (static_cast<size_t>(width) * channels() * depth + 7) / 8;
    }
    // Bytes per complete pixel for the filters, with a floor of 1 as PNG requires for depths below
    // 8. RGBA at 8 bits gives 4; gray at depth 2 gives 1.
    int filter_bpp() const { return std::max(1, channels() * depth / 8); }
};

// The encodings worth trying, best guess first.
std::vector<Target> targets_for(const Analysis& a, const ColourTable& table) {
    std::vector<Target> out;
    // A key works only when every pixel is fully opaque or fully transparent and no opaque pixel
    // is black.
    const bool keyable = a.binary_alpha && !a.opaque_black_used;
    const bool palette = a.few_colours;
    const int pd = palette ? palette_depth(table.colours().size()) : 8;
    // Gray that needs no alpha channel: plain gray, keyed when some pixels are transparent.
    if (a.gray && (a.opaque || keyable)) {
        const int gd = a.gray_depth;
        const Target gray{ColourType::Gray, gd, !a.opaque};
        const Target pal{ColourType::Palette, pd};
        // The palette goes first only when it packs into fewer bits than the gray depth. For
        // example, the grays 0, 100 and 200 need 8-bit gray but only a 2-bit palette.
        if (palette && pd < gd) {
            out = {pal, gray};
        } else {
            out = {gray};
            if (palette) out.push_back(pal);
        }
    } else if (a.gray) {
        const Target ga{ColourType::GrayAlpha, 8};
        if (palette) out.push_back({ColourType::Palette, pd});
        out.push_back(ga);
    } else {
        // The truecolour fallback drops alpha when the image is opaque, keys the transparency when
        // keyable, and otherwise keeps RGBA. A palette that fits is tried first.
        Target truecolour = a.opaque  ? Target{ColourType::Rgb, 8}
                            : keyable ? Target{ColourType::Rgb, 8, true}
                                      : Target{ColourType::Rgba, 8};
        if (palette) out.push_back({ColourType::Palette, pd});
        out.push_back(truecolour);
    }
    return out;
}

// Row y of the RGBA pixels in the target's sample layout.
void pack_row(const Target& t, const uint8_t* rgba, uint32_t width, const ColourTable& table,
              uint8_t* out) {
    switch (t.type) {
        case ColourType::Rgba:
            std::memcpy(out, rgba, static_cast<size_t>(width) * 4);
            return;
        case ColourType::Rgb:
            for (uint32_t x = 0; x < width; ++x) {
                out[3 * x] = rgba[4 * x];
                out[3 * x + 1] = rgba[4 * x + 1];
                out[3 * x + 2] = rgba[4 * x + 2];
            }
            return;
        case ColourType::GrayAlpha:
            for (uint32_t x = 0; x < width; ++x) {
                out[2 * x] = rgba[4 * x];
                out[2 * x + 1] = rgba[4 * x + 3];
            }
            return;
        case ColourType::Gray:
        case ColourType::Palette: {
            const int depth = t.depth;
            // The divisor that maps a gray value to its sample: 255 at depth 1, 85 at depth 2, 17
            // at depth 4. gray_depth guarantees the division is exact; for example, 170 at depth 2
            // becomes 2. Palettes do not use it.
            const int scale = 255 / ((1 << depth) - 1);
            if (depth == 8) {
                for (uint32_t x = 0; x < width; ++x)
                    out[x] = t.type == ColourType::Gray ? rgba[4 * x]
                                                        : table.index_of(pack(rgba + 4 * x));
                return;
            }
            // Sub-byte samples are ORed in, so the row must start zeroed. This also leaves the
            // unused low bits of the last byte at 0.
            std::memset(out, 0, t.row_bytes(width));
            const int per_byte = 8 / depth;
            for (uint32_t x = 0; x < width; ++x) {
                const int v = t.type == ColourType::Gray ? rgba[4 * x] / scale
                                                         : table.index_of(pack(rgba + 4 * x));
                // The leftmost pixel goes in the high bits. At depth 2, pixel x = 1 sits at shift
                // 8 − 2·2 = 4.
                const int shift = 8 - depth * (1 + static_cast<int>(x % per_byte));
                out[x / per_byte] |= static_cast<uint8_t>(v << shift);
            }
            return;
        }
    }
}

struct Trial {
    Target target;
    FilterStrategy strategy;
};

std::vector<Trial> trials_for(const std::vector<Target>& targets, int level) {
    std::vector<Trial> out;
    // Palette and sub-byte rows get no filtering. Every other row gets MinSum.
    auto guess = [](const Target& t) {
        return t.type == ColourType::Palette || t.depth < 8 ? FilterStrategy::None
                                                            : FilterStrategy::MinSum;
    };
    out.push_back({targets[0], guess(targets[0])});
    // Below level 5, only the first target is tried, with its guessed filter.
    if (level < 5) return out;
    // Middle levels add the other plain choice and the second encoding.
    const FilterStrategy other =
        guess(targets[0]) == FilterStrategy::None ? FilterStrategy::MinSum : FilterStrategy::None;
    out.push_back({targets[0], other});
    for (size_t i = 1; i < targets.size(); ++i)
        out.push_back({targets[i], guess(targets[i])});
    if (level < 9) return out;
    // From level 9, the first target also tries Up, Paeth and Entropy. With two targets that makes
    // six trials in all.
    for (FilterStrategy s : {FilterStrategy::Up, FilterStrategy::Paeth, FilterStrategy::Entropy})
        out.push_back({targets[0], s});
    return out;
}

struct Deflater {
    // c is null when libdeflate cannot make a compressor. The caller checks it before use, and the
    // destructor frees it only when set.
    explicit Deflater(int level) : c(libdeflate_alloc_compressor(level)) {}
    ~Deflater() {
        if (c) libdeflate_free_compressor(c);
    }
    libdeflate_compressor* c;
};

std::string assemble(const Target& t, uint32_t width, uint32_t height, const ColourTable& table,
                     std::string_view kept, std::string_view idat) {
    std::string out;
    out.reserve(idat.size() + kept.size() + 1100);
    out += kSignature;
    std::string ihdr;
    // The IHDR data is width, height, bit depth and colour type, then the compression, filter and
    // interlace methods, all 0. That is 13 bytes in all.
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += static_cast<char>(t.depth);
    ihdr += static_cast<char>(t.type);
    ihdr.append(3, '\0');
    put_chunk(out, "IHDR", ihdr);
    // The kept chunks go after IHDR and before PLTE and IDAT, which is where PNG requires the
    // colour-space chunks and pHYs to be.
    out += kept;
    if (t.type == ColourType::Palette) {
        std::string plte, trns;
        for (uint32_t c : table.colours()) {
            for (int k = 0; k < 3; ++k)
                plte += static_cast<char>(chan(c, k));
            // tRNS lists alphas only for translucent entries. This lines up with indices 0, 1, 2
            // and so on only because png_optimize sorts translucent colours to the front.
            if (chan(c, 3) != 255) trns += static_cast<char>(chan(c, 3));
        }
        put_chunk(out, "PLTE", plte);
        if (!trns.empty()) put_chunk(out, "tRNS", trns);
    } else if (t.key) {
        // The key is sample 0: one 16-bit gray value or three 16-bit RGB values. It matches the
        // transparent pixels that analyse blackened.
        put_chunk(out, "tRNS", std::string(t.type == ColourType::Gray ? 2 : 6, '\0'));
    }
    // Splits the stream into pieces of at most kMaxIdat. The pos == 0 test still writes one IDAT
    // when idat is empty.
    for (size_t pos = 0; pos < idat.size() || pos == 0; pos += kMaxIdat)
        put_chunk(out, "IDAT", idat.substr(pos, kMaxIdat));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace

Result<std::string> png_optimize(std::string_view png, const PngOptimizeSettings& settings) {
    try {
        // Flags of 0 make a decoding context.
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
        if (!ctx) return std::unexpected(failure(spng_strerror(SPNG_EMEM)));
        if (int err = spng_set_png_buffer(ctx.get(), png.data(), png.size()))
            return std::unexpected(failure(spng_strerror(err)));
        spng_ihdr ihdr{};
        if (int err = spng_get_ihdr(ctx.get(), &ihdr))
            return std::unexpected(failure(spng_strerror(err)));
        // Everything is decoded to RGBA8, so only streams of at most 8 bits per sample are
        // accepted.
        if (ihdr.bit_depth > 8) return std::unexpected(failure("16-bit streams are not supported"));
        size_t size = 0;
        if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size))
            return std::unexpected(failure(spng_strerror(err)));
        // A failed allocation throws bad_alloc, which is caught below like every other allocation
        // here.
        std::unique_ptr<uint8_t[]> px(new uint8_t[size]);
        // SPNG_DECODE_TRNS turns a tRNS chunk into alpha values, so keyed and palette transparency
        // reach the analysis.
        if (int err =
                spng_decode_image(ctx.get(), px.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
            return std::unexpected(failure(spng_strerror(err)));
        const uint32_t width = ihdr.width, height = ihdr.height;

        ColourTable table;
        const Analysis a = analyse(px.get(), static_cast<size_t>(width) * height, table);
        if (a.few_colours) {
            // Translucent entries first keep tRNS short; then by brightness,
            // which helps the filters a little.
            std::vector<uint32_t> order = table.colours();
            std::sort(order.begin(), order.end(), [](uint32_t x, uint32_t y) {
                const bool tx = chan(x, 3) != 255, ty = chan(y, 3) != 255;
                if (tx != ty) return tx;
                // Sorts by weighted brightness 2R + 5G + B. Ties fall back to the packed value, so
                // the order is total and repeatable.
                const int lx = chan(x, 0) * 2 + chan(x, 1) * 5 + chan(x, 2);
                const int ly = chan(y, 0) * 2 + chan(y, 1) * 5 + chan(y, 2);
                return lx != ly ? lx < ly : x < y;
            });
            // Must happen before any trial packs indices, because pack_row and assemble both read
            // the renumbered table.
            table.reorder(order);
        }
        const int level = std::clamp(settings.level, 1, 12);
        Deflater deflater(level);
        if (!deflater.c) return std::unexpected(failure("cannot create the compressor"));

        std::string best_idat;
        std::optional<Target> best;
        std::vector<uint8_t> filtered, rows[2];
        std::string idat;
        for (const Trial& trial : trials_for(targets_for(a, table), level)) {
            const Target& t = trial.target;
            const size_t rb = t.row_bytes(width);
            // Each row takes rb + 1 bytes in filtered: its samples plus one filter-type byte.
            filtered.resize((rb + 1) * height);
            // The two row buffers alternate, so the previous packed row is still at hand when the
            // next is filtered. Row 0 is passed no previous row.
            rows[0].assign(rb, 0);
            rows[1].assign(rb, 0);
            RowFilter filter(trial.strategy, t.filter_bpp(), rb);
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* cur = rows[y & 1].data();
                const uint8_t* prev = rows[(y & 1) ^ 1].data();
                pack_row(t, px.get() + static_cast<size_t>(y) * width * 4, width, table, cur);
                filter.apply(cur, y == 0 ? nullptr : prev, filtered.data() + y * (rb + 1));
            }
            // The bound reserves room for the worst case. resize_and_overwrite then shrinks idat
            // to the n bytes actually written.
            const size_t bound = libdeflate_zlib_compress_bound(deflater.c, filtered.size());
            size_t n = 0;
            idat.resize_and_overwrite(bound, [&](char* buf, size_t cap) {
                n = libdeflate_zlib_compress(deflater.c, filtered.data(), filtered.size(), buf,
                                             cap);
                return n;
            });
            // A result of 0 means the compressed data did not fit, and the whole call fails.
            if (n == 0) return std::unexpected(failure("compression failed"));
            // The strict comparison keeps the earlier trial on a tie, which favours the
            // better-guessed encoding. best is always set, since targets_for never returns an
            // empty list.
            if (!best || idat.size() < best_idat.size()) {
                best_idat.swap(idat);
                best = t;
            }
        }
        // kept_chunks reads the original input, so the colour-space and density chunks survive the
        // re-encoding.
        return assemble(*best, width, height, table, kept_chunks(png), best_idat);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failure("out of memory"));
    }
}

}  // namespace zintavel::codecs
