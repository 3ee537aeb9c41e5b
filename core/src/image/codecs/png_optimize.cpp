// Lossless PNG optimiser: colour-type, bit-depth and palette reduction,
// transparent-pixel cleaning, row-filter trials and libdeflate compression.
#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "image/codecs/codecs.hpp"
#include "image/codecs/png_filter.hpp"
#include "image/png_chunks.hpp"

namespace zintavel::codecs {

namespace {

// Chunks that change how the pixels are shown or sized; everything else goes.
constexpr std::array<std::string_view, 5> kKeptChunks = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs"};
// IDAT payloads are split at 1 GiB, below PNG's chunk length limit of 2^31 - 1.
constexpr size_t kMaxIdat = size_t{1} << 30;

ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"png_optimize", std::move(text)};
}

void put_be32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// The raw bytes of the chunks worth keeping, in stream order.
std::string kept_chunks(std::string_view png) {
    std::string out;
    png::ChunkReader walk(png);
    while (const auto c = walk.next()) {
        // Only chunks ahead of the first IDAT are kept; any after it are dropped.
        if (c->type == "IDAT") break;
        if (std::find(kKeptChunks.begin(), kKeptChunks.end(), c->type) != kKeptChunks.end())
            out.append(c->bytes);
    }
    return out;
}

// Small open-addressing set of RGBA values that gives up past 256 entries.
class ColourTable {
  public:
    // 1024 slots for at most 256 colours keeps the table at most a quarter full, so probing always
    // reaches a free slot.
    static constexpr int kSlots = 1024;
    ColourTable() { keys_.fill(0), used_.fill(false); }

    // False once more than 256 distinct colours have been seen.
    bool add(uint32_t c) {
        size_t i = slot(c);
        // slot() returns either the slot already holding c or the first free one, so a used slot
        // means c is already known.
        if (used_[i]) return true;
        // The 257th distinct colour is refused and the table stays at 256 entries.
        if (colours_.size() == 256) return false;
        used_[i] = true;
        keys_[i] = c;
        index_[i] = static_cast<uint8_t>(colours_.size());
        colours_.push_back(c);
        return true;
    }
    // Meaningful only for colours that add() accepted; an unknown colour lands on a free slot
    // whose index is 0.
    uint8_t index_of(uint32_t c) const { return index_[slot(c)]; }
    const std::vector<uint32_t>& colours() const { return colours_; }
    // Renumbers entries in the order of `order` (a permutation of colours()).
    void reorder(const std::vector<uint32_t>& order) {
        // Indices are rewritten at each colour's own slot; slot positions do not move, so lookups
        // keep working.
        colours_ = order;
        for (size_t k = 0; k < order.size(); ++k)
            index_[slot(order[k])] = static_cast<uint8_t>(k);
    }

  private:
    size_t slot(uint32_t c) const {
        // Multiplicative hashing in 32-bit arithmetic; the top 10 bits of the product give a slot
        // in 0..1023, and collisions probe linearly with wraparound.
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

// Packed RGBA, bytes in memory order r, g, b, a.
uint32_t pack_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    // Going through memcpy keeps the memory byte order r, g, b, a on any host, which chan() reads
    // back by position.
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}
uint8_t chan(uint32_t v, int c) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return b[c];
}

// Reading pixels of an 8-bit source with N channels (gray, gray + alpha,
// RGB, RGBA).
template <int N>
struct Px {
    // Gray sources repeat their one sample for r, g and b, and sources without alpha read as
    // opaque 255.
    static uint8_t r(const uint8_t* p) { return p[0]; }
    static uint8_t g(const uint8_t* p) { return N >= 3 ? p[1] : p[0]; }
    static uint8_t b(const uint8_t* p) { return N >= 3 ? p[2] : p[0]; }
    static uint8_t a(const uint8_t* p) { return N == 4 ? p[3] : N == 2 ? p[1] : 255; }
    // As the reductions see it: fully transparent pixels all count as
    // transparent black.
    static uint32_t cleaned(const uint8_t* p) {
        // The zero result is what pack_rgba(0,0,0,0) gives, so every fully transparent pixel maps
        // to one palette entry.
        return a(p) == 0 ? 0 : pack_rgba(r(p), g(p), b(p), a(p));
    }
};

