#include "engine/batch_schedule.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "image/encoder.hpp"
#include "image/header_size.hpp"
#include "image/memory_budget.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// Guards the start order: most work first, ties in the user's order, and
// sources that are not files ahead of everything (they fail at once).
TEST(BatchSchedule, LargestFirstOrder) {
    struct Case {
        std::vector<uint64_t> costs;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {0}},
        {{1, 24, 2, 20, 3, 16}, {1, 3, 5, 4, 2, 0}},
        {{7, 7, 9, 7}, {2, 0, 1, 3}},
        {{10, UINT64_MAX, 500, UINT64_MAX}, {1, 3, 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(largest_first(c.costs), c.order);
}

// An AV1 encoder's threads are fixed when it starts, so one started
// single-threaded near the end keeps one core while others fall idle. Guards
// the share-out: one thread while queued images keep every core busy, more
// in the last two rounds (counted when the encoder starts), more while
// images waiting for memory leave cores idle, never more than the workers.
TEST(BatchSchedule, EncoderThreadsFillCoresThatFallIdle) {
    struct Case {
        PoolLoad load;
        uint32_t threads;
    };
    const Case cases[] = {
        {{8, 40, 8, 0}, 1}, {{8, 31, 8, 0}, 1}, {{8, 30, 8, 0}, 2},   {{8, 7, 8, 0}, 4},
        {{8, 3, 8, 0}, 8},  {{8, 0, 8, 0}, 8},  {{8, 0, 1, 0}, 8},    {{8, 40, 8, 6}, 4},
        {{8, 40, 8, 7}, 8}, {{8, 40, 8, 8}, 8}, {{8, 40, 8, 1}, 2},   {{1, 0, 1, 0}, 1},
        {{1, 9, 1, 0}, 1},  {{0, 3, 1, 0}, 1},  {{64, 0, 64, 0}, 64}, {{64, 200, 64, 63}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.load.workers) + " workers, " +
                     std::to_string(c.load.unstarted) + " queued, " +
                     std::to_string(c.load.running) + " running, " +
                     std::to_string(c.load.waiting) + " waiting");
        EXPECT_EQ(encoder_threads(c.load), c.threads);
    }
    // The later an encoder starts, the more it gets; together the encoders
    // of the last round ask for at least twice the cores.
    for (size_t workers : {2, 3, 8, 12, 64}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        uint32_t previous = 1;
        size_t last_round = 0;
        for (size_t unstarted = 3 * workers; unstarted-- > 0;) {
            const uint32_t threads = encoder_threads({workers, unstarted, workers, 0});
            EXPECT_GE(threads, previous) << unstarted << " queued";
            EXPECT_LE(threads, workers) << unstarted << " queued";
            previous = threads;
            if (unstarted < workers) last_round += threads;
        }
        EXPECT_GE(last_round, 2 * workers);
    }
}

TEST(BatchSchedule, PredictedCostPrefersTheHeaderSize) {
    EXPECT_EQ(predicted_cost(24'000'000, 100), 24'000'000u);
    EXPECT_EQ(predicted_cost(std::nullopt, 4321), 4321u);
    EXPECT_EQ(predicted_cost(10, std::nullopt), UINT64_MAX);
    EXPECT_EQ(predicted_cost(std::nullopt, std::nullopt), UINT64_MAX);
}

// Guards the work model: with every output 1200 wide, an AV1 encode makes a
// portrait photo dearer than a landscape one of more pixels; without the
// encode's weight the larger decode leads; a JPEG's bytes count whatever the
// scale it decodes at, so one saved at the top quality comes first.
TEST(BatchSchedule, PredictedWorkWeighsTheEncodeAtTheOutputSize) {
    ProcessingJob job;
    job.resize = ResizeConfig::ByWidth{1200};
    const Dimensions landscape{6000, 4000}, portrait{2560, 3837};
    const uint64_t bytes = 800'000;
    EXPECT_GT(predicted_work(job, ImageFormat::Jpeg, portrait, bytes, ImageFormat::Avif),
              predicted_work(job, ImageFormat::Jpeg, landscape, bytes, ImageFormat::Avif));
    EXPECT_LT(predicted_work(job, ImageFormat::Png, portrait, bytes, ImageFormat::Jpeg),
              predicted_work(job, ImageFormat::Png, landscape, bytes, ImageFormat::Jpeg));
    // Decoded at 1/2 (3000x2000), 1200x800 weighted once, and every byte.
    EXPECT_EQ(predicted_work(job, ImageFormat::Jpeg, landscape, bytes, ImageFormat::Jpeg),
              3000u * 2000 + 1200 * 800 + bytes);
    // PNG files are inflated in full anyway: their bytes add nothing.
    EXPECT_EQ(predicted_work(job, ImageFormat::Png, landscape, bytes, ImageFormat::Jpeg),
              predicted_work(job, ImageFormat::Png, landscape, 1, ImageFormat::Jpeg));
    // 18 MB at 5640x3172 (decoded at 1/2) against 0.8 MB at 6000x4000:
    // the smaller picture holds more work, and runs first.
    const Dimensions dense{5640, 3172};
    EXPECT_GT(predicted_work(job, ImageFormat::Jpeg, dense, 18'300'000, ImageFormat::WebP),
              predicted_work(job, ImageFormat::Jpeg, landscape, 828'000, ImageFormat::WebP));
}

// Pairs of photographs resized to 1200 wide, timed alone (decode, resample,
// encode): the one that took longer must be predicted to hold more work.
// By pixels alone the first two pairs came out the wrong way round: a
// detailed picture of few pixels encodes slowest.
TEST(BatchSchedule, PredictedWorkOrdersMeasuredPhotographs) {
    ProcessingJob job;
    job.resize = ResizeConfig::ByWidth{1200};
    struct Photo {
        Dimensions size;
        uint64_t bytes;
    };
    struct Case {
        ImageFormat format;
        Photo slower, faster;
        const char* measured;
    };
    const Photo elephants{{1920, 1080}, 1'117'147}, aqua{{2560, 1600}, 219'155},
        painting{{6000, 4000}, 828'526}, pattern{{2880, 2160}, 925'614},
        honeywave{{5120, 2880}, 1'736'794}, flow{{5120, 2880}, 4'534'641},
        flow_dark{{5120, 2880}, 1'134'733};
    const Case cases[] = {
        {ImageFormat::WebP, elephants, aqua, "152 ms against 106 ms"},
        {ImageFormat::Avif, elephants, painting, "767 ms against 226 ms"},
        {ImageFormat::Avif, pattern, honeywave, "789 ms against 384 ms"},
        {ImageFormat::WebP, flow, flow_dark, "163 ms against 93 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_GT(predicted_work(job, ImageFormat::Jpeg, c.slower.size, c.slower.bytes, c.format),
                  predicted_work(job, ImageFormat::Jpeg, c.faster.size, c.faster.bytes, c.format));
    }
}

// Guards the memory an image reserves before it is decoded: the largest of
// the decoded picture (scaled on load only for JPEG), the operations' copies
// and the encoder's measured need at the output size.
TEST(BatchSchedule, PeakEstimateCoversEveryStage) {
    const auto px4 = [](uint32_t w, uint32_t h) { return uint64_t{w} * h * 4; };
    ProcessingJob plain;
    ProcessingJob shrink;
    shrink.resize = ResizeConfig::ByWidth{1200};
    const Dimensions big{6000, 4000};
    struct Case {
        const ProcessingJob* job;
        ImageFormat source;
        bool swaps;
        ImageFormat out;
        uint64_t expected;
    };
    const Case cases[] = {
        // No resize: the encoder's need on the whole picture.
        {&plain, ImageFormat::Tiff, false, ImageFormat::Avif,
         memory::encode_need(big, PixelLayout::Rgba8, ImageFormat::Avif)},
        // A JPEG shrinks to 1/2 on load (1500 wide would be below twice
        // 1200): decoded plus resized, above the small encode.
        {&shrink, ImageFormat::Jpeg, false, ImageFormat::WebP, 2 * px4(3000, 2000)},
        // A PNG decodes whole.
        {&shrink, ImageFormat::Png, false, ImageFormat::WebP, 2 * px4(6000, 4000)},
        // Turned sideways it must keep 2400 of its 4000 rows: no shrink.
        {&shrink, ImageFormat::Jpeg, true, ImageFormat::Avif, 2 * px4(6000, 4000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_peak_estimate(*c.job, c.source, big, c.swaps, c.out), c.expected)
            << c.source.name() << " to " << c.out.name();
}

class HeaderSize : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-header-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Guards the sizes read without decoding, in every format whose header is
// read, and that a damaged header gives nothing rather than a wrong size.
TEST_F(HeaderSize, ReadsTheStoredSizeOfEachFormat) {
    auto img = Image::allocate(37, 23, PixelLayout::Rgb8);
    ASSERT_TRUE(img);
    std::memset(img->data(), 90, img->size_bytes());
    for (ImageFormat format :
         {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::WebP,
          ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Avif}) {
        const fs::path p = dir_ / ("a." + std::string(format.extension()));
        ASSERT_TRUE(OutputEncoder().encode_to_file(*img, p, format, 90)) << format.name();
        EXPECT_EQ(header_dimensions(p), (Dimensions{37, 23})) << format.name();
        // The first 8 bytes only: no header is complete.
        std::string head(8, '\0');
        std::ifstream(p, std::ios::binary).read(head.data(), 8);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << head;
        EXPECT_EQ(header_dimensions(p), std::nullopt) << format.name();
    }
    // A JPEG whose size comes after 120 KiB of metadata segments.
    const fs::path tagged = dir_ / "tagged.jpg";
    ASSERT_TRUE(OutputEncoder().encode_to_file(*img, tagged, ImageFormat::Jpeg, 90));
    std::string jpeg;
    {
        std::ifstream in(tagged, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int i = 0; i < 2; ++i) {
        std::string comment = "\xFF\xFE\xFF\xF0";
        comment.append(0xFFF0 - 2, 'c');
        jpeg.insert(2, comment);
    }
    std::ofstream(tagged, std::ios::binary | std::ios::trunc) << jpeg;
    EXPECT_EQ(header_dimensions(tagged), (Dimensions{37, 23}));
    // Stray bytes between segments, which the decoder and the metadata
    // reader skip, once hid the size.
    jpeg.insert(2 + 0xFFF0 + 2, std::string("\x00\x12\xFF\x00", 4));
    std::ofstream(tagged, std::ios::binary | std::ios::trunc) << jpeg;
    EXPECT_EQ(header_dimensions(tagged), (Dimensions{37, 23}));
    std::ofstream(dir_ / "b.png") << "not a png at all, just some text here";
    EXPECT_EQ(header_dimensions(dir_ / "b.png"), std::nullopt);
    EXPECT_EQ(header_dimensions(dir_ / "missing.jpg"), std::nullopt);
}

}  // namespace
}  // namespace zintavel
