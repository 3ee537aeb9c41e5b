// AVIF decoding through libavif (dav1d or aom underneath): the primary
// image, 8-bit samples stay 8-bit and deeper ones become 16-bit, alpha kept,
// the item's clean aperture, rotation and mirror applied as viewers show them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "image/codecs/avif_library.hpp"
#include "image/codecs/decoders.hpp"

namespace zintavel::codecs {

namespace {

std::string avif_reason(avifResult r, const avifDecoder* d) {
    std::string text = std::string("AVIF decoding error: ") + avif_library()->avifResultToString(r);
    if (d && d->diag.error[0] != '\0') text += std::string(" (") + d->diag.error + ")";
    return text;
}

// The clean aperture is the picture; the rest of the coded frame is padding.
// Cut from the converted pixels, as subsampled planes cannot start at an odd
// place. A box that describes no rectangle inside the frame is ignored.
Decoded clean_aperture(Image img, const avifImage& src) {
    if (!(src.transformFlags & AVIF_TRANSFORM_CLAP)) return img;
    avifCropRect rect;
    avifDiagnostics diag;
    if (!avif_library()->avifCropRectConvertCleanApertureBox(
            &rect, &src.clap, src.width, src.height, AVIF_PIXEL_FORMAT_YUV444, &diag) ||
        rect.width == 0 || rect.height == 0 || rect.x > img.width() - rect.width ||
        rect.y > img.height() - rect.height ||
        (rect.width == img.width() && rect.height == img.height()))
        return img;
    auto out = Image::allocate(rect.width, rect.height, img.layout());
    if (!out) return std::unexpected("Out of memory");
    const size_t px = bytes_per_pixel(img.layout());
    for (uint32_t y = 0; y < rect.height; ++y)
        std::memcpy(out->row(y), img.row(rect.y + y) + rect.x * px, rect.width * px);
    return std::move(*out);
}

// Applies 'irot' (anti-clockwise quarter turns) and then 'imir', the order
// the container defines (the clean aperture is cut before either).
Decoded apply_transforms(Image img, const avifImage& src) {
    if (src.transformFlags & AVIF_TRANSFORM_IROT) {
        std::optional<Image> r;
        switch (src.irot.angle & 3) {
            case 1:
                r = img.rotate270();
                break;
            case 2:
                r = img.rotate180();
                break;
            case 3:
                r = img.rotate90();
                break;
            default:
                break;
        }
        if (r) {
            img = std::move(*r);
        } else if ((src.irot.angle & 3) != 0) {
            return std::unexpected("Out of memory");
        }
    }
    if (src.transformFlags & AVIF_TRANSFORM_IMIR) {
        // Mode 0 exchanges top and bottom, mode 1 left and right.
        auto m = src.imir.mode == 0 ? img.flip_vertical() : img.flip_horizontal();
        if (!m) return std::unexpected("Out of memory");
        img = std::move(*m);
    }
    return img;
}

}  // namespace

Decoded decode_avif(Bytes data, size_t max_pixel_bytes) {
    const AvifLibrary* lib = avif_library();
    if (!lib) return std::unexpected("AVIF support is unavailable: " + avif_library_error());
    const AvifLibrary& avif = *lib;
    std::unique_ptr<avifDecoder, decltype(&::avifDecoderDestroy)> dec(avif.avifDecoderCreate(),
                                                                      avif.avifDecoderDestroy);
    if (!dec) return std::unexpected("Out of memory");
    dec->maxThreads = 1;
    dec->ignoreExif = AVIF_TRUE;
    dec->ignoreXMP = AVIF_TRUE;
    // The AV1 decoder allocates its own planes, at least a byte per pixel:
    // bound them too. Our own check below (four samples per pixel, as the
    // planes and the RGB samples are held together) is the stricter one and
    // names the reason.
    dec->imageSizeLimit = static_cast<uint32_t>(
        std::clamp<uint64_t>(max_pixel_bytes, 1, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    if (avifResult r = avif.avifDecoderSetIOMemory(dec.get(), data.data(), data.size());
        r != AVIF_RESULT_OK)
        return std::unexpected(avif_reason(r, dec.get()));
    if (avifResult r = avif.avifDecoderParse(dec.get()); r != AVIF_RESULT_OK)
        return std::unexpected(avif_reason(r, dec.get()));

    const avifImage* header = dec->image;
    const bool deep = header->depth > 8;
    const bool alpha = dec->alphaPresent;
    const bool gray = header->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && !alpha;
    using L = PixelLayout;
    const L layout = deep ? (gray    ? L::Gray16
                             : alpha ? L::Rgba16
                                     : L::Rgb16)
                          : (gray    ? L::Gray8
                             : alpha ? L::Rgba8
                                     : L::Rgb8);
    // Checked before the AV1 decoder allocates anything.
    if (auto why = check_ceiling(header->width, header->height, deep ? L::Rgba16 : L::Rgba8,
                                 max_pixel_bytes);
        !why.empty())
        return std::unexpected(why);
    if (avifResult r = avif.avifDecoderNextImage(dec.get()); r != AVIF_RESULT_OK)
        return std::unexpected(avif_reason(r, dec.get()));
    const avifImage* frame = dec->image;

    // Gray pictures come out of the YUV conversion as RGB; keep one channel.
    const L converted = gray ? (deep ? L::Rgb16 : L::Rgb8) : layout;
    auto img = allocate_output(frame->width, frame->height, converted, max_pixel_bytes);
    if (!img) return img;
    avifRGBImage rgb;
    avif.avifRGBImageSetDefaults(&rgb, frame);
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = deep ? 16 : 8;
    rgb.pixels = img->data();
    rgb.rowBytes = static_cast<uint32_t>(img->stride());
    if (avifResult r = avif.avifImageYUVToRGB(frame, &rgb); r != AVIF_RESULT_OK)
        return std::unexpected(avif_reason(r, nullptr));
    if (gray) {
        auto g = img->convert(layout);
        if (!g) return std::unexpected("Out of memory");
        img = std::move(*g);
    }
    if (auto cut = clean_aperture(std::move(*img), *frame); cut) {
        img = std::move(*cut);
    } else {
        return cut;
    }
    if (frame->icc.size > 0) attach_icc_profile(*img, {frame->icc.data, frame->icc.size});
    auto shown = apply_transforms(std::move(*img), *frame);
    if (shown)
        note_first_only(*shown, static_cast<uint64_t>(std::max(dec->imageCount, 1)), "frame");
    return shown;
}

}  // namespace zintavel::codecs