// Findings over all pixels that decide which encodings are lossless; each flag starts optimistic
// and is only ever cleared.
struct Analysis {
    bool opaque = true;
    bool has_clear = false;  // some pixel has alpha 0
    bool gray = true;
    bool binary_alpha = true;        // every alpha is 0 or 255
    bool opaque_black_used = false;  // an opaque pixel holds 0,0,0
    bool few_colours = true;         // at most 256 distinct colours
    int gray_depth = 1;              // smallest gray depth holding every value
};

// A value fits depth d when it is a multiple of 255/(2^d - 1): 255 for 1 bit, 85 for 2, 17 for 4.
// E.g. 170 = 2·85 needs 2 bits, 51 = 3·17 needs 4.
int gray_depth_of(uint8_t v) {
    if (v == 0 || v == 255) return 1;
    if (v % 85 == 0) return 2;
    if (v % 17 == 0) return 4;
    return 8;
}

template <int N>
Analysis analyse(const Image& img, ColourTable& table) {
    constexpr bool kAlpha = N == 2 || N == 4;
    Analysis a;
    uint32_t last = 0;
    bool have_last = false;
    for (uint32_t y = 0; y < img.height(); ++y) {
        // Without alpha nothing is left to learn once colour and count are out.
        if (!kAlpha && !a.gray && !a.few_colours) break;
        const uint8_t* p = img.row(y);
        for (uint32_t x = 0; x < img.width(); ++x, p += N) {
            const uint8_t alpha = Px<N>::a(p);
            if (kAlpha) {
                if (alpha != 255) {
                    a.opaque = false;
                    if (alpha == 0)
                        a.has_clear = true;
                    else
                        a.binary_alpha = false;
                } else if ((Px<N>::r(p) | Px<N>::g(p) | Px<N>::b(p)) == 0) {
                    a.opaque_black_used = true;
                }
            }
            // Clear pixels are skipped: every gray encoding writes them as 0, so their colour
            // neither breaks grayness nor raises the depth.
            if (a.gray && alpha != 0) {
                if (N >= 3 && (p[0] != p[1] || p[1] != p[2]))
                    a.gray = false;
                else if (a.gray_depth < 8)
                    a.gray_depth = std::max(a.gray_depth, gray_depth_of(p[0]));
            }
            if (a.few_colours) {
                const uint32_t c = Px<N>::cleaned(p);
                // last caches the previous colour, so a run of equal pixels costs one table
                // lookup; once add() fails, few_colours stays false.
                if (!have_last || c != last) {
                    a.few_colours = table.add(c);
                    last = c;
                    have_last = true;
                }
            }
        }
    }
    return a;
}

// Index bits for a palette of n entries; e.g. 5 colours need 4 bits, 3 need 2.
int palette_depth(size_t n) {
    return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

// The values are PNG's IHDR colour type codes; assemble writes them unchanged.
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
    bool has_alpha_channel() const {
        return type == ColourType::GrayAlpha || type == ColourType::Rgba;
    }
    // Rows are padded to whole bytes; e.g. width 10 at 2-bit gray is (20 + 7) / 8 = 3 bytes.
    size_t row_bytes(uint32_t width) const {
        return (static_cast<size_t>(width) * channels() * depth + 7) / 8;
    }
    // Bytes per whole pixel, rounded up to 1 for sub-byte depths, which is the left-neighbour
    // distance PNG filters use.
    int filter_bpp() const { return std::max(1, channels() * depth / 8); }
};

std::vector<Target> targets_for(const Analysis& a, const ColourTable& table);

