#include "engine/batch_schedule.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "image/memory_budget.hpp"

namespace zintavel {

uint64_t predicted_cost(std::optional<uint64_t> work, std::optional<uint64_t> file_size) {
    if (!file_size) return UINT64_MAX;
    return work ? *work : *file_size;
}

namespace {

// The sides as shown: traded when the orientation turns the picture a
// quarter.
Dimensions sides_shown(Dimensions d, bool swaps_sides) {
    return swaps_sides ? Dimensions{d.height, d.width} : d;
}

}  // namespace

std::vector<size_t> largest_first(std::span<const uint64_t> costs) {
    std::vector<size_t> order(costs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return costs[a] > costs[b]; });
    return order;
}

ImageLoader::MinSize shrink_limit(const ProcessingJob& job, bool swaps_sides) {
    if (!job.resize || job.resize_algorithm == ResizeAlgorithm::Nearest) return {};
    return [resize = *job.resize, swaps_sides](Dimensions full) {
        const Dimensions upright = sides_shown(full, swaps_sides);
        const Dimensions target = resize.target_for(upright.width, upright.height);
        if (target.width >= upright.width || target.height >= upright.height) return full;
        const auto twice = [](uint32_t t, uint32_t side) {
            return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{t} * 2, side));
        };
        const Dimensions min{twice(target.width, upright.width),
                             twice(target.height, upright.height)};
        return sides_shown(min, swaps_sides);
    };
}

namespace {

struct Sizes {
    Dimensions decoded;  // as the decoder delivers it
    Dimensions output;   // as the encoder gets it
};

Sizes stage_sizes(const ProcessingJob& job, std::optional<ImageFormat> source_format,
                  Dimensions full, bool swaps_sides) {
    // Only JPEG scales while decoding, by 1/2, 1/4 or 1/8 while it keeps the
    // size the resize asks for.
    Dimensions decoded = full;
    if (const auto limit = shrink_limit(job, swaps_sides);
        limit && source_format && *source_format == ImageFormat::Jpeg) {
        const Dimensions min = limit(full);
        for (uint32_t d : {8u, 4u, 2u}) {
            const Dimensions scaled{(full.width + d - 1) / d, (full.height + d - 1) / d};
            if (scaled.width >= min.width && scaled.height >= min.height) {
                decoded = scaled;
                break;
            }
        }
    }
    const Dimensions shown = sides_shown(full, swaps_sides);
    const Dimensions output =
        job.resize ? job.resize->target_for(shown.width, shown.height) : shown;
    return {decoded, output};
}

uint64_t pixels(Dimensions d) {
    return uint64_t{d.width} * d.height;
}

// Encoding time per output pixel, in decoded pixels' time: a part every
// pixel costs, and a part that grows with the picture's detail, read as the
// source JPEG's bytes per pixel. Fitted on 55 photographs and artworks
// resized to 1200 wide: the detail of the picture, not its size, makes an
// AV1 or WebP encode of one output size vary up to sixfold.
struct EncodeCost {
    double per_pixel = 1;
    double per_byte_per_pixel = 0;
};

EncodeCost encode_cost(ImageFormat format) {
    switch (format) {
        case ImageFormat::Avif:
            return {35, 54};
        case ImageFormat::WebP:
            return {11, 12.5};
        case ImageFormat::Png:
            return {3, 0};
        case ImageFormat::Jpeg:
        case ImageFormat::Gif:
        case ImageFormat::Tiff:
        case ImageFormat::Bmp:
            break;
    }
    return {};
}

// A photograph's bytes per pixel as a camera's JPEG stores it, for sources
// whose bytes say nothing of their detail (lossless or uncompressed files).
constexpr double kTypicalJpegBytesPerPixel = 0.15;

}  // namespace

uint64_t predicted_work(const ProcessingJob& job, std::optional<ImageFormat> source_format,
                        Dimensions full, uint64_t file_size, ImageFormat format) {
    const Sizes sizes = stage_sizes(job, source_format, full, false);
    const bool jpeg = source_format && *source_format == ImageFormat::Jpeg;
    // Entropy decoding reads the whole file whatever the scale, at about a
    // decoded pixel's time per byte (measured on photographs): a JPEG saved
    // at the top quality can take longer than one of three times the pixels.
    const uint64_t entropy = jpeg ? file_size : 0;
    const double detail = jpeg && pixels(full) > 0
                              ? static_cast<double>(file_size) / static_cast<double>(pixels(full))
                              : kTypicalJpegBytesPerPixel;
    const EncodeCost cost = encode_cost(format);
    const double encode = static_cast<double>(pixels(sizes.output)) *
                          (cost.per_pixel + cost.per_byte_per_pixel * std::min(detail, 8.0));
    // Only an order is wanted: absurd sizes may saturate.
    return pixels(sizes.decoded) + static_cast<uint64_t>(std::min(encode, 1e18)) + entropy;
}

uint64_t image_peak_estimate(const ProcessingJob& job, std::optional<ImageFormat> source_format,
                             Dimensions full, bool swaps_sides, ImageFormat format) {
    const Sizes sizes = stage_sizes(job, source_format, full, swaps_sides);
    // Every step makes a new picture from the previous one (turning,
    // flipping, adjusting), so two live together at each step; decoders
    // write three or four bytes a pixel, counted as four.
    const uint64_t one = memory::decode_need(sizes.decoded, PixelLayout::Rgba8);
    const uint64_t out = memory::decode_need(sizes.output, PixelLayout::Rgba8);
    return std::max(
        {2 * one, 2 * out,
         memory::estimated_peak_bytes(sizes.decoded, PixelLayout::Rgba8, sizes.output, format)});
}

uint32_t encoder_threads(const PoolLoad& load) {
    // An encoder's thread count is fixed when it starts, and the time a
    // picture takes to encode varies several-fold at one size (the header
    // cannot tell), so a slow image may start mid-batch and end it alone.
    // Encoders starting in the last four rounds therefore get threads of
    // their own, the more the fewer images wait to start, so whatever still
    // runs at the end can spread its rows over every core (the system shares
    // them out meanwhile). A thread costs an encoder a few hundred KiB.
    const size_t workers = std::max<size_t>(load.workers, 1);
    const size_t left = load.unstarted + 1;
    size_t threads = left >= 4 * workers ? 1 : (4 * workers + left - 1) / left;
    // Images waiting for memory hold their workers without using a core:
    // the images that do run share those cores out.
    if (load.waiting > 0) {
        const size_t busy = load.running > load.waiting ? load.running - load.waiting : 1;
        threads = std::max(threads, (workers + busy - 1) / busy);
    }
    threads = std::min(threads, workers);
    return static_cast<uint32_t>(std::min<size_t>(threads, std::numeric_limits<uint32_t>::max()));
}

}  // namespace zintavel
