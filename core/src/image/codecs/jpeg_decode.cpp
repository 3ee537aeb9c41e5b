// JPEG decoding with libjpeg-turbo. Errors longjmp back into the two small
// functions below, which hold only plain C data, so no destructor is skipped.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "image/codecs/decoders.hpp"
#include "image/colour_convert.hpp"

namespace zintavel::codecs {

namespace {

// Progressive files may repeat scans without end; real encoders use a dozen.
constexpr int kMaxScans = 1000;

struct JpegState {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool saw_eof;
    bool truncated;
    // The first harmless warning and how many there were.
    char warning[JMSG_LENGTH_MAX];
    int warnings;
    JOCTET* icc;
    unsigned int icc_size;
};

JpegState* state_of(j_common_ptr cinfo) {
    return reinterpret_cast<JpegState*>(cinfo->client_data);
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
    JpegState* s = state_of(cinfo);
    (*cinfo->err->format_message)(cinfo, s->message);
    std::longjmp(s->jump, 1);
}

// A marker met while the decoder still needs entropy bits means the image
// data ended early, whether the file was cut short (the source then feeds
// an end marker) or an end marker follows the cut: a failure, not an image
// with a grey lower part. A file that only lacks its end marker decodes.
// Other warnings (stray bytes before a marker) leave a whole image and are
// reported with it.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    JpegState* s = state_of(cinfo);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        s->saw_eof = true;
    } else if (code == JWRN_HIT_MARKER) {
        s->truncated = true;
    } else if (s->warnings++ == 0) {
        (*cinfo->err->format_message)(cinfo, s->warning);
    }
}

void on_progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        JpegState* s = state_of(cinfo);
        std::snprintf(s->message, sizeof s->message, "Too many progressive scans (over %d)",
                      kMaxScans);
        std::longjmp(s->jump, 1);
    }
}