// The encodings worth trying, best guess first, within the colour types an
// embedded profile allows.
std::vector<Target> targets_for(const Analysis& a, const ColourTable& table,
                                PngColourTypes allowed) {
    // GrayOnly drops palette and truecolour targets, so a colour image yields no targets and
    // png_optimize_image fails.
    std::vector<Target> out = targets_for(a, table);
    auto is_gray_type = [](const Target& t) {
        return t.type == ColourType::Gray || t.type == ColourType::GrayAlpha;
    };
    if (allowed == PngColourTypes::GrayOnly) {
        std::erase_if(out, [&](const Target& t) { return !is_gray_type(t); });
    } else if (allowed == PngColourTypes::ColourOnly) {
        std::erase_if(out, is_gray_type);
        // Key colour 0,0,0 is only unambiguous when every alpha is 0 or 255 and no opaque pixel is
        // already black.
        const bool keyable = a.binary_alpha && !a.opaque_black_used;
        if (a.opaque) {
            out.push_back({ColourType::Rgb, 8});
        } else {
            if (keyable) out.push_back({ColourType::Rgb, 8, true});
            out.push_back({ColourType::Rgba, 8});
        }
        // Truecolour may now appear twice; the first stays.
        for (size_t i = out.size(); i-- > 1;)
            for (size_t j = 0; j < i; ++j)
                if (out[j].type == out[i].type && out[j].key == out[i].key) {
                    out.erase(out.begin() + static_cast<ptrdiff_t>(i));
                    break;
                }
    }
    return out;
}

// Every encoding the pixels allow, best guess first.
std::vector<Target> targets_for(const Analysis& a, const ColourTable& table) {
    std::vector<Target> out;
    // Same rule as above: a colour key can stand for clear pixels only if alpha is binary and
    // opaque black is unused.
    const bool keyable = a.binary_alpha && !a.opaque_black_used;
    const bool palette = a.few_colours;
    const int pd = palette ? palette_depth(table.colours().size()) : 8;
    const Target pal{ColourType::Palette, pd};
    if (a.gray && (a.opaque || keyable)) {
        const Target gray{ColourType::Gray, a.gray_depth, !a.opaque};
        // Palette goes first when its index depth beats the gray depth; e.g. gray values 0, 50,
        // 100 need 8-bit gray but only a 2-bit palette.
        if (palette && pd < a.gray_depth) {
            out = {pal, gray};
        } else {
            out = {gray};
            if (palette) out.push_back(pal);
        }
        // A keyed gray target covers the clear pixels; gray+alpha stays as a fallback the trials
        // may still prefer.
        if (!a.opaque) out.push_back({ColourType::GrayAlpha, 8});
    } else if (a.gray) {
        if (palette) out.push_back(pal);
        out.push_back({ColourType::GrayAlpha, 8});
    } else {
        if (palette) out.push_back(pal);
        if (a.opaque) {
            out.push_back({ColourType::Rgb, 8});
        } else {
            if (keyable) out.push_back({ColourType::Rgb, 8, true});
            out.push_back({ColourType::Rgba, 8});
        }
    }
    return out;
}

