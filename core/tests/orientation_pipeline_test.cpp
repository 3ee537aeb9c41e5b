// Photos stored sideways through the pipeline: every output shows what the
// user asked for on the picture as it is shown, read back as a viewer does
// (decoded, then turned by the output's own orientation tag).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstring>

#include "engine/image_task.hpp"
#include "image/encoder.hpp"
#include "metadata/exif_file.hpp"
#include "metadata/orientation.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// Four flat quadrants (red, green / blue, white) on a wide picture: every
// turn and mirror moves them somewhere else, and lossy codecs keep them.
constexpr Rgb kQuadrants[4] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {240, 240, 240}};

// Each pixel takes kQuadrants[2] or [3] in the lower half (y >= h/2) and [1] or [3] in the right
// half (x >= w/2). For 48×32 the splits fall at x = 24 and y = 16.
Image quadrants(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb& c = kQuadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            for (int k = 0; k < 3; ++k)
                img.row(y)[x * 3 + k] = static_cast<uint8_t>(c[static_cast<size_t>(k)]);
        }
    return img;
}

// Samples at fractions of each side; the truncation rounds down. The test passes only 0.25 and
// 0.75, which are quadrant centres away from the blurred borders. At 0.75 on a width of 48 this
// reads column 36. A fraction must stay below 1 to keep the row in range.
Rgb at(const Image& rgb, double fx, double fy) {
    const auto x = static_cast<uint32_t>(fx * rgb.width()),
               y = static_cast<uint32_t>(fy * rgb.height());
    const uint8_t* p = rgb.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// A TIFF with the given baseline Orientation tag.
void write_tiff(const fs::path& path, const Image& rgb, uint16_t orientation) {
    // ASSERT_NE in a void function returns early if the file cannot be opened. The scanline call
    // needs the const_cast because it takes a non-const buffer.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, rgb.width());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rgb.height());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    for (uint32_t y = 0; y < rgb.height(); ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(rgb.row(y)), y, 0);
    TIFFClose(tif);
}

class OrientedPhotos : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces XXXXXX in place in tmpl and creates the directory, so every test gets
        // its own empty directory, and TearDown removes it with all the outputs.
        std::string tmpl = (fs::temp_directory_path() / "zintavel-oriented-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A flip once mirrored the stored pixels under the kept tag (upside down on
// phone portraits), a rotation turned orientations 2, 4, 5 and 7 the wrong
// way, a resize measured the stored sides, and TIFF, AVIF, GIF and BMP
// outputs came out sideways; the TIFF tag was not read at all.
TEST_F(OrientedPhotos, EveryOutputShowsTheRequestedPictureAsTheSourceShows) {
    struct Op {
        const char* name;
        std::optional<Rotation> rotation;
        std::optional<Flip> flip;
        std::optional<ResizeConfig> resize;
    };
    const Op ops[] = {
        {"convert only", std::nullopt, std::nullopt, std::nullopt},
        {"flip h", std::nullopt, Flip::Horizontal, std::nullopt},
        {"rotate 90", Rotation::Cw90, std::nullopt, std::nullopt},
        {"auto-orient, flip v", Rotation::AutoOrient, Flip::Vertical, std::nullopt},
        {"resize width 20", std::nullopt, std::nullopt, ResizeConfig::ByWidth{20}},
    };
    const ImageFormat outputs[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::WebP,
                                   ImageFormat::Avif, ImageFormat::Gif, ImageFormat::Tiff,
                                   ImageFormat::Bmp};
    // 48×32, so orientations 5 to 8 are shown as 32×48. That lets the size checks catch a side
    // left unswapped.
    const Image stored = quadrants(48, 32);
    int run = 0;
    for (const ImageFormat source_format : {ImageFormat::Jpeg, ImageFormat::Tiff}) {
        for (uint16_t orientation : {1, 2, 3, 5, 6, 7, 8}) {
            const fs::path in = dir_ / "in";
            fs::create_directories(in);
            const fs::path src = in / (std::string("photo") + std::to_string(orientation) +
                                       (source_format == ImageFormat::Jpeg ? ".jpg" : ".tif"));
            // A JPEG source gets its orientation from an EXIF block added after encoding, while a
            // TIFF source carries it in the baseline tag written with the pixels.
            if (source_format == ImageFormat::Jpeg) {
                ASSERT_TRUE(OutputEncoder().encode_to_file(stored, src, ImageFormat::Jpeg, 95));
                exif::Block block;
                block.set_u16(exif::Ifd::Primary, exif::kTagOrientation, orientation);
                ASSERT_TRUE(exif::write_exif(src, block));
            } else {
                write_tiff(src, stored, orientation);
            }
            // What a viewer shows of the source. The expected output applies the job's steps to
            // this image in the pipeline's order: rotation, then flip, then resize. AutoOrient
            // adds nothing here because the shown picture is already upright.
            const Image shown = *exif::apply_orientation(stored, orientation);
            for (const Op& op : ops) {
                Image want = shown.clone().value();
                if (op.rotation == Rotation::Cw90) want = *want.rotate90();
                if (op.flip == Flip::Horizontal) want = *want.flip_horizontal();
                if (op.flip == Flip::Vertical) want = *want.flip_vertical();
                if (op.resize)
                    want = *resize_image_with_algorithm(std::move(want), *op.resize,
                                                        ResizeAlgorithm::Lanczos3);
                for (const ImageFormat out_format : outputs) {
                    SCOPED_TRACE(std::string(source_format.name()) + " orientation " +
                                 std::to_string(orientation) + ", " + op.name + ", to " +
                                 std::string(out_format.name()));
                    ProcessingJob job;
                    job.input_dir = in;
                    // run counts every job, so each one writes into its own output directory. The
                    // parity test after the increment keeps all metadata on every second job, so
                    // outputs both with and without a carried-over tag are checked.
                    job.output_dir = dir_ / ("out" + std::to_string(run++));
                    job.rotation = op.rotation;
                    job.flip = op.flip;
                    job.resize = op.resize;
                    job.convert = ConvertConfig::SingleFormat{out_format};
                    if (run % 2 == 0) job.metadata = MetadataConfig::KeepAll{};
                    job.sources.push_back(ImageSource::from_path(src));
                    ::testing::internal::CaptureStderr();
                    auto out = process_single_static(job, job.sources.back(), ImageLoader(),
                                                     encoder_for_job(job, 1), 0);
                    ::testing::internal::GetCapturedStderr();
                    ASSERT_TRUE(out) << out.error().message();
                    auto decoded = ImageLoader().load_pixels(out->output_path);
                    ASSERT_TRUE(decoded) << decoded.error().message();
                    // What a viewer shows: the output's own tag, if any, applied.
                    Image seen = std::move(*decoded);
                    // The output's tag is applied only when needs_turning asks for it, as a viewer
                    // would do.
                    if (auto tag = exif::read_orientation(out->output_path);
                        exif::needs_turning(tag))
                        seen = *exif::apply_orientation(seen, *tag);
                    // Sides must match exactly. Colours may differ by up to 40 per channel at the
                    // four quadrant centres, which allows for lossy codecs and resampling. A
                    // misplaced quadrant differs by far more, for example red against green is 230
                    // against 20 in the red channel.
                    ASSERT_EQ(seen.width(), want.width());
                    ASSERT_EQ(seen.height(), want.height());
                    const Image a = *seen.to_rgb8(), b = *want.to_rgb8();
                    for (double fy : {0.25, 0.75})
                        for (double fx : {0.25, 0.75}) {
                            const Rgb ga = at(a, fx, fy), wb = at(b, fx, fy);
                            for (size_t k = 0; k < 3; ++k)
                                EXPECT_NEAR(ga[k], wb[k], 40) << fx << "," << fy;
                        }
                }
            }
            // The input directory is emptied so the next orientation's photo is the only source in
            // it.
            fs::remove_all(in);
        }
    }
}

}  // namespace
}  // namespace zintavel
