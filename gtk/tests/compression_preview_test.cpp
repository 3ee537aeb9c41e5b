// The compression preview's work without widgets: reduction to the preview
// box, the engine's encodings and their sizes, failures, the per-image
// source cache, the one-job-at-a-time runner and the split view painted into
// a cairo image surface.
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "preview/compression_render.hpp"
#include "preview/compression_view.hpp"
#include "preview/latest_job.hpp"

namespace zintavel::gtk::preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Image gradient(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 3;
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x ^ y) & 0xff);
        }
    return img;
}

class CompressionPreviewWork : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zintavel-cpreview-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write_jpeg(const char* name, uint32_t w, uint32_t h) {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(OutputEncoder().encode_to_file(gradient(w, h), p, ImageFormat::Jpeg, 90));
        return p;
    }
    fs::path dir_;
};

TEST_F(CompressionPreviewWork, ReducesToThePreviewBox) {
    struct Case {
        uint32_t w, h, out_w, out_h;
    };
    for (const Case c :
         {Case{600, 400, 600, 400}, Case{1600, 1200, 800, 600}, Case{1000, 3000, 267, 800}}) {
        auto source = load_compression_source(write_jpeg("a.jpg", c.w, c.h));
        ASSERT_TRUE(source) << source.error().message();
        EXPECT_EQ((*source)->image.width(), c.out_w);
        EXPECT_EQ((*source)->image.height(), c.out_h);
        EXPECT_EQ((*source)->before->width, int(c.out_w));
        // The original's size is the source file's.
        EXPECT_EQ((*source)->before_size, fs::file_size(dir_ / "a.jpg"));
    }
}

// The after rendering is the batch encoder's own output: same bytes, and
// for a picture that fits the preview box the same size as the file.
TEST_F(CompressionPreviewWork, EncodesThroughTheEngine) {
    auto source = load_compression_source(write_jpeg("b.jpg", 320, 200));
    ASSERT_TRUE(source);
    struct Case {
        ImageFormat format;
        uint8_t quality;
        const char* label;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, 55, "JPEG Q55"},
        {ImageFormat::Png, 3, "PNG L3"},
        {ImageFormat::WebP, 80, "WebP Q80"},
        {ImageFormat::Avif, 50, "AVIF Q50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PreviewRequest request{"", c.format, c.quality, false, 8, 72, {}};
        const PreviewResult result = render_preview(**source, request);
        const auto* ok = std::get_if<PreviewSuccess>(&result);
        ASSERT_NE(ok, nullptr);
        OutputEncoder engine;
        engine.avif_speed = 8;
        engine.output_dpi = 72;
        engine.avif_threads = std::max(1u, std::thread::hardware_concurrency());
        const auto bytes = engine.encode((*source)->image, c.format, c.quality);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(ok->after_size, bytes->size());
        EXPECT_EQ(ok->before_size, (*source)->before_size);
        EXPECT_EQ(ok->label, c.label);
        ASSERT_TRUE(ok->after);
        EXPECT_EQ(ok->after->width, 320);
        EXPECT_EQ(ok->after->height, 200);
        // The decoded rendering is close to the source (lossy, so loosely).
        const auto* b = ok->before->data.data() + 100 * ok->before->stride + 4 * 160;
        const auto* a = ok->after->data.data() + 100 * ok->after->stride + 4 * 160;
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(a[ch], b[ch], 40) << ch;
    }
    // A lower quality gives fewer bytes.
    const auto low = std::get<PreviewSuccess>(
        render_preview(**source, {"", ImageFormat::Jpeg, 20, false, 6, 0, {}}));
    const auto high = std::get<PreviewSuccess>(
        render_preview(**source, {"", ImageFormat::Jpeg, 95, false, 6, 0, {}}));
    EXPECT_LT(low.after_size, high.after_size);
}

// The request carries what the batch would write: the resolution only with
// the Resize step on (the batch writes none without it), the encoder
// settings and the pixel steps of the same job.
TEST(CompressionRequest, TakesTheBatchJobsEncoderSettings) {
    struct Case {
        bool resize_on;
        uint32_t dpi;
        bool progressive;
        uint8_t avif_speed;
        uint32_t expected_dpi;
    };
    const Case cases[] = {
        {true, 300, true, 3, 300},
        {false, 300, false, 9, 0},
        {true, 96, false, 6, 96},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << "resize " << k.resize_on << ", dpi " << k.dpi);
        JobConfig config;
        config.resize_enabled = k.resize_on;
        config.resize_width = 640;
        config.output_dpi = k.dpi;
        config.progressive_jpeg = k.progressive;
        config.avif_speed = k.avif_speed;
        const PreviewRequest r = preview_request("/photos/a.jpg", {ImageFormat::WebP, 70}, config);
        EXPECT_EQ(r.path, fs::path("/photos/a.jpg"));
        EXPECT_EQ(r.format, ImageFormat::WebP);
        EXPECT_EQ(r.quality, 70);
        EXPECT_EQ(r.output_dpi, k.expected_dpi);
        EXPECT_EQ(r.progressive_jpeg, k.progressive);
        EXPECT_EQ(r.avif_speed, k.avif_speed);
        EXPECT_EQ(r.steps.resize.has_value(), k.resize_on);
    }
}