// One source row in the target's sample layout. With `clean`, fully
// transparent pixels are written as transparent black.
template <int N>
void pack_row(const Target& t, bool clean, const uint8_t* in, uint32_t width,
              const ColourTable& table, uint8_t* out) {
    using P = Px<N>;
    switch (t.type) {
        case ColourType::Rgba:
        case ColourType::GrayAlpha:
            // Same channel count means the source already has this layout (two channels to
            // gray+alpha, four to RGBA), so rows are copied whole.
            if (t.channels() == N) {
                std::memcpy(out, in, static_cast<size_t>(width) * N);
                if (clean)
                    for (uint32_t x = 0; x < width; ++x)
                        if (out[N * x + N - 1] == 0) std::memset(out + N * x, 0, N - 1);
                return;
            }
            // Converting across channel counts takes r as the gray value, or repeats a gray sample
            // into r, g and b.
            for (uint32_t x = 0; x < width; ++x, in += N) {
                const uint8_t a = P::a(in);
                const bool zero = clean && a == 0;
                if (t.type == ColourType::GrayAlpha) {
                    out[2 * x] = zero ? 0 : P::r(in);
                    out[2 * x + 1] = a;
                } else {
                    out[4 * x] = zero ? 0 : P::r(in);
                    out[4 * x + 1] = zero ? 0 : P::g(in);
                    out[4 * x + 2] = zero ? 0 : P::b(in);
                    out[4 * x + 3] = a;
                }
            }
            return;
        case ColourType::Rgb:
            if (N == 3) {
                std::memcpy(out, in, static_cast<size_t>(width) * 3);
                return;
            }
            for (uint32_t x = 0; x < width; ++x, in += N) {
                // Keyed clear pixels are written as 0,0,0, the colour assemble's tRNS chunk names.
                const bool zero = t.key && P::a(in) == 0;
                out[3 * x] = zero ? 0 : P::r(in);
                out[3 * x + 1] = zero ? 0 : P::g(in);
                out[3 * x + 2] = zero ? 0 : P::b(in);
            }
            return;
        case ColourType::Gray:
        case ColourType::Palette: {
            const int depth = t.depth;
            // The step between representable gray values: 255 at 1 bit, 85 at 2, 17 at 4, 1 at 8.
            // Analysis guaranteed visible values are multiples, so 170 at depth 2 packs as 170 /
            // 85 = 2.
            const int scale = 255 / ((1 << depth) - 1);
            auto sample = [&](const uint8_t* p) -> int {
                // The index lookup uses the cleaned colour, the same value analyse added to the
                // table.
                if (t.type == ColourType::Palette) return table.index_of(P::cleaned(p));
                return P::a(p) == 0 ? 0 : P::r(p) / scale;
            };
            if (depth == 8) {
                if (N == 1 && t.type == ColourType::Gray) {
                    std::memcpy(out, in, width);
                    return;
                }
                for (uint32_t x = 0; x < width; ++x, in += N)
                    out[x] = static_cast<uint8_t>(sample(in));
                return;
            }
            // Samples are ORed into place, so the row must start zeroed, padding bits included.
            std::memset(out, 0, t.row_bytes(width));
            const uint32_t per_byte = static_cast<uint32_t>(8 / depth);
            for (uint32_t x = 0; x < width; ++x, in += N) {
                // The leftmost pixel takes the high bits; e.g. depth 2, x = 5: four per byte, byte
                // 1, shift 8 - 2·2 = 4.
                const int shift = 8 - depth * (1 + static_cast<int>(x % per_byte));
                out[x / per_byte] |= static_cast<uint8_t>(sample(in) << shift);
            }
            return;
        }
    }
}

struct Candidate {
    Target target;
    FilterStrategy strategy;
    bool clean;  // transparent pixels become transparent black
};

std::vector<Candidate> candidates_for(const std::vector<Target>& targets, const Analysis& a,
                                      int level, bool exhaustive) {
    std::vector<Candidate> out;
    for (const Target& t : targets) {
        // Palette and sub-byte rows start unfiltered, others with MinSum; level 3 adds the other
        // of the two, level 9 adds Up, Paeth and Entropy, and exhaustive (small images) adds all.
        const bool low = t.type == ColourType::Palette || t.depth < 8;
        std::vector<FilterStrategy> strategies = {low ? FilterStrategy::None
                                                      : FilterStrategy::MinSum};
        if (level >= 3 || exhaustive)
            strategies.push_back(low ? FilterStrategy::MinSum : FilterStrategy::None);
        if (level >= 9 || exhaustive)
            for (FilterStrategy s :
                 {FilterStrategy::Up, FilterStrategy::Paeth, FilterStrategy::Entropy})
                strategies.push_back(s);
        // Black under clear pixels usually packs best; the stored colours win
        // when they continue their neighbours.
        std::vector<bool> cleans = {true};
        // Keeping stored colours matters only where alpha is stored and some pixel is clear; e.g.
        // an RGBA target at level 9 then gets 5 strategies × 2 = 10 candidates.
        if (t.has_alpha_channel() && a.has_clear && (level >= 3 || exhaustive))
            cleans.push_back(false);
        for (FilterStrategy s : strategies)
            for (bool c : cleans)
                out.push_back({t, s, c});
    }
    return out;
}

