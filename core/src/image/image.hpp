// The decoded image: width, height and one pixel layout, rows contiguous
// (stride = width * bytes per pixel). The loader produces it, every operation
// takes one and returns a new one, the encoder consumes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zintavel {

// PNG's own colour chunks as a PNG source had them, so a PNG written from it
// says what the source said: sRGB (rendering intent), gAMA (gamma times
// 100000) and cHRM (white point, red, green, blue as x, y pairs times 100000).
struct PngColourChunks {
    std::optional<uint8_t> srgb_intent;
    std::optional<uint32_t> gamma;
    std::optional<std::array<uint32_t, 8>> chromaticities;

    bool empty() const { return !srgb_intent && !gamma && !chromaticities; }
    friend bool operator==(const PngColourChunks&, const PngColourChunks&) = default;
};

enum class PixelLayout : uint8_t {
    Gray8,
    GrayAlpha8,
    Rgb8,
    Rgba8,
    Gray16,
    GrayAlpha16,
    Rgb16,
    Rgba16,
    RgbF32,
    RgbaF32,
};

constexpr int channel_count(PixelLayout l) {
    switch (l) {
        case PixelLayout::Gray8:
        case PixelLayout::Gray16:
            return 1;
        case PixelLayout::GrayAlpha8:
        case PixelLayout::GrayAlpha16:
            return 2;
        case PixelLayout::Rgb8:
        case PixelLayout::Rgb16:
        case PixelLayout::RgbF32:
            return 3;
        case PixelLayout::Rgba8:
        case PixelLayout::Rgba16:
        case PixelLayout::RgbaF32:
            return 4;
    }
    return 0;
}

constexpr int bytes_per_channel(PixelLayout l) {
    switch (l) {
        case PixelLayout::Gray8:
        case PixelLayout::GrayAlpha8:
        case PixelLayout::Rgb8:
        case PixelLayout::Rgba8:
            return 1;
        case PixelLayout::Gray16:
        case PixelLayout::GrayAlpha16:
        case PixelLayout::Rgb16:
        case PixelLayout::Rgba16:
            return 2;
        case PixelLayout::RgbF32:
        case PixelLayout::RgbaF32:
            return 4;
    }
    return 0;
}

constexpr bool has_alpha(PixelLayout l) {
    return channel_count(l) == 2 || channel_count(l) == 4;
}
constexpr bool is_gray(PixelLayout l) {
    return channel_count(l) <= 2;
}
constexpr int bytes_per_pixel(PixelLayout l) {
    return channel_count(l) * bytes_per_channel(l);
}

namespace detail {
// Hands a pixel buffer back to the pool of recycled buffers (image.cpp).
struct PixelBufferRelease {
    size_t capacity = 0;
    void operator()(uint8_t* p) const noexcept;
};
}  // namespace detail

class Image {
  public:
    Image() = default;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Uninitialised pixels; nullopt when the size overflows or memory runs out.
    static std::optional<Image> allocate(uint32_t width, uint32_t height, PixelLayout layout);
    // Same, with every byte set to zero.
    static std::optional<Image> allocate_zeroed(uint32_t width, uint32_t height,
                                                PixelLayout layout);
    // Gives the large buffers kept for reuse back to the system; returns
    // how many bytes that was. For long-lived programs between batches.
    static size_t release_kept_buffers();
    // Byte size of an image, or nullopt when it does not fit in size_t.
    static std::optional<size_t> byte_size(uint32_t width, uint32_t height, PixelLayout layout);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    PixelLayout layout() const { return layout_; }
    int channels() const { return channel_count(layout_); }
    size_t stride() const { return static_cast<size_t>(width_) * bytes_per_pixel(layout_); }
    size_t size_bytes() const { return stride() * height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    uint8_t* row(uint32_t y) { return data_.get() + y * stride(); }
    const uint8_t* row(uint32_t y) const { return data_.get() + y * stride(); }
    template <typename T>
    T* row_as(uint32_t y) {
        return reinterpret_cast<T*>(row(y));
    }
    template <typename T>
    const T* row_as(uint32_t y) const {
        return reinterpret_cast<const T*>(row(y));
    }

    std::optional<Image> clone() const;

    // 8-bit RGB: alpha dropped without compositing, deeper samples scaled to
    // 8 bits, gray copied into the three channels.
    std::optional<Image> to_rgb8() const;
    // 8-bit RGBA: as to_rgb8, alpha kept or set to 255.
    std::optional<Image> to_rgba8() const;
    // Any layout to the given one (scaling samples and adding/removing
    // channels as above; colour to gray uses Rec. 709 luma).
    std::optional<Image> convert(PixelLayout target) const;

    // Quarter turns clockwise and mirrors, in the image's own layout.
    std::optional<Image> rotate90() const;
    std::optional<Image> rotate180() const;
    std::optional<Image> rotate270() const;
    std::optional<Image> flip_horizontal() const;
    std::optional<Image> flip_vertical() const;

    // The embedded colour (ICC) profile, empty when there is none. It is
    // shared, not copied, by clone, the quarter turns and mirrors, and by
    // convert unless the target switches between gray and colour (a gray
    // profile does not describe RGB samples, nor the other way round).
    std::span<const uint8_t> icc_profile() const {
        return colour_ ? std::span<const uint8_t>(colour_->icc) : std::span<const uint8_t>();
    }
    // Drops the profile when memory runs out; a missing profile only costs colour accuracy.
    void set_icc_profile(std::span<const uint8_t> profile) noexcept;
    // A PNG source's colour chunks; they travel with the profile, and also
    // across convert between gray and colour (gamma and sRGB hold for both).
    const PngColourChunks& png_colour() const;
    void set_png_colour(const PngColourChunks& chunks) noexcept;
    // Takes over another image's profile and PNG colour chunks without
    // copying them (for operations that build a new image of the same colour
    // space).
    void share_icc_profile(const Image& from) noexcept { colour_ = from.colour_; }

    // What the decoder noticed without failing (stray bytes in a JPEG and
    // the like), for the batch to report. Only the decoded image holds them;
    // operations do not pass them on.
    const std::vector<std::string>& decode_warnings() const { return warnings_; }
    void add_decode_warning(std::string text) { warnings_.push_back(std::move(text)); }

  private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PixelLayout layout_ = PixelLayout::Rgba8;
    std::unique_ptr<uint8_t[], detail::PixelBufferRelease> data_;
    // How the samples are to be read as colours; shared between images.
    struct ColourDescription {
        std::vector<uint8_t> icc;
        PngColourChunks png;
    };
    std::shared_ptr<const ColourDescription> colour_;
    std::vector<std::string> warnings_;
};

}  // namespace zintavel
