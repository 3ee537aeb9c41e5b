/*
 * Reduces an 8-bit RGBA image to a palette of at most 256 colours and one index byte per pixel.
 * quantize first checks for any pixel with alpha below 128, which reserves one palette slot for
 * transparency, then tries exact, which succeeds when the opaque pixels use few enough distinct
 * colours. Otherwise the opaque pixels are binned into a histogram with 32 levels per channel.
 * median_cut splits the occupied cells into boxes whose weighted means seed the palette, and
 * kmeans refines those centres over four passes. Each pixel is then mapped to its nearest entry
 * through a cache with 64 levels per channel, and any allocation failure becomes nullopt.
 */
#include "image/codecs/gif_quantize.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace zintavel::codecs {

namespace {

// Histogram bits per channel: 5 gives 32 levels and 32768 cells.
constexpr int kHistBits = 5;
// Cache bits per channel: 6 gives 64 levels and 262144 slots.
constexpr int kCacheBits = 6;

// Clear pixels take the transparent index and never enter the colour statistics.
bool is_clear(const uint8_t* p) {
    return p[3] < 128;
}

// One occupied histogram cell: the mean colour of its pixels and their count.
struct Cell {
    float c[3];
    uint32_t n;
};

struct Box {
    size_t begin, end;  // range in the cell array
    double sse;         // weighted squared error around the mean
    int axis;           // channel with the largest spread
};

// Sums count-weighted values and squares over cells [begin, end), and each channel's weighted
// spread is s2 - s*s/n. The total of the three is the box error, and the largest channel picks the
// split axis. A one-cell box gets error 0, so it is never split.
Box make_box(const std::vector<Cell>& cells, size_t begin, size_t end) {
    double n = 0, s[3] = {}, s2[3] = {};
    for (size_t i = begin; i < end; ++i) {
        const Cell& c = cells[i];
        n += c.n;
        for (int k = 0; k < 3; ++k) {
            s[k] += static_cast<double>(c.c[k]) * c.n;
            s2[k] += static_cast<double>(c.c[k]) * c.c[k] * c.n;
        }
    }
    Box b{begin, end, 0, 0};
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        const double var = n > 0 ? s2[k] - s[k] * s[k] / n : 0;
        b.sse += var;
        if (var > best) {
            best = var;
            b.axis = k;
        }
    }
    if (end - begin < 2) b.sse = 0;
    return b;
}

// Median cut over the cells: split the box with the largest error at the
// weighted median of its widest channel.
std::vector<std::array<float, 3>> median_cut(std::vector<Cell>& cells, size_t max_colours) {
    std::vector<Box> boxes = {make_box(cells, 0, cells.size())};
    // Each round splits one box, so at most max_colours boxes result; the loop stops early once no
    // box has positive error.
    while (boxes.size() < max_colours) {
        auto it = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.sse < b.sse; });
        if (it->sse <= 0) break;
        const Box box = *it;
        const int axis = box.axis;
        // Sorting only this box's slice keeps every box a contiguous cell range, since boxes never
        // overlap.
        std::sort(cells.begin() + static_cast<ptrdiff_t>(box.begin),
                  cells.begin() + static_cast<ptrdiff_t>(box.end),
                  [axis](const Cell& a, const Cell& b) { return a.c[axis] < b.c[axis]; });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += cells[i].n;
        uint64_t acc = 0;
        // mid ends just past the first prefix holding at least half the pixels and is capped at
        // end - 1, so both halves stay non-empty. With counts 5, 1, 1 the loop breaks at once and
        // mid = begin + 1; with counts 1, 1, 5 it never breaks and mid = end - 1.
        size_t mid = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            acc += cells[i].n;
            mid = i + 1;
            if (2 * acc >= total) break;
        }
        *it = make_box(cells, box.begin, mid);
        // The lower half reuses the chosen box's slot and the upper half is appended.
        boxes.push_back(make_box(cells, mid, box.end));
    }
    // Each centre is the pixel-weighted mean of its box's cells, not the box's midpoint.
    std::vector<std::array<float, 3>> centres;
    for (const Box& b : boxes) {
        double n = 0, s[3] = {};
        for (size_t i = b.begin; i < b.end; ++i) {
            n += cells[i].n;
            for (int k = 0; k < 3; ++k)
                s[k] += static_cast<double>(cells[i].c[k]) * cells[i].n;
        }
        centres.push_back({static_cast<float>(s[0] / n), static_cast<float>(s[1] / n),
                           static_cast<float>(s[2] / n)});
    }
    return centres;
}

