// One image over the memory budget fails alone, cleanly: the batch's other
// images are written and nothing is left under the big image's name.
#include <gtest/gtest.h>

#include <functional>

#include "engine/image_task.hpp"
#include "image/encoder.hpp"
#include "image/memory_budget.hpp"
#include "operations/adjustments.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

Image flat(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 3; ++x)
            img.row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    return img;
}

TEST(MemoryBudget, BigImagesFailCleanlyAndTheOthersAreWritten) {
    std::string tmpl = (fs::temp_directory_path() / "zintavel-budget-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    ProcessingJob job;
    job.input_dir = dir / "in";
    job.output_dir = dir / "out";
    job.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    struct Case {
        const char* name;
        Dimensions size;
        bool written;
    };
    const Case cases[] = {
        {"small", {64, 48}, true},
        {"big", {1600, 1200}, false},
        {"small too", {80, 40}, true},
        {"big too", {1200, 1600}, false},
    };
    fs::create_directories(job.input_dir);
    for (const Case& c : cases)
        ASSERT_TRUE(OutputEncoder().encode_to_file(flat(c.size.width, c.size.height),
                                                   job.input_dir / (std::string(c.name) + ".png"),
                                                   ImageFormat::Png, std::nullopt));
    OutputEncoder encoder = encoder_for_job(job, 1);
    // The small ones fit, the big ones (about 80 MiB each for AVIF) do not.
    encoder.memory_budget = uint64_t{48} << 20;
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.sources.push_back(
            ImageSource::from_path(job.input_dir / (std::string(c.name) + ".png")));
        auto out = process_single_static(job, job.sources.back(), ImageLoader(), encoder, index++);
        const fs::path final_name = job.output_dir / (std::string(c.name) + ".avif");
        ASSERT_EQ(out.has_value(), c.written);
        if (c.written) {
            EXPECT_GT(fs::file_size(final_name), 0u);
        } else {
            EXPECT_EQ(
                out.error().message().rfind("Processing error in 'avif_encode': an image of ", 0),
                0u)
                << out.error().message();
            EXPECT_FALSE(fs::exists(final_name));
        }
    }
    fs::remove_all(dir);
}

// Steps that build a larger picture once asked for gigabytes (a canvas
// padded around a huge picture, an upscale): above the budget they fail
// before allocating, with what they would have needed.
TEST(MemoryBudget, StepsAboveTheBudgetFailBeforeAllocating) {
    AdjustmentsConfig padded;
    padded.canvas_padding = 10000;
    struct Case {
        const char* name;
        std::function<Result<Image>()> run;
        const char* want;  // the start of the message; empty when it fits
    };
    const Case cases[] = {
        {"upscale to 40000 square",
         [] {
             return resize_image_with_algorithm(flat(4, 4), ResizeConfig::Exact{{40000, 40000}},
                                                ResizeAlgorithm::Lanczos3);
         },
         "Processing error in 'resize': resizing an image of 4x4 pixels to 40000x40000 needs "
         "about 6104 MiB"},
        {"upscale that fits",
         [] {
             return resize_image_with_algorithm(flat(4, 4), ResizeConfig::Exact{{400, 300}},
                                                ResizeAlgorithm::Lanczos3);
         },
         ""},
        {"padding 10000 around a picture", [&] { return apply_adjustments(flat(4, 4), padded); },
         "Processing error in 'adjustments': padding an image of 4x4 pixels to 20004x20004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = c.run();
        ASSERT_EQ(out.has_value(), std::string(c.want).empty());
        if (!out) {
            EXPECT_EQ(out.error().message().rfind(c.want, 0), 0u) << out.error().message();
        }
    }
}

}  // namespace
}  // namespace zintavel