// Owns one libdeflate compressor; c is null when allocation fails, and callers check it before
// use. Copying is deleted so the compressor is freed once.
struct Deflater {
    explicit Deflater(int level) : c(libdeflate_alloc_compressor(level)) {}
    ~Deflater() {
        if (c) libdeflate_free_compressor(c);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    libdeflate_compressor* c;
};

// Palette and key chunk bytes a target adds to the file.
size_t overhead(const Target& t, const ColourTable& table) {
    // Each chunk costs 12 bytes (length, type, CRC); PLTE adds 3 per entry and tRNS 1 per
    // translucent entry, e.g. 10 colours with 2 translucent give 12 + 30 + 12 + 2 = 56.
    if (t.type == ColourType::Palette) {
        size_t translucent = 0;
        for (uint32_t c : table.colours())
            translucent += chan(c, 3) != 255;
        return 12 + 3 * table.colours().size() + (translucent ? 12 + translucent : 0);
    }
    // A key tRNS holds one 16-bit gray sample or three 16-bit RGB samples.
    return t.key ? 12 + (t.type == ColourType::Gray ? 2 : 6) : 0;
}

// Filters and compresses the rows of the given bands; returns the zlib
// stream size (0 on failure) and leaves the stream in `idat`.
class Encoder {
  public:
    // Holds references to the image and table, so it must not outlive either.
    Encoder(const Image& img, const ColourTable& table)
        : img_(img), width_(img.width()), table_(table) {}

    size_t run(const Candidate& c, const std::vector<std::pair<uint32_t, uint32_t>>& bands,
               libdeflate_compressor* deflater, std::string& idat) {
        const Target& t = c.target;
        const size_t rb = t.row_bytes(width_);
        size_t rows = 0;
        for (auto [y0, y1] : bands)
            rows += y1 - y0;
        // Each row carries one extra byte, its filter type.
        const size_t total = (rb + 1) * rows;
        // The filter buffer only grows, so later candidates and bands reuse it.
        if (total > filtered_capacity_) {
            // Uninitialised: every byte is written below.
            filtered_.reset(new uint8_t[total]);
            filtered_capacity_ = total;
        }
        // Packed rows alternate between the two buffers by row parity, keeping the previous packed
        // row available as the filter's row above.
        rows_[0].resize(rb);
        rows_[1].resize(rb);
        RowFilter filter(c.strategy, t.filter_bpp(), rb);
        uint8_t* out = filtered_.get();
        // Rows already in the target layout are filtered in place.
        const bool direct = t.type != ColourType::Palette && t.channels() == img_.channels() &&
                            t.depth == 8 && !t.key && !(c.clean && t.has_alpha_channel());
        for (auto [y0, y1] : bands) {
            // A band after the top packs its row above first, so its first row filters exactly as
            // in a full encode; e.g. a band at 128 packs row 127 into rows_[1].
            if (y0 > 0 && !direct) pack(c, y0 - 1, rows_[(y0 - 1) & 1].data());
            for (uint32_t y = y0; y < y1; ++y, out += rb + 1) {
                if (direct) {
                    filter.apply(img_.row(y), y == 0 ? nullptr : img_.row(y - 1), out);
                    continue;
                }
                uint8_t* cur = rows_[y & 1].data();
                pack(c, y, cur);
                filter.apply(cur, y == 0 ? nullptr : rows_[(y & 1) ^ 1].data(), out);
            }
        }
        const size_t bound = libdeflate_zlib_compress_bound(deflater, total);
        size_t n = 0;
        // The string is sized to the compressed length, which is 0 when libdeflate fails; all
        // bands compress as one stream.
        idat.resize_and_overwrite(bound, [&](char* buf, size_t cap) {
            n = libdeflate_zlib_compress(deflater, filtered_.get(), total, buf, cap);
            return n;
        });
        return n;
    }