// Palette in structure-of-arrays form for a vectorisable nearest search.
struct Palette {
    int size = 0;
    // 256 slots match the GIF palette maximum, and size counts the filled ones.
    alignas(32) int32_t r[256], g[256], b[256];

    // The squared distance is at most 3 × 255² = 195075, which fits in int32, and ties keep the
    // lower index.
    int nearest(int cr, int cg, int cb) const {
        int best = 0;
        int32_t best_d = INT32_MAX;
        for (int i = 0; i < size; ++i) {
            const int32_t dr = r[i] - cr, dg = g[i] - cg, db = b[i] - cb;
            const int32_t d = dr * dr + dg * dg + db * db;
            if (d < best_d) {
                best_d = d;
                best = i;
            }
        }
        return best;
    }
};

// Each pass assigns every cell to its nearest centre and moves each centre to the pixel-weighted
// mean of its cells. A centre that wins no cell keeps its position, so the palette size never
// changes.
void kmeans(const std::vector<Cell>& cells, std::vector<std::array<float, 3>>& centres,
            int passes) {
    const size_t k = centres.size();
    // Structure of arrays so the nearest-centre search vectorises.
    std::vector<float> cr(k), cg(k), cb(k);
    std::vector<double> sum(k * 3), count(k);
    for (int pass = 0; pass < passes; ++pass) {
        // Refreshes the flat arrays each pass, since the previous pass moved the centres.
        for (size_t i = 0; i < k; ++i)
            cr[i] = centres[i][0], cg[i] = centres[i][1], cb[i] = centres[i][2];
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(count.begin(), count.end(), 0.0);
        for (const Cell& c : cells) {
            size_t best = 0;
            float best_d = 1e30f;
            for (size_t i = 0; i < k; ++i) {
                const float dr = cr[i] - c.c[0], dg = cg[i] - c.c[1], db = cb[i] - c.c[2];
                const float d = dr * dr + dg * dg + db * db;
                if (d < best_d) {
                    best_d = d;
                    best = i;
                }
            }
            for (int ch = 0; ch < 3; ++ch)
                sum[best * 3 + ch] += static_cast<double>(c.c[ch]) * c.n;
            count[best] += c.n;
        }
        for (size_t i = 0; i < k; ++i)
            if (count[i] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    centres[i][ch] = static_cast<float>(sum[i * 3 + ch] / count[i]);
    }
}

// Packs R, G and B into 24 bits, so two keys are equal exactly when the colours match; alpha is
// ignored.
uint32_t rgb_key(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Exact palette when the opaque pixels hold at most `limit` colours.
bool exact(const Image& img, size_t limit, Quantized& out) {
    std::unordered_map<uint32_t, uint8_t> index;
    index.reserve(limit * 2);
    const size_t count = static_cast<size_t>(img.width()) * img.height();
    const uint8_t* px = img.data();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = px + 4 * i;
        if (is_clear(p)) continue;
        const uint32_t key = rgb_key(p);
        // A repeat of the previous opaque pixel's colour skips the hash lookup.
        if (i > 0 && !is_clear(p - 4) && rgb_key(p - 4) == key) continue;
        if (index.contains(key)) continue;
        // A new colour with the map already full means more than limit colours. out.palette is
        // left partly filled for the caller to clear.
        if (index.size() == limit) return false;
        index.emplace(key, static_cast<uint8_t>(out.palette.size()));
        out.palette.push_back({p[0], p[1], p[2]});
    }
    // The transparent entry goes after the colours, so its index equals the colour count.
    if (out.transparent >= 0) {
        out.transparent = static_cast<int>(out.palette.size());
        out.palette.push_back({0, 0, 0});
    }
    out.indices.resize(count);
    uint32_t last_key = 0;
    uint8_t last_index = 0;
    bool have_last = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = px + 4 * i;
        if (is_clear(p)) {
            out.indices[i] = static_cast<uint8_t>(out.transparent);
            continue;
        }
        const uint32_t key = rgb_key(p);
        if (!have_last || key != last_key) {  // runs of one colour are common here
            last_key = key;
            // Every opaque key was inserted in the first pass, so this lookup always finds it.
            last_index = index[key];
            have_last = true;
        }
        out.indices[i] = last_index;
    }
    return true;
}

}  // namespace

