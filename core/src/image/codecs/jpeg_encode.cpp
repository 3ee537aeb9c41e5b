// JPEG through libjpeg-turbo with mozjpeg's choices: the ImageMagick
// quantisation tables, optimised Huffman tables and a progressive scan script.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

// mozjpeg's default table set (N. Robidoux), used for luma and chroma alike.
constexpr unsigned int kQuantTable[DCTSIZE2] = {
    16, 16, 16, 18,  25,  37,  56,  85,  16, 17, 20,  27,  34,  40,  53,  75,
    16, 20, 24, 31,  43,  62,  91,  135, 18, 27, 31,  40,  53,  74,  106, 156,
    25, 34, 43, 53,  69,  94,  131, 189, 37, 40, 62,  74,  94,  124, 169, 238,
    56, 53, 91, 106, 131, 169, 226, 311, 85, 75, 135, 156, 189, 238, 311, 418,
};

enum class Phase { Start, Rows, Finish };

// Everything the setjmp frame touches is plain data: a longjmp out of the
// library never skips a C++ destructor.
struct JpegJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Phase phase;
    unsigned char* out;
    unsigned long out_size;
};

void on_error(j_common_ptr cinfo) {
    auto* job = reinterpret_cast<JpegJob*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, job->message);
    std::longjmp(job->jump, 1);
}

// The library's warnings are of no use to the user of a finished encode.
void on_output_message(j_common_ptr) {}

using RowSource = void (*)(const Image&, uint32_t, unsigned char*, const unsigned char**);

// Runs the whole compression; returns false with job->message on failure.
// No object with a destructor lives in this frame.
bool run(JpegJob* job, const Image& image, const JpegSettings& s, J_COLOR_SPACE in_space,
         int in_components, RowSource source, unsigned char* scratch) {
    jpeg_compress_struct* cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->jerr);
    job->jerr.error_exit = on_error;
    job->jerr.output_message = on_output_message;
    cinfo->client_data = job;
    job->phase = Phase::Start;
    if (setjmp(job->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &job->out, &job->out_size);
    cinfo->image_width = image.width();
    cinfo->image_height = image.height();
    cinfo->input_components = in_components;
    cinfo->in_color_space = in_space;
    jpeg_set_defaults(cinfo);
    const int scale = jpeg_quality_scaling(s.quality);
    jpeg_add_quant_table(cinfo, 0, kQuantTable, scale, FALSE);
    jpeg_add_quant_table(cinfo, 1, kQuantTable, scale, FALSE);
    cinfo->optimize_coding = TRUE;
    if (s.progressive) jpeg_simple_progression(cinfo);
    if (s.dpi != 0) {
        cinfo->write_JFIF_header = TRUE;
        cinfo->density_unit = 1;
        const UINT16 d = static_cast<UINT16>(s.dpi < 65535 ? s.dpi : 65535);
        cinfo->X_density = d;
        cinfo->Y_density = d;
    }
    jpeg_start_compress(cinfo, TRUE);
    if (!s.icc.empty())
        jpeg_write_icc_profile(cinfo, s.icc.data(), static_cast<unsigned int>(s.icc.size()));
    job->phase = Phase::Rows;
    while (cinfo->next_scanline < cinfo->image_height) {
        const unsigned char* row = nullptr;
        source(image, cinfo->next_scanline, scratch, &row);
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        if (jpeg_write_scanlines(cinfo, rows, 1) != 1) {
            std::snprintf(job->message, sizeof job->message, "scanline %u was not accepted",
                          cinfo->next_scanline);
            jpeg_destroy_compress(cinfo);
            return false;
        }
    }
    job->phase = Phase::Finish;
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

void direct_row(const Image& image, uint32_t y, unsigned char*, const unsigned char** row) {
    *row = image.row(y);
}

void gray_row(const Image& image, uint32_t y, unsigned char* scratch, const unsigned char** row) {
    const uint8_t* in = image.row(y);
    for (uint32_t x = 0; x < image.width(); ++x, ++in)
        scratch[3 * x] = scratch[3 * x + 1] = scratch[3 * x + 2] = in[0];
    *row = scratch;
}

// JPEG has no alpha: transparent pixels are composited over white, as image
// editors flatten, so a colour hidden under transparency never shows.
uint8_t over_white(unsigned v, unsigned a) {
    return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
}

void gray_alpha_row(const Image& image, uint32_t y, unsigned char* scratch,
                    const unsigned char** row) {
    const uint8_t* in = image.row(y);
    for (uint32_t x = 0; x < image.width(); ++x, in += 2)
        scratch[3 * x] = scratch[3 * x + 1] = scratch[3 * x + 2] = over_white(in[0], in[1]);
    *row = scratch;
}

// Gray + alpha flattened over white into one gray sample.
void gray_alpha_flat_row(const Image& image, uint32_t y, unsigned char* scratch,
                         const unsigned char** row) {
    const uint8_t* in = image.row(y);
    for (uint32_t x = 0; x < image.width(); ++x, in += 2)
        scratch[x] = over_white(in[0], in[1]);
    *row = scratch;
}

void rgba_row(const Image& image, uint32_t y, unsigned char* scratch, const unsigned char** row) {
    const uint8_t* in = image.row(y);
    for (uint32_t x = 0; x < image.width(); ++x, in += 4)
        for (int c = 0; c < 3; ++c)
            scratch[3 * x + c] = over_white(in[c], in[3]);
    *row = scratch;
}

}  // namespace