  private:
    // Channel counts above 3 all take the four-channel path.
    void pack(const Candidate& c, uint32_t y, uint8_t* out) {
        const uint8_t* in = img_.row(y);
        switch (img_.channels()) {
            case 1:
                return pack_row<1>(c.target, c.clean, in, width_, table_, out);
            case 2:
                return pack_row<2>(c.target, c.clean, in, width_, table_, out);
            case 3:
                return pack_row<3>(c.target, c.clean, in, width_, table_, out);
            default:
                return pack_row<4>(c.target, c.clean, in, width_, table_, out);
        }
    }
    const Image& img_;
    uint32_t width_;
    const ColourTable& table_;
    std::unique_ptr<uint8_t[]> filtered_;
    size_t filtered_capacity_ = 0;
    std::vector<uint8_t> rows_[2];
};

std::string assemble(const Target& t, uint32_t width, uint32_t height, const ColourTable& table,
                     std::string_view kept, std::string_view idat) {
    std::string out;
    out.reserve(idat.size() + kept.size() + 1100);
    out += png::kSignature;
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // IHDR is 13 bytes: width and height big-endian, bit depth, colour type, then compression,
    // filter and interlace methods, all 0.
    ihdr += static_cast<char>(t.depth);
    ihdr += static_cast<char>(t.type);
    ihdr.append(3, '\0');
    png::append_chunk(out, "IHDR", ihdr);
    // Kept chunks go ahead of PLTE and IDAT, where PNG requires iCCP, sRGB, gAMA and cHRM.
    out += kept;
    if (t.type == ColourType::Palette) {
        std::string plte, trns;
        for (uint32_t c : table.colours()) {
            for (int k = 0; k < 3; ++k)
                plte += static_cast<char>(chan(c, k));
            // tRNS alphas are positional, so they match only because translucent entries were
            // sorted to the front of the palette.
            if (chan(c, 3) != 255) trns += static_cast<char>(chan(c, 3));
        }
        png::append_chunk(out, "PLTE", plte);
        if (!trns.empty()) png::append_chunk(out, "tRNS", trns);
    } else if (t.key) {
        // The key is all-zero samples, the value pack_row writes for clear pixels in keyed
        // targets.
        png::append_chunk(out, "tRNS", std::string(t.type == ColourType::Gray ? 2 : 6, '\0'));
    }
    // The pos == 0 test still emits one IDAT when the stream is empty.
    for (size_t pos = 0; pos < idat.size() || pos == 0; pos += kMaxIdat)
        png::append_chunk(out, "IDAT", idat.substr(pos, kMaxIdat));
    png::append_chunk(out, "IEND", {});
    return out;
}

// Images up to this many raw bytes try every candidate in full.
constexpr size_t kSmallImage = size_t{256} << 10;
// Larger ones rank the candidates on bands of 16 rows out of every 128.
constexpr uint32_t kBandRows = 16, kBandStep = 128;

}  // namespace

std::string png_density_chunk(uint32_t dpi) {
    const uint32_t ppm = dpi_to_pixels_per_metre(dpi);
    std::string data;
    // The same pixels-per-metre value for x and y, then unit 1 (metre).
    put_be32(data, ppm);
    put_be32(data, ppm);
    data += '\1';
    std::string out;
    png::append_chunk(out, "pHYs", data);
    return out;
}