bool read_header(JpegState* s, const uint8_t* data, size_t size) {
    if (setjmp(s->jump)) return false;
    s->cinfo.client_data = s;  // kept by create, so early errors find it
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    if (!jpeg_read_icc_profile(&s->cinfo, &s->icc, &s->icc_size)) {
        s->icc = nullptr;
        s->icc_size = 0;
    }
    const J_COLOR_SPACE in = s->cinfo.jpeg_color_space;
    if (in == JCS_GRAYSCALE)
        s->cinfo.out_color_space = JCS_GRAYSCALE;
    else if (in == JCS_CMYK || in == JCS_YCCK)
        s->cinfo.out_color_space = JCS_CMYK;
    else
        s->cinfo.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

// Largest of 8, 4 and 2 that keeps the scaled size (rounded up, as the
// library does) at least `min`; 1 when none does.
unsigned scale_denominator(Dimensions full, Dimensions min) {
    for (unsigned d : {8u, 4u, 2u}) {
        const uint32_t w = (full.width + d - 1) / d, h = (full.height + d - 1) / d;
        if (w >= min.width && h >= min.height) return d;
    }
    return 1;
}

bool set_scale(JpegState* s, unsigned denominator) {
    if (setjmp(s->jump)) return false;
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = denominator;
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

// Decodes into `rows` (one pointer per output row, each wide enough for
// output_components samples per pixel).
bool read_pixels(JpegState* s, JSAMPROW* rows) {
    if (setjmp(s->jump)) return false;
    jpeg_start_decompress(&s->cinfo);
    const JDIMENSION height = s->cinfo.output_height;
    while (s->cinfo.output_scanline < height) {
        const JDIMENSION at = s->cinfo.output_scanline;
        if (jpeg_read_scanlines(&s->cinfo, rows + at, height - at) == 0) break;
        if (s->truncated) return true;
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// A progressive file at 1/8 scale, where each output pixel comes from its
// block's DC coefficient alone: the scans up to the first AC scan after
// every component's DC scan are read, the rest never decoded. The picture
// differs from the full decode by the DC refinement bits still to come and,
// for subsampled colour, by the lowest AC terms the library would use to
// enlarge the chroma.
bool read_dc_pixels(JpegState* s, JSAMPROW* rows) {
    if (setjmp(s->jump)) return false;
    j_decompress_ptr ci = &s->cinfo;
    ci->buffered_image = TRUE;
    ci->do_block_smoothing = FALSE;
    jpeg_start_decompress(ci);
    bool dc_in[MAX_COMPONENTS] = {};
    // The components whose DC values the scan just begun carries.
    const auto note_dc = [&] {
        if (ci->Ss != 0) return;
        for (int i = 0; i < ci->comps_in_scan; ++i)
            if (const int c = ci->cur_comp_info[i]->component_index; c >= 0 && c < MAX_COMPONENTS)
                dc_in[c] = true;
    };
    note_dc();         // the header reading stopped at the first scan's start
    int complete = 0;  // the last scan read whole
    for (;;) {
        const int r = jpeg_consume_input(ci);
        if (r == JPEG_SUSPENDED || r == JPEG_REACHED_EOI) {
            complete = ci->input_scan_number;
            break;
        }
        if (r != JPEG_REACHED_SOS) continue;
        bool all = true;
        for (int c = 0; c < ci->num_components && c < MAX_COMPONENTS; ++c)
            all = all && dc_in[c];
        if (ci->Ss != 0 && all) {
            complete = ci->input_scan_number - 1;
            break;
        }
        note_dc();
    }
    jpeg_start_output(ci, std::max(complete, 1));
    const JDIMENSION height = ci->output_height;
    while (ci->output_scanline < height) {
        const JDIMENSION at = ci->output_scanline;
        if (jpeg_read_scanlines(ci, rows + at, height - at) == 0) break;
    }
    jpeg_finish_output(ci);
    jpeg_abort_decompress(ci);
    return true;
}

struct StateDeleter {
    void operator()(JpegState* s) const {
        jpeg_destroy_decompress(&s->cinfo);
        std::free(s->icc);
        delete s;
    }
};

// Adobe writes CMYK inverted; other writers store it plainly.
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<uint8_t>((c * k + 127) / 255);
        rgb[1] = static_cast<uint8_t>((m * k + 127) / 255);
        rgb[2] = static_cast<uint8_t>((y * k + 127) / 255);
    }
}

}  // namespace

Decoded decode_jpeg(Bytes data, size_t max_pixel_bytes, const MinSize& min_size, Dimensions* full,
                    bool dc_only_at_eighth) {
    std::unique_ptr<JpegState, StateDeleter> s(new (std::nothrow) JpegState);
    if (!s) return std::unexpected("Out of memory");
    std::memset(s.get(), 0, sizeof(JpegState));
    s->cinfo.err = jpeg_std_error(&s->err);
    s->err.error_exit = on_error;
    s->err.emit_message = on_message;
    s->progress.progress_monitor = on_progress;
    if (data.empty()) return std::unexpected("Empty JPEG file");

    if (!read_header(s.get(), data.data(), data.size())) return std::unexpected(s->message);

    const jpeg_decompress_struct& ci = s->cinfo;
    const Dimensions stored{ci.image_width, ci.image_height};
    if (full) *full = stored;
    if (min_size) {
        // The ceiling holds for the stored size, scaled or not: the library
        // keeps full-size buffers for some files.
        const PixelLayout full_layout =
            ci.out_color_space == JCS_GRAYSCALE ? PixelLayout::Gray8 : PixelLayout::Rgb8;
        if (auto why = check_ceiling(stored.width, stored.height, full_layout, max_pixel_bytes);
            !why.empty())
            return std::unexpected(why);
        const unsigned d = scale_denominator(stored, min_size(stored));
        if (d > 1 && !set_scale(s.get(), d)) return std::unexpected(s->message);
        dc_only_at_eighth = dc_only_at_eighth && d == 8 && ci.progressive_mode;
    } else {
        dc_only_at_eighth = false;
    }
    const bool cmyk = ci.out_color_space == JCS_CMYK;
    const PixelLayout layout =
        ci.out_color_space == JCS_GRAYSCALE ? PixelLayout::Gray8 : PixelLayout::Rgb8;
    auto img = allocate_output(ci.output_width, ci.output_height, layout, max_pixel_bytes);
    if (!img) return img;
    const uint32_t width = ci.output_width, height = ci.output_height;

    // CMYK has four samples per pixel: decode it into a scratch image first.
    std::optional<Image> scratch;
    Image* target = &*img;
    if (cmyk) {
        scratch = Image::allocate(width, height, PixelLayout::Rgba8);
        if (!scratch) return std::unexpected("Out of memory for the CMYK samples");
        target = &*scratch;
    }
    std::unique_ptr<JSAMPROW[]> rows(new (std::nothrow) JSAMPROW[height]);
    if (!rows) return std::unexpected("Out of memory");
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = target->row(y);

    const bool read =
        dc_only_at_eighth ? read_dc_pixels(s.get(), rows.get()) : read_pixels(s.get(), rows.get());
    if (!read) return std::unexpected(s->message);
    if (s->truncated || ci.output_scanline < height)
        return std::unexpected("Premature end of JPEG file");

    if (cmyk) {
        // The embedded profile says what the inks look like; without one
        // (or with one the colour library refuses) the plain formula stands.
        // The result is sRGB, so no profile travels on.
        const std::span<const uint8_t> icc(s->icc, s->icc_size);
        if (auto to_srgb = CmykToSrgb::create(icc, 0, ci.saw_Adobe_marker != 0, img->layout()))
            to_srgb->convert(scratch->data(), scratch->stride(), *img);
        else
            for (uint32_t y = 0; y < height; ++y)
                cmyk_to_rgb(scratch->row(y), img->row(y), width, ci.saw_Adobe_marker);
    } else if (s->icc) {
        attach_icc_profile(*img, {s->icc, s->icc_size});
    }
    if (s->warnings > 0) {
        std::string text = s->warning;
        if (s->warnings > 1)
            text += " (and " + std::to_string(s->warnings - 1) + " more decoder warnings)";
        img->add_decode_warning(std::move(text));
    }
    return img;
}

}  // namespace zintavel::codecs