// The bands a written file's size is estimated from: the whole picture when
// it fits, else full-width bands on 16-row block rows spread down it, apart
// and inside, within the budget.
TEST(CompressionSample, BandsSpreadDownThePicture) {
    EXPECT_EQ(sample_bands(1000, 1000, 1'000'000), (std::vector<RowBand>{{0, 1000}}));
    EXPECT_EQ(sample_bands(20000, 40, 1000), (std::vector<RowBand>{{0, 40}}));
    EXPECT_TRUE(sample_bands(0, 100).empty());
    struct Case {
        uint32_t width, height;
        uint64_t budget;
    };
    for (const Case c : {Case{4000, 3000, kSamplePixels}, Case{6000, 4000, kSamplePixels},
                         Case{1000, 100000, 200'000}, Case{800, 3000, 60'000}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const auto bands = sample_bands(c.width, c.height, c.budget);
        ASSERT_GE(bands.size(), 1u);
        uint64_t rows = 0;
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].top % 16, 0u);
            EXPECT_LE(bands[i].top + bands[i].count, c.height);
            if (i > 0) {
                EXPECT_GE(bands[i].top, bands[i - 1].top + bands[i - 1].count);
            }
            rows += bands[i].count;
        }
        EXPECT_LE(rows * c.width, std::max<uint64_t>(c.budget, uint64_t{c.width} * 32));
        EXPECT_LT(bands.front().top, c.height / 4);          // from the top
        EXPECT_GT(bands.back().top, c.height * 3 / 4 - 32);  // to the bottom
    }
    EXPECT_EQ(estimated_file_bytes(1000, 100, 1000, 50), 10050u);
    EXPECT_EQ(estimated_file_bytes(1000, 100, 100, 50), 1050u);
}

TEST_F(CompressionPreviewWork, FailuresAndTheSourceCache) {
    const fs::path fake = dir_ / "fake.jpg";
    std::ofstream(fake) << "not a jpeg";
    CompressionSourceCache cache;
    const PreviewResult failed =
        generate_preview({fake, ImageFormat::Jpeg, 80, false, 6, 0, {}}, cache);
    ASSERT_TRUE(std::holds_alternative<PreviewFailure>(failed));
    EXPECT_NE(std::get<PreviewFailure>(failed).message.find("Failed to load image"),
              std::string::npos);

    const fs::path photo = write_jpeg("c.jpg", 900, 300);
    auto first = cache.get(photo);
    auto again = cache.get(photo);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->get(), again->get());  // kept: only the encode reruns
    // A changed file is read again.
    write_jpeg("c.jpg", 400, 300);
    fs::last_write_time(photo, fs::last_write_time(photo) + 2s);
    auto changed = cache.get(photo);
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)->image.width(), 400u);
}

// Quick submissions never run side by side and the waiting ones are
// replaced by the newest, whose result always arrives.
TEST(LatestJobRunner, OneAtATimeNewestWins) {
    std::atomic<int> running{0}, most{0}, runs{0};
    LatestJobRunner<int, int> runner([&](const int& job) {
        const int now = ++running;
        most = std::max(most.load(), now);
        ++runs;
        std::this_thread::sleep_for(30ms);
        --running;
        if (job == 3) throw std::runtime_error("boom");
        return job * 10;
    });
    for (uint32_t g = 1; g <= 20; ++g)
        runner.submit(g, static_cast<int>(g));
    std::vector<LatestJobRunner<int, int>::Done> done;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        const bool busy = runner.busy();
        while (auto d = runner.try_take())
            done.push_back(std::move(*d));
        if (!busy) break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(most.load(), 1);
    EXPECT_LE(runs.load(), 2);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().generation, 20u);
    EXPECT_EQ(done.back().result, 200);

    runner.submit(21, 3);  // a throwing job reports no result
    while (runner.busy())
        std::this_thread::sleep_for(5ms);
    auto d = runner.try_take();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->generation, 21u);
    EXPECT_FALSE(d->result);
}

SharedPixels solid(int w, int h, uint32_t argb) {
    auto px = std::make_shared<DisplayPixels>();
    px->width = w;
    px->height = h;
    px->stride = w * 4;
    px->data.resize(size_t(px->stride) * h);
    for (int i = 0; i < w * h; ++i)
        reinterpret_cast<uint32_t*>(px->data.data())[i] = argb;
    return px;
}

uint32_t pixel_at(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
}

TEST(SplitViewPaint, BeforeLeftAfterRightDividerAndKnob) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
    cairo_t* cr = cairo_create(surface);
    SplitViewState view;
    draw_split_view(cr, 400, 200, view);
    EXPECT_EQ(pixel_at(surface, 50, 150), 0x333333u);  // grey 0.2 without images

    view.before = solid(80, 40, 0xffff0000);
    view.after = solid(80, 40, 0xff0000ff);
    view.divider_position = 0.25;
    draw_split_view(cr, 400, 200, view);
    EXPECT_EQ(pixel_at(surface, 50, 150), 0xff0000u);
    EXPECT_EQ(pixel_at(surface, 300, 150), 0x0000ffu);
    EXPECT_GT(pixel_at(surface, 100, 20) & 0xff, 0xe0u);       // white divider over blue/red
    EXPECT_GT(pixel_at(surface, 106, 94) & 0xff00, 0xf000u);   // the knob's white fill
    EXPECT_LT(pixel_at(surface, 106, 100) & 0xff00, 0x8000u);  // a grey grip mark
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace zintavel::gtk::preview