std::string png_iccp_chunk(IccProfile icc) {
    if (icc.empty()) return {};
    Deflater deflater(9);
    if (!deflater.c) return {};
    // 11 name bytes, the name's terminator and compression method 0 make the 13-byte prefix before
    // the compressed profile.
    std::string data("ICC profile\0\0", 13);  // name, terminator, method 0
    const size_t start = data.size();
    const size_t bound = libdeflate_zlib_compress_bound(deflater.c, icc.size());
    data.resize(start + bound);
    const size_t n =
        libdeflate_zlib_compress(deflater.c, icc.data(), icc.size(), data.data() + start, bound);
    // A compression failure yields no chunk at all rather than a broken one.
    if (n == 0) return {};
    data.resize(start + n);
    std::string out;
    png::append_chunk(out, "iCCP", data);
    return out;
}

std::string png_colour_chunks(const PngColourChunks& colour, bool has_profile) {
    std::string out;
    // Chunks come out in the order cHRM, gAMA, sRGB, each only when its value is set.
    if (colour.chromaticities) {
        std::string data;
        for (uint32_t v : *colour.chromaticities)
            put_be32(data, v);
        png::append_chunk(out, "cHRM", data);
    }
    if (colour.gamma) {
        std::string data;
        put_be32(data, *colour.gamma);
        png::append_chunk(out, "gAMA", data);
    }
    // A stream holds an embedded profile or the sRGB mark, never both.
    if (colour.srgb_intent && !has_profile)
        png::append_chunk(out, "sRGB", std::string(1, static_cast<char>(*colour.srgb_intent)));
    return out;
}

Result<std::string> png_optimize_image(const Image& img, std::string_view chunks,
                                       const PngOptimizeSettings& settings) {
    // Only 8-bit samples are handled; every reader here indexes one byte per sample.
    if (bytes_per_channel(img.layout()) != 1)
        return std::unexpected(failure("expected 8-bit samples"));
    if (img.empty()) return std::unexpected(failure("image has no pixels"));
    // Allocation failures in the vectors, strings and buffers below become an error result.
    try {
        ColourTable table;
        Analysis a;
        switch (img.channels()) {
            case 1:
                a = analyse<1>(img, table);
                break;
            case 2:
                a = analyse<2>(img, table);
                break;
            case 3:
                a = analyse<3>(img, table);
                break;
            default:
                a = analyse<4>(img, table);
        }
        const uint32_t width = img.width(), height = img.height();
        if (a.few_colours) {
            // Translucent entries first keep tRNS short; then by brightness,
            // which helps the filters a little.
            std::vector<uint32_t> order = table.colours();
            std::sort(order.begin(), order.end(), [](uint32_t x, uint32_t y) {
                const bool tx = chan(x, 3) != 255, ty = chan(y, 3) != 255;
                if (tx != ty) return tx;
                // Brightness weights red 2, green 5, blue 1.
                const int lx = chan(x, 0) * 2 + chan(x, 1) * 5 + chan(x, 2);
                const int ly = chan(y, 0) * 2 + chan(y, 1) * 5 + chan(y, 2);
                return lx != ly ? lx < ly : x < y;
            });
            table.reorder(order);
        }
        // Levels are held to 1..12, the range libdeflate accepts.
        const int level = std::clamp(settings.level, 1, 12);
        Deflater deflater(level);
        if (!deflater.c) return std::unexpected(failure("cannot create the compressor"));

        const std::vector<Target> targets = targets_for(a, table, settings.colour_types);
        if (targets.empty()) return std::unexpected(failure("no colour type fits the profile"));
        // Size is judged by the first target's raw bytes; e.g. 512 × 512 8-bit palette is exactly
        // 256 KiB and counts as small.
        const bool small = targets[0].row_bytes(width) * height <= kSmallImage;
        std::vector<Candidate> candidates = candidates_for(targets, a, level, small);
        Encoder encoder(img, table);
        const std::vector<std::pair<uint32_t, uint32_t>> all_rows = {{0, height}};
        std::string idat;

        // Rank on sampled bands when the image is large and there is a choice;
        // only the best one or two are then compressed in full.
        if (!small && candidates.size() > 1) {
            std::vector<std::pair<uint32_t, uint32_t>> bands;
            // Bands cover rows 0-15, 128-143 and so on, the last clipped to the height.
            for (uint32_t y = 0; y < height; y += kBandStep)
                bands.emplace_back(y, std::min(height, y + kBandRows));
            std::vector<std::pair<size_t, size_t>> ranked;  // estimated size, index
            for (size_t i = 0; i < candidates.size(); ++i) {
                const size_t n = encoder.run(candidates[i], bands, deflater.c, idat);
                if (n == 0) return std::unexpected(failure("compression failed"));
                ranked.emplace_back(n + overhead(candidates[i].target, table), i);
            }
            // Pairs sort by estimated size, then by candidate index, so ties keep the earlier
            // candidate.
            std::sort(ranked.begin(), ranked.end());
            // Level 9 and above keep two finalists, lower levels one.
            const size_t keep = std::min<size_t>(level >= 9 ? 2 : 1, ranked.size());
            std::vector<Candidate> best;
            for (size_t i = 0; i < keep; ++i)
                best.push_back(candidates[ranked[i].second]);
            candidates = std::move(best);
        }

        std::string best_idat;
        std::optional<Target> best;
        size_t best_size = 0;
        for (const Candidate& c : candidates) {
            const size_t n = encoder.run(c, all_rows, deflater.c, idat);
            if (n == 0) return std::unexpected(failure("compression failed"));
            const size_t total = n + overhead(c.target, table);
            // The first candidate is always taken; later ones must be strictly smaller. The swap
            // keeps the winner and hands its old buffer back for reuse.
            if (!best || total < best_size) {
                best_idat.swap(idat);
                best = c.target;
                best_size = total;
            }
        }
        return assemble(*best, width, height, table, chunks, best_idat);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failure("out of memory"));
    }
}