std::optional<Quantized> quantize(const Image& img) {
    try {
        Quantized out;
        const size_t count = static_cast<size_t>(img.width()) * img.height();
        const uint8_t* px = img.data();
        for (size_t i = 0; i < count; ++i)
            if (is_clear(px + 4 * i)) {
                // Only a marker at this point: exact or the code below moves it to the real slot.
                out.transparent = 0;  // placed after the colours below
                break;
            }
        // One slot is held back for transparency, so colours plus that entry never exceed 256.
        const size_t limit = out.transparent >= 0 ? 255 : 256;
        if (exact(img, limit, out)) return out;
        // exact may have pushed colours before failing.
        out.palette.clear();

        // Histogram of the opaque pixels on a coarse grid, each cell keeping
        // the exact mean of its pixels.
        constexpr int kCells = 1 << (3 * kHistBits);
        struct Acc {
            uint64_t s[3];
            uint32_t n;
        };
        std::vector<Acc> hist(kCells, Acc{{0, 0, 0}, 0});
        constexpr int shift = 8 - kHistBits;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = px + 4 * i;
            if (is_clear(p)) continue;
            // The top 5 bits of each channel form the cell index. For example, (200, 100, 50)
            // gives 25, 12 and 6, and the cell is (25 << 10) | (12 << 5) | 6 = 25990.
            Acc& a = hist[((p[0] >> shift) << (2 * kHistBits)) | ((p[1] >> shift) << kHistBits) |
                          (p[2] >> shift)];
            a.s[0] += p[0];
            a.s[1] += p[1];
            a.s[2] += p[2];
            ++a.n;
        }
        // Only occupied cells are kept, each with the mean of its pixels rather than its grid
        // centre.
        std::vector<Cell> cells;
        for (const Acc& a : hist)
            if (a.n)
                cells.push_back(
                    {{static_cast<float>(a.s[0]) / a.n, static_cast<float>(a.s[1]) / a.n,
                      static_cast<float>(a.s[2]) / a.n},
                     a.n});
        auto centres = median_cut(cells, limit);
        kmeans(cells, centres, 4);

        auto pal = std::make_unique<Palette>();
        for (const auto& c : centres) {
            std::array<uint8_t, 3> e;
            for (int k = 0; k < 3; ++k)
                e[k] = static_cast<uint8_t>(std::clamp(c[k] + 0.5f, 0.0f, 255.0f));
            pal->r[pal->size] = e[0];
            pal->g[pal->size] = e[1];
            pal->b[pal->size] = e[2];
            ++pal->size;
            out.palette.push_back(e);
        }
        if (out.transparent >= 0) {
            out.transparent = static_cast<int>(out.palette.size());
            out.palette.push_back({0, 0, 0});
        }

        // Nearest entry per pixel, remembered per fine grid cell.
        constexpr int cshift = 8 - kCacheBits;
        constexpr int half = 1 << (cshift - 1);
        // One slot per 4×4×4 colour block, where -1 marks a block not yet searched.
        std::vector<int16_t> cache(size_t{1} << (3 * kCacheBits), -1);
        out.indices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = px + 4 * i;
            if (is_clear(p)) {
                out.indices[i] = static_cast<uint8_t>(out.transparent);
                continue;
            }
            const size_t key = (static_cast<size_t>(p[0] >> cshift) << (2 * kCacheBits)) |
                               (static_cast<size_t>(p[1] >> cshift) << kCacheBits) |
                               static_cast<size_t>(p[2] >> cshift);
            int16_t& slot = cache[key];
            // The search uses the block's centre rather than the pixel itself: masking the low two
            // bits and adding half maps 201 to 202. Every pixel in a block therefore gets the same
            // index, which may differ from its own nearest entry.
            if (slot < 0)
                slot = static_cast<int16_t>(pal->nearest((p[0] & ~((1 << cshift) - 1)) + half,
                                                         (p[1] & ~((1 << cshift) - 1)) + half,
                                                         (p[2] & ~((1 << cshift) - 1)) + half));
            out.indices[i] = static_cast<uint8_t>(slot);
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace zintavel::codecs