Result<std::string> encode_jpeg(const Image& image, const JpegSettings& settings) {
    // 8-bit layouts feed the compressor row by row without a full-size copy;
    // deeper ones are converted once.
    std::optional<Image> converted;
    const Image* src = &image;
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    RowSource source = direct_row;
    // Gray samples described by a gray profile are written as gray, so the
    // profile describes what is stored; other gray pictures go out as RGB.
    if (is_gray(image.layout()) && icc_space(settings.icc) == IccSpace::Gray) {
        space = JCS_GRAYSCALE;
        components = 1;
        const bool alpha = has_alpha(image.layout());
        if (bytes_per_channel(image.layout()) != 1) {
            converted = image.convert(alpha ? PixelLayout::GrayAlpha8 : PixelLayout::Gray8);
            if (!converted)
                return std::unexpected(
                    ZintavelError::Processing{"jpeg_encode", "out of memory converting pixels"});
            src = &*converted;
        }
        if (alpha) source = gray_alpha_flat_row;
    } else {
        switch (image.layout()) {
            case PixelLayout::Rgb8:
                break;
            case PixelLayout::Rgba8:
                source = rgba_row;
                break;
            case PixelLayout::Gray8:
                source = gray_row;
                break;
            case PixelLayout::GrayAlpha8:
                source = gray_alpha_row;
                break;
            default:
                converted = has_alpha(image.layout()) ? image.to_rgba8() : image.to_rgb8();
                if (converted && has_alpha(image.layout())) source = rgba_row;
                if (!converted)
                    return std::unexpected(ZintavelError::Processing{
                        "jpeg_encode", "out of memory converting pixels"});
                src = &*converted;
        }
    }
    std::vector<unsigned char> scratch;
    try {
        if (source != direct_row) scratch.resize(static_cast<size_t>(image.width()) * 3);
        auto job = std::make_unique<JpegJob>();
        std::memset(job.get(), 0, sizeof(JpegJob));
        const bool ok = run(job.get(), *src, settings, space, components, source, scratch.data());
        // The destination buffer is the library's malloc'd memory.
        std::unique_ptr<unsigned char, decltype(&std::free)> out(job->out, &std::free);
        if (!ok) {
            const char* op = job->phase == Phase::Rows ? "jpeg_scanline" : "jpeg_encode";
            return std::unexpected(ZintavelError::Processing{op, job->message});
        }
        return std::string(reinterpret_cast<const char*>(out.get()), job->out_size);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ZintavelError::Processing{"jpeg_encode", "out of memory"});
    }
}

}  // namespace zintavel::codecs
