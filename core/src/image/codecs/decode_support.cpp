/*
 * Shared checks and finishing steps for the decoders. check_ceiling turns dimensions and a layout
 * into a byte size and compares it with the caller's ceiling. allocate_output runs the same check
 * again before it allocates, so a decoder may call either one or both. The last two helpers are
 * called on a finished image: one adds a warning when the file holds more than one frame or page,
 * the other attaches an ICC profile whose colour space matches the image.
 */
#include <cstring>
#include <string_view>

#include "image/codecs/decoders.hpp"

namespace zintavel::codecs {

std::string check_ceiling(uint64_t width, uint64_t height, PixelLayout layout,
                          size_t max_pixel_bytes) {
    const auto too_large = [&] {
        return "Image of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels exceeds the memory limit of " + std::to_string(max_pixel_bytes >> 20) +
               " MiB";
    };
    // Zero sides are rejected on their own, so the reason names the bad dimensions rather than the
    // memory limit.
    if (width == 0 || height == 0)
        return "Invalid image dimensions " + std::to_string(width) + "x" + std::to_string(height);
    // Sides above 32 bits are refused before the narrowing casts below; an empty result from
    // byte_size is also reported as too large.
    if (width > UINT32_MAX || height > UINT32_MAX) return too_large();
    auto size =
        Image::byte_size(static_cast<uint32_t>(width), static_cast<uint32_t>(height), layout);
    if (!size || *size > max_pixel_bytes) return too_large();
    return {};
}

Decoded allocate_output(uint64_t width, uint64_t height, PixelLayout layout, size_t max_pixel_bytes,
                        bool zeroed) {
    if (auto err = check_ceiling(width, height, layout, max_pixel_bytes); !err.empty())
        return std::unexpected(std::move(err));
    // The casts cannot truncate, because check_ceiling has just refused sides above UINT32_MAX.
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    auto img = zeroed ? Image::allocate_zeroed(w, h, layout) : Image::allocate(w, h, layout);
    if (!img)
        return std::unexpected("Out of memory for an image of " + std::to_string(width) + "x" +
                               std::to_string(height) + " pixels");
    return std::move(*img);
}

void note_first_only(Image& image, uint64_t count, std::string_view unit) {
    // Only a count above 1 adds a warning: count 3 with unit "frame" gives "only the first of its
    // 3 frames is written".
    if (count > 1)
        image.add_decode_warning("only the first of its " + std::to_string(count) + " " +
                                 std::string(unit) + "s is written");
}

void attach_icc_profile(Image& image, Bytes profile) {
    // The profile header is 128 bytes; its data colour space sits at offset 16.
    if (profile.size() < 128) return;
    // A profile shorter than the 128-byte header was refused above, so these 4 bytes lie inside
    // it; the test compares all four, including the space in "RGB ".
    const std::string_view space(reinterpret_cast<const char*>(profile.data()) + 16, 4);
    const bool fits = is_gray(image.layout()) ? space == "GRAY" : space == "RGB ";
    if (fits) image.set_icc_profile(profile);
}

}  // namespace zintavel::codecs