Result<std::string> png_optimize(std::string_view png, const PngOptimizeSettings& settings) {
    // Decoding to RGBA8 with tRNS applied gives png_optimize_image one layout to analyse, whatever
    // the source colour type.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    if (!ctx) return std::unexpected(failure(spng_strerror(SPNG_EMEM)));
    if (int err = spng_set_png_buffer(ctx.get(), png.data(), png.size()))
        return std::unexpected(failure(spng_strerror(err)));
    spng_ihdr ihdr{};
    if (int err = spng_get_ihdr(ctx.get(), &ihdr))
        return std::unexpected(failure(spng_strerror(err)));
    if (ihdr.bit_depth > 8) return std::unexpected(failure("16-bit streams are not supported"));
    auto img = Image::allocate(ihdr.width, ihdr.height, PixelLayout::Rgba8);
    if (!img) return std::unexpected(failure(spng_strerror(SPNG_EMEM)));
    if (int err = spng_decode_image(ctx.get(), img->data(), img->size_bytes(), SPNG_FMT_RGBA8,
                                    SPNG_DECODE_TRNS))
        return std::unexpected(failure(spng_strerror(err)));
    const std::string chunks = kept_chunks(png);
    PngOptimizeSettings s = settings;
    // With a profile, the result stays within the source's gray or colour kind of type.
    if (chunks.find("iCCP") != std::string::npos)
        s.colour_types = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                                 ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA
                             ? PngColourTypes::GrayOnly
                             : PngColourTypes::ColourOnly;
    auto out = png_optimize_image(*img, chunks, s);
    // Never worse than what came in.
    if (out && out->size() >= png.size()) return std::string(png);
    return out;
}

}  // namespace zintavel::codecs
