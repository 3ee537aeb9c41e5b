/*
 * Filters PNG rows before compression: each of the five row filters writes the current row minus a
 * predictor taken from its left neighbour (bpp bytes back), the byte above, or both.
 * RowFilter::apply writes the filter type byte and then either one fixed filter or, for MinSum and
 * Entropy, the trial of all five that scores lowest. The constructor sizes the scratch rows only
 * for those two strategies, and zero_ stands in for the row above on the first row. Callers pass
 * the unfiltered previous row, as the predictors need it.
 */
#include "image/codecs/png_filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zintavel::codecs {

namespace {

void filter_sub(const uint8_t* __restrict cur, size_t n, int bpp, uint8_t* __restrict out) {
    const size_t b = static_cast<size_t>(bpp);
    // The first bpp bytes have no left neighbour, which counts as zero, so they pass through
    // unchanged; e.g. with bpp 3 and a row 10,20,30,15, byte 3 becomes 15 - 10 = 5.
    for (size_t i = 0; i < b && i < n; ++i)
        out[i] = cur[i];
    for (size_t i = b; i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - cur[i - b]);
}

void filter_up(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n,
               uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
}

void filter_avg(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, int bpp,
                uint8_t* __restrict out) {
    const size_t b = static_cast<size_t>(bpp);
    // With no left neighbour the average is just prev/2; the sum below is done in int, so up to
    // 510 before the shift.
    for (size_t i = 0; i < b && i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
    for (size_t i = b; i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - ((cur[i - b] + prev[i]) >> 1));
}

void filter_paeth(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, int bpp,
                  uint8_t* __restrict out) {
    const size_t b = static_cast<size_t>(bpp);
    // With a and c both zero, Paeth always predicts the byte above, so the leading bytes reduce to
    // Up.
    for (size_t i = 0; i < b && i < n; ++i)
        out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
    for (size_t i = b; i < n; ++i) {
        const int a = cur[i - b], up = prev[i], c = prev[i - b];
        const int pa = std::abs(up - c), pb = std::abs(a - c), pc = std::abs(a + up - 2 * c);
        // Ties go to a, then up, then c; e.g. a 10, up 20, c 15 gives pa 5, pb 5, pc 0, so c is
        // chosen.
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
        out[i] = static_cast<uint8_t>(cur[i] - pred);
    }
}

uint64_t abs_sum(const uint8_t* p, size_t n) {
    uint64_t total = 0;
    // 32-bit sums vectorise better; a block of 2^24 bytes cannot overflow one.
    for (size_t start = 0; start < n; start += size_t{1} << 24) {
        const size_t end = std::min(n, start + (size_t{1} << 24));
        uint32_t s = 0;
        for (size_t i = start; i < end; ++i) {
            // Bytes read as signed residues, so 255 costs 1 (it is -1) and 128 costs the most.
            const int8_t v = static_cast<int8_t>(p[i]);
            s += static_cast<uint32_t>(v < 0 ? -v : v);
        }
        total += s;
    }
    return total;
}

double entropy_cost(const uint8_t* p, size_t n) {
    uint32_t hist[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++hist[p[i]];
    double bits = 0;
    for (uint32_t h : hist)
        if (h) bits -= h * std::log2(static_cast<double>(h) / static_cast<double>(n));
    return bits;
}

}  // namespace

RowFilter::RowFilter(FilterStrategy strategy, int bpp, size_t row_bytes)
    : strategy_(strategy), bpp_(bpp), n_(row_bytes), zero_(row_bytes, 0) {
    // Fixed strategies write straight into the caller's buffer and never touch scratch_.
    if (strategy == FilterStrategy::MinSum || strategy == FilterStrategy::Entropy)
        for (auto& s : scratch_)
            s.resize(row_bytes);
}

void RowFilter::apply(const uint8_t* cur, const uint8_t* prev, uint8_t* out) {
    // A zero row above makes Up equal None on the first row and reduces Average and Paeth to their
    // first-row forms.
    if (!prev) prev = zero_.data();
    uint8_t* body = out + 1;
    auto run = [&](int type, uint8_t* dst) {
        switch (type) {
            case 0:
                std::memcpy(dst, cur, n_);
                break;
            case 1:
                filter_sub(cur, n_, bpp_, dst);
                break;
            case 2:
                filter_up(cur, prev, n_, dst);
                break;
            case 3:
                filter_avg(cur, prev, n_, bpp_, dst);
                break;
            default:
                filter_paeth(cur, prev, n_, bpp_, dst);
        }
    };
    switch (strategy_) {
        case FilterStrategy::None:
        case FilterStrategy::Sub:
        case FilterStrategy::Up:
        case FilterStrategy::Average:
        case FilterStrategy::Paeth: {
            // FilterStrategy's first five values equal the PNG filter type numbers 0 to 4, so the
            // cast is the type byte.
            const int type = static_cast<int>(strategy_);
            out[0] = static_cast<uint8_t>(type);
            run(type, body);
            return;
        }
        case FilterStrategy::MinSum:
        case FilterStrategy::Entropy: {
            int best = 0;
            double best_cost = 0;
            // Type 0 seeds the best cost and the comparison is strict, so on a tie the lower
            // filter number wins.
            for (int type = 0; type < 5; ++type) {
                run(type, scratch_[type].data());
                const double cost = strategy_ == FilterStrategy::MinSum
                                        ? static_cast<double>(abs_sum(scratch_[type].data(), n_))
                                        : entropy_cost(scratch_[type].data(), n_);
                if (type == 0 || cost < best_cost) {
                    best = type;
                    best_cost = cost;
                }
            }
            out[0] = static_cast<uint8_t>(best);
            std::memcpy(body, scratch_[best].data(), n_);
            return;
        }
    }
}

}  // namespace zintavel::codecs
