// PNG row filters and the per-row choice between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zintavel::codecs {

enum class FilterStrategy : uint8_t {
    None,
    Sub,
    Up,
    Average,
    Paeth,
    MinSum,   // per row, the filter with the smallest sum of absolute values
    Entropy,  // per row, the filter whose bytes have the lowest entropy
};

class RowFilter {
  public:
    RowFilter(FilterStrategy strategy, int bpp, size_t row_bytes);
    // Writes the filter type byte and the filtered row to `out` (row_bytes + 1
    // bytes). `prev` is the previous unfiltered row, null for the first.
    void apply(const uint8_t* cur, const uint8_t* prev, uint8_t* out);

  private:
    FilterStrategy strategy_;
    int bpp_;
    size_t n_;
    std::vector<uint8_t> zero_;
    std::vector<uint8_t> scratch_[5];
};

}  // namespace zintavel::codecs
