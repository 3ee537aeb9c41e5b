// The batch job built from the wizard: folders, every job field, and the
// prediction behind the "Files Already Exist" question.
#include "state/job/batch_job.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <limits>
#include <map>

#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
#include "state/model/presets.hpp"
#include "state/model/session_mapping.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Excluded paths are dropped and the rest keep the loaded order rather than being sorted, so c
// stays before b. Excluding everything gives an empty list, and an exclusion matching nothing
// leaves the list as it was.
TEST(BatchJob, IncludedFilesKeepOrderWithoutExcluded) {
    const std::vector<fs::path> loaded = {"/p/c.jpg", "/p/a.jpg", "/p/b.jpg"};
    EXPECT_EQ(included_files(loaded, {"/p/a.jpg"}),
              (std::vector<fs::path>{"/p/c.jpg", "/p/b.jpg"}));
    EXPECT_TRUE(included_files(loaded, {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}).empty());
    EXPECT_EQ(included_files(loaded, {"/elsewhere.jpg"}), loaded);
}

// Paths are compared component by component. Files with no shared folder below the root give "/",
// and relative files with no shared folder give ".". A single file's answer is its own folder.
TEST(BatchJob, InputFolderIsTheDeepestCommonFolder) {
    struct Case {
        std::vector<fs::path> files;
        fs::path folder;
    } cases[] = {
        {{"/a/x/1.jpg", "/a/y/2.jpg"}, "/a"},
        {{"/a/x/1.jpg"}, "/a/x"},
        {{"/a/x/1.jpg", "/a/x/sub/2.jpg"}, "/a/x"},
        {{"/a/xy/1.jpg", "/a/x/2.jpg"}, "/a"},  // by component, not by text
        {{"/a/1.jpg", "/b/2.jpg"}, "/"},
        {{"1.jpg", "2.jpg"}, "."},
        {{"d/1.jpg", "e/2.jpg"}, "."},
        {{"/a/b/c/1.jpg", "/a/b/2.jpg", "/a/b/c/d/3.jpg"}, "/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common_input_folder(c.files), c.folder) << c.files.front();
}

// With no chosen folder, the output goes to "processed" inside the common input folder, which is
// /a here. Each source also records the format named by its extension, since these paths need not
// exist.
TEST(BatchJob, OutputFolderIsChosenOrProcessed) {
    EXPECT_EQ(batch_output_folder("/a", std::nullopt), fs::path("/a/processed"));
    EXPECT_EQ(batch_output_folder("/a", fs::path("/out")), fs::path("/out"));
    const auto job = build_processing_job({"/a/x/1.jpg", "/a/y/2.png"}, std::nullopt, JobConfig{});
    EXPECT_EQ(job.input_dir, fs::path("/a"));
    EXPECT_EQ(job.output_dir, fs::path("/a/processed"));
    ASSERT_EQ(job.sources.size(), 2u);
    EXPECT_EQ(job.sources[1].original_format, ImageFormat::Png);
}

TEST(BatchJob, ResizeRule) {
    // Stands for the side left free in a fit-in-box limit.
    constexpr uint32_t kUnbounded = std::numeric_limits<uint32_t>::max();
    struct Case {
        bool enabled;
        uint32_t width, height;
        ResizeMode mode;
        ResizeAlgorithm algorithm;
        bool upscale;
        std::optional<ResizeConfig> resize;
        ResizeAlgorithm expected_algorithm;
    } cases[] = {
        {true, 1200, 0, ResizeMode::Exact, ResizeAlgorithm::Bilinear, true,
         ResizeConfig::ByWidth{1200}, ResizeAlgorithm::Bilinear},
        // A height alone resizes by height.
        {true, 0, 800, ResizeMode::Exact, ResizeAlgorithm::Lanczos3, true,
         ResizeConfig::ByHeight{800}, ResizeAlgorithm::Lanczos3},
        // Without upscaling one side is a limit: smaller images keep their size.
        {true, 1200, 0, ResizeMode::Exact, ResizeAlgorithm::Lanczos3, false,
         ResizeConfig::FitInBox{{1200, kUnbounded}, false}, ResizeAlgorithm::Lanczos3},
        {true, 0, 800, ResizeMode::Exact, ResizeAlgorithm::Lanczos3, false,
         ResizeConfig::FitInBox{{kUnbounded, 800}, false}, ResizeAlgorithm::Lanczos3},
        // No resize: the algorithm is the default whatever was chosen.
        {true, 0, 0, ResizeMode::Exact, ResizeAlgorithm::CatmullRom, false, std::nullopt,
         ResizeAlgorithm::Lanczos3},
        {true, 800, 600, ResizeMode::FitInBox, ResizeAlgorithm::CatmullRom, false,
         ResizeConfig::FitInBox{{800, 600}, false}, ResizeAlgorithm::CatmullRom},
        {true, 800, 600, ResizeMode::Exact, ResizeAlgorithm::Nearest, false,
         ResizeConfig::Exact{{800, 600}}, ResizeAlgorithm::Nearest},
        {false, 800, 600, ResizeMode::FitInBox, ResizeAlgorithm::Bilinear, false, std::nullopt,
         ResizeAlgorithm::Lanczos3},
    };
    // Each case builds a one-file job and checks the resulting resize rule and algorithm. Exact
    // with both sides stays Exact, and FitInBox mode keeps its box, both keeping the chosen
    // algorithm.
    for (const auto& c : cases) {
        JobConfig config;
        config.resize_enabled = c.enabled;
        config.resize_width = c.width;
        config.resize_height = c.height;
        config.resize_mode = c.mode;
        config.resize_algorithm = c.algorithm;
        config.allow_upscale = c.upscale;
        const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
        EXPECT_EQ(job.resize, c.resize) << c.width << "x" << c.height;
        EXPECT_EQ(job.resize_algorithm, c.expected_algorithm) << c.width << "x" << c.height;
    }
}

// Rotation and flip reach the job only when Resize or Adjustments is on; otherwise both are
// nullopt. The values are set by item number through choice_field, where item 1 gives Cw90 and
// Horizontal, item 4 gives AutoOrient and item 2 gives Vertical.
TEST(BatchJob, RotationAndFlipNeedResizeOrAdjustments) {
    struct Case {
        bool resize, adjustments;
        // The drop-downs' item numbers.
        uint32_t rotation, flip;
        std::optional<Rotation> expected_rotation;
        std::optional<Flip> expected_flip;
    } cases[] = {
        {true, false, 1, 1, Rotation::Cw90, Flip::Horizontal},
        {false, true, 4, 2, Rotation::AutoOrient, Flip::Vertical},
        {false, true, 0, 0, Rotation::None, Flip::None},
        {false, false, 1, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.resize_enabled = c.resize;
        config.adjustments_enabled = c.adjustments;
        choice_field<&JobConfig::rotation>().set(config, c.rotation);
        choice_field<&JobConfig::flip>().set(config, c.flip);
        const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
        EXPECT_EQ(job.rotation, c.expected_rotation) << c.rotation;
        EXPECT_EQ(job.flip, c.expected_flip) << c.flip;
    }
}

// Enabling adjustments alone yields no adjustments block. Any effective setting, such as a 16:9
// crop stored as the pair {16, 9}, creates one, and fields left unset stay off inside it. Turning
// the page off drops the block even with settings left in place.
TEST(BatchJob, AdjustmentsOnlyWhenSomethingHasAnEffect) {
    JobConfig config;
    config.adjustments_enabled = true;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, config).adjustments);
    config.crop_aspect_ratio = CropRatio::SixteenNine;
    auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
    ASSERT_TRUE(job.adjustments);
    EXPECT_EQ(job.adjustments->crop_aspect_ratio, (std::pair<double, double>{16, 9}));
    config.crop_aspect_ratio = CropRatio::None;
    config.sepia = true;
    config.canvas_padding = 5;
    job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
    ASSERT_TRUE(job.adjustments);
    EXPECT_FALSE(job.adjustments->crop_aspect_ratio);
    EXPECT_TRUE(job.adjustments->sepia);
    EXPECT_EQ(job.adjustments->canvas_padding, 5u);
    config.adjustments_enabled = false;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, config).adjustments);
}

// What each input format is written as: a format without a stored choice
// shows "Same as above" on the Convert page and takes the global format.
TEST(BatchJob, ConversionRule) {
    constexpr auto J = ImageFormat::Jpeg, P = ImageFormat::Png, W = ImageFormat::WebP,
                   A = ImageFormat::Avif, G = ImageFormat::Gif, B = ImageFormat::Bmp;
    const std::vector<std::filesystem::path> inputs = {"/a/1.jpg", "/a/2.png", "/a/3.webp",
                                                       "/a/4.gif"};
    // mappings holds stored drop-down item numbers by extension. format is the global target,
    // where nullopt keeps each file's format. written lists the expected output format for each
    // input, in order.
    struct Case {
        std::map<std::string, uint32_t> mappings;
        std::optional<ImageFormat> format;
        std::array<ImageFormat, 4> written;  // for the inputs above
    } cases[] = {
        {{}, W, {W, W, W, W}},
        {{{"png", 0}}, W, {W, W, W, W}},
        {{}, std::nullopt, {J, P, W, G}},
        {{{"png", 8}}, std::nullopt, {J, B, W, G}},
        // PNG kept, JPEG and the rest shown "Same as above".
        {{{"png", 1}}, W, {W, P, W, W}},
        {{{"png", 1}, {"jpg", 0}}, W, {W, P, W, W}},
        {{{"jpg", 3}, {"png", 0}}, W, {P, W, W, W}},
        {{{"jpg", 9}}, std::nullopt, {J, P, W, G}},  // unwritable target, no fallback
        {{{"jpg", 9}, {"gif", 1}}, A, {A, A, A, G}},
        {{{"heic", 2}, {"png", 3}}, std::nullopt, {J, P, W, G}},  // unknown key, same format
        {{{"heic", 2}}, W, {W, W, W, W}},
    };
    // The cases show the rules. Item 0 takes the global format, item 1 keeps the input's own
    // format, and {png, 8} writes PNGs as BMP. A jpg item of 9 falls back to the global format or
    // to keeping JPEG, and an extension not among the inputs changes nothing.
    for (const auto& c : cases) {
        JobConfig config;
        config.convert_enabled = true;
        config.format_mappings = c.mappings;
        config.convert_format = c.format;
        const auto job = build_processing_job(inputs, std::nullopt, config);
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(output_format_for(job, ImageSource::from_path(inputs[i])), c.written[i])
                << inputs[i] << " with " << c.mappings.size() << " stored, global "
                << (c.format ? c.format->name() : "keep");
    }
    // No stored choice but 0 keeps the job a single format.
    JobConfig single;
    single.convert_enabled = true;
    single.convert_format = W;
    single.format_mappings = {{"png", 0}};
    EXPECT_EQ(build_processing_job(inputs, std::nullopt, single).convert,
              ConvertConfig::SingleFormat{W});
    // Without convert_enabled, a chosen format is ignored and the job has no convert step.
    JobConfig off;
    off.convert_format = ImageFormat::WebP;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, off).convert);
}

TEST(BatchJob, CompressionRule) {
    JobConfig config;  // the wizard's defaults: 85, 3, 80, 50, Medium
    // Even with the default level selected, the default numbers give a Custom job. Custom holds
    // JPEG quality, PNG level, WebP quality and AVIF quality, in that order.
    EXPECT_EQ(build_processing_job({"/a/1.jpg"}, std::nullopt, config).compress,
              (CompressConfig::Custom{85, 3, 80.0f, 50.0f}));
    config.quality_preset = QualityPreset::High;
    config.jpeg_quality = 85;
    config.webp_quality = 85;
    config.avif_quality = 63;
    config.avif_speed = 6;
    config.webp_effort = 5;
    // These values, together with AVIF speed 6 and WebP effort 5, collapse to Preset{High}. Any
    // single value off them, like PNG level 6 here or WebP effort 6 below, turns the job Custom.
    // Effort and speed are not stored in Custom.
    EXPECT_EQ(build_processing_job({"/a/1.jpg"}, std::nullopt, config).compress,
              CompressConfig::Preset{QualityPreset::High});
    config.png_level = 6;  // the PNG level the Compress step shows is the one written
    EXPECT_EQ(build_processing_job({"/a/1.jpg"}, std::nullopt, config).compress,
              (CompressConfig::Custom{85, 6, 85.0f, 63.0f}));
    config.png_level = 3;
    config.webp_effort = 6;
    EXPECT_TRUE(build_processing_job({"/a/1.jpg"}, std::nullopt, config)
                    .compress->is<CompressConfig::Custom>());
    config.compress_enabled = false;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, config).compress);
}

// A level chosen for the whole batch (by a preset, the workflow page or the
// session) reaches the job as that level, not as the per-format defaults,
// and the engine encodes each format with the value the Compress step shows.
TEST(BatchJob, ChosenLevelReachesTheJob) {
    // For every level, set_quality_level writes per-format numbers into the config, and
    // quality_for reads the same numbers back out of Preset{level}. So what the Compress step
    // shows is what the engine encodes. Low, for example, gives JPEG 55 and AVIF speed 8.
    for (size_t i = 0; i < QualityPreset::kCount; ++i) {
        const QualityPreset level(static_cast<QualityPreset::Value>(i));
        JobConfig config;
        set_quality_level(config, level);
        const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
        EXPECT_EQ(job.compress, CompressConfig::Preset{level}) << level.name();
        EXPECT_EQ(job.avif_speed, config.avif_speed) << level.name();
        EXPECT_EQ(quality_for(job.compress, ImageFormat::Jpeg), config.jpeg_quality);
        EXPECT_EQ(quality_for(job.compress, ImageFormat::Png), config.png_level);
        EXPECT_EQ(quality_for(job.compress, ImageFormat::WebP), config.webp_quality);
        EXPECT_EQ(quality_for(job.compress, ImageFormat::Avif), config.avif_quality);
    }
    JobConfig low;
    set_quality_level(low, QualityPreset::Low);
    EXPECT_EQ(low.jpeg_quality, 55);
    EXPECT_EQ(low.avif_speed, 8);
}

// A remembered session reaches the job as it was left: its level and a
// resize by height alone.
TEST(BatchJob, SessionValuesReachTheJob) {
    storage::SessionState session;
    session.quality_preset = "Low";
    session.resize_width = 0;
    session.resize_height = 640;
    // seed_job_config turns the stored name "Low" into QualityPreset::Low. The resize expectation
    // depends on the seeded allow_upscale: height 640 alone becomes ByHeight only with upscaling,
    // otherwise a fit with unbounded width.
    const JobConfig config = seed_job_config(session, config::AppConfig{});
    const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
    EXPECT_EQ(job.compress, CompressConfig::Preset{QualityPreset::Low});
    EXPECT_EQ(job.resize, config.allow_upscale
                              ? ResizeConfig(ResizeConfig::ByHeight{640})
                              : ResizeConfig(ResizeConfig::FitInBox{
                                    {std::numeric_limits<uint32_t>::max(), 640}, false}));
}

// Once every desktop job carried 72 DPI, so a batch that only renamed or
// only kept or cleaned metadata re-encoded every JPEG at a lower quality.
TEST(BatchJob, BatchesWithoutPixelChangesCopy) {
    // Starts from a config with Resize, Compress and Metadata off, then applies one change, so
    // each case enables at most one operation.
    const auto only = [](auto&& change) {
        JobConfig c;
        c.resize_enabled = c.compress_enabled = c.metadata_enabled = false;
        change(c);
        return c;
    };
    // Finds the built-in by name; if no name matches, privacy stays default-constructed.
    Preset privacy;
    for (auto& p : Preset::all_builtins())
        if (p.name == "Privacy Clean") privacy = p;
    JobConfig privacy_applied;
    apply_preset_to_config(privacy_applied, privacy);
    struct Case {
        const char* what;
        JobConfig config;
        bool copies;
    } cases[] = {
        {"no operations", only([](JobConfig&) {}), true},
        {"rename only", only([](JobConfig& c) { c.rename_enabled = true, c.rename_prefix = "x-"; }),
         true},
        {"keep all", only([](JobConfig& c) {
             c.metadata_enabled = true, c.metadata_mode = MetadataMode::KeepAll;
         }),
         true},
        {"privacy mode", only([](JobConfig& c) {
             c.metadata_enabled = true, c.metadata_mode = MetadataMode::Privacy;
         }),
         true},
        {"Privacy Clean preset", privacy_applied, true},
        // A resolution asked for on the Resize step is written.
        {"resize step with a resolution", only([](JobConfig& c) {
             c.resize_enabled = true, c.resize_width = 0, c.output_dpi = 300;
         }),
         false},
        {"compress step", only([](JobConfig& c) { c.compress_enabled = true; }), false},
    };
    // Each job is checked for taking the copy path. output_dpi must be the configured value when
    // Resize is enabled and 0 otherwise, so metadata-only jobs carry no resolution.
    for (const auto& c : cases) {
        const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, c.config);
        EXPECT_EQ(takes_copy_path(job, job.sources[0]), c.copies) << c.what;
        EXPECT_EQ(job.output_dpi, c.config.resize_enabled ? c.config.output_dpi : 0u) << c.what;
    }
}

// Each mode maps to its own MetadataConfig, and Custom takes the strip flags from the config. With
// metadata off, the job has no metadata step at all.
TEST(BatchJob, MetadataRule) {
    struct Case {
        MetadataMode mode;
        MetadataConfig expected;
    } cases[] = {
        {MetadataMode::StripAll, MetadataConfig::StripAll{}},
        {MetadataMode::Privacy, MetadataConfig::Privacy{}},
        {MetadataMode::KeepAll, MetadataConfig::KeepAll{}},
        {MetadataMode::Custom, MetadataConfig::Custom{true, false, true, false, true}},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.metadata_mode = c.mode;
        config.strip_camera = false;
        config.strip_timestamps = false;
        EXPECT_EQ(build_processing_job({"/a/1.jpg"}, std::nullopt, config).metadata, c.expected)
            << c.mode.name();
    }
    JobConfig off;
    off.metadata_enabled = false;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, off).metadata);
}

// Text mode needs non-empty text and image mode needs an image path; otherwise there is no
// watermark. Rotation 30 becomes Custom{30}, while 0 gives no rotation. A scale of 25 percent
// becomes 0.25. The defaults give BottomRight and no font family.
TEST(BatchJob, WatermarkRule) {
    JobConfig config;
    config.watermark_enabled = true;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, config).watermark);  // no text
    config.watermark_text = "(c) me";
    config.watermark_rotation = 30;
    auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
    ASSERT_TRUE(job.watermark);
    const auto* text = job.watermark->get_if<WatermarkConfig::Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "(c) me");
    EXPECT_EQ(text->position, WatermarkPosition::BottomRight);
    EXPECT_EQ(text->rotation, WatermarkRotation::Custom{30.0f});
    EXPECT_FALSE(text->font_family);
    config.watermark_use_image = true;
    EXPECT_FALSE(build_processing_job({"/a/1.jpg"}, std::nullopt, config).watermark);  // no image
    config.watermark_image_path = "/logo.png";
    config.watermark_scale = 25;
    config.watermark_rotation = 0;
    job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
    const auto* image = job.watermark->get_if<WatermarkConfig::Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, fs::path("/logo.png"));
    EXPECT_FLOAT_EQ(image->scale, 0.25f);
    EXPECT_FALSE(image->rotation);
}

// These fields reach the job unchanged, except that Ask becomes AutoRename and an empty rename
// template becomes no template. The loop rebuilds the job once for each overwrite behaviour.
TEST(BatchJob, PlainFields) {
    JobConfig config;
    config.progressive_jpeg = true;
    config.avif_speed = 9;
    config.compress_enabled = false;
    config.output_dpi = 300;
    config.preserve_dirs = true;
    config.rename_enabled = true;
    config.rename_prefix = "web-";
    config.rename_template = "";
    for (const auto& [behavior, action] :
         std::vector<std::pair<config::OverwriteBehavior, OverwriteAction>>{
             {config::OverwriteBehavior::Ask, OverwriteAction::AutoRename},
             {config::OverwriteBehavior::AutoRename, OverwriteAction::AutoRename},
             {config::OverwriteBehavior::Overwrite, OverwriteAction::Overwrite},
             {config::OverwriteBehavior::Skip, OverwriteAction::Skip}}) {
        config.overwrite_behavior = behavior;
        const auto job = build_processing_job({"/a/1.jpg"}, fs::path("/o"), config);
        EXPECT_EQ(job.overwrite, action) << behavior.name();
        EXPECT_TRUE(job.progressive_jpeg);
        EXPECT_EQ(job.avif_speed, 9);  // also without compression
        EXPECT_EQ(job.output_dpi, 300u);
        EXPECT_TRUE(job.preserve_directory_structure);
        ASSERT_TRUE(job.rename);
        EXPECT_EQ(job.rename->prefix, "web-");
        EXPECT_FALSE(job.rename->template_);
    }
}

// The question applies only with Ask, no conversion and a rename that adds neither prefix nor
// counter, so that output names equal input names. An enabled rename with an empty prefix and no
// counter still counts as predictable.
TEST(BatchJob, PromptAppliesOnlyWhenNamesArePredictable) {
    struct Case {
        config::OverwriteBehavior behavior;
        bool convert, rename;
        std::string prefix;
        bool counter;
        bool applies;
    } cases[] = {
        {config::OverwriteBehavior::Ask, false, false, "", false, true},
        {config::OverwriteBehavior::Ask, false, true, "", false, true},  // inert rename
        {config::OverwriteBehavior::Ask, false, true, "x-", false, false},
        {config::OverwriteBehavior::Ask, false, true, "", true, false},
        {config::OverwriteBehavior::Ask, true, false, "", false, false},
        {config::OverwriteBehavior::AutoRename, false, false, "", false, false},
        {config::OverwriteBehavior::Overwrite, false, false, "", false, false},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.overwrite_behavior = c.behavior;
        config.convert_enabled = c.convert;
        config.convert_format = ImageFormat::WebP;
        config.rename_enabled = c.rename;
        config.rename_prefix = c.prefix;
        config.rename_counter_enabled = c.counter;
        const auto job = build_processing_job({"/a/1.jpg"}, std::nullopt, config);
        EXPECT_EQ(existing_files_prompt_applies(job, config), c.applies)
            << c.behavior.name() << c.convert << c.rename << c.prefix << c.counter;
    }
}

class BatchJobFiles : public ::testing::Test {
  protected:
    // Each test gets its own folder, named by process id and test name. It is cleared before and
    // after the test, with in/sub created ready.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zintavel-batchjob-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "in" / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Creates missing parents and writes one byte, so the path exists as a regular file.
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path dir_;
};

TEST_F(BatchJobFiles, PredictsCollisionsInTheOutputFolder) {
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(dir_ / "in" / ("p" + std::to_string(i) + ".jpg"));
        touch(files.back());
    }
    JobConfig config;
    // The default config has no chosen folder, so predictions look in in/processed beside the
    // inputs.
    auto job = build_processing_job(files, std::nullopt, config);
    EXPECT_TRUE(predict_existing_outputs(job).empty());  // no output folder yet

    for (int i = 0; i < 3; ++i)
        touch(dir_ / "in" / "processed" / ("p" + std::to_string(i) + ".jpg"));
    // One name gives the singular wording; more names give the plural with a count, names
    // following a blank line.
    EXPECT_EQ(existing_files_prompt({"p0.jpg"}).body,
              "1 file already exists in the output folder:\n\np0.jpg");
    auto names = predict_existing_outputs(job);
    EXPECT_EQ(names, (std::vector<std::string>{"p0.jpg", "p1.jpg", "p2.jpg"}));
    EXPECT_EQ(existing_files_prompt(names).body,
              "3 files already exist in the output folder:\n\np0.jpg\np1.jpg\np2.jpg");
    EXPECT_EQ(existing_files_prompt(names).heading, "Files Already Exist");

    for (int i = 3; i < 12; ++i)
        touch(dir_ / "in" / "processed" / ("p" + std::to_string(i) + ".jpg"));
    names = predict_existing_outputs(job);
    // All twelve files now collide, but only the first ten in input order are returned, ending at
    // p9.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "p9.jpg");
    EXPECT_TRUE(existing_files_prompt(names).body.starts_with(
        "10 files already exist in the output folder (showing first 10):\n\np0.jpg\n"));
}

// With preserve_dirs, a nested input is looked for under the same subfolder of the output. The
// check uses the extension the engine writes, while the reported names stay the input names.
TEST_F(BatchJobFiles, PredictionFollowsPreservedFoldersAndEngineExtensions) {
    const fs::path nested = dir_ / "in" / "sub" / "a.png";
    const fs::path top = dir_ / "in" / "b.jpeg";
    touch(nested);
    touch(top);
    JobConfig config;
    config.preserve_dirs = true;
    const auto job = build_processing_job({nested, top}, std::nullopt, config);
    touch(dir_ / "in" / "processed" / "a.png");  // not where a preserved copy goes
    EXPECT_TRUE(predict_existing_outputs(job).empty());
    touch(dir_ / "in" / "processed" / "sub" / "a.png");
    touch(dir_ / "in" / "processed" / "b.jpg");  // the engine writes .jpeg as .jpg
    EXPECT_EQ(predict_existing_outputs(job), (std::vector<std::string>{"a.png", "b.jpeg"}));
}

// Only "overwrite" and "skip" choose those actions. Any other answer, including "close" and empty
// text, falls back to AutoRename.
TEST(BatchJob, PromptResponses) {
    EXPECT_EQ(overwrite_for_response("overwrite"), OverwriteAction::Overwrite);
    EXPECT_EQ(overwrite_for_response("skip"), OverwriteAction::Skip);
    EXPECT_EQ(overwrite_for_response("rename"), OverwriteAction::AutoRename);
    EXPECT_EQ(overwrite_for_response("close"), OverwriteAction::AutoRename);
    EXPECT_EQ(overwrite_for_response(""), OverwriteAction::AutoRename);
}

}  // namespace
}  // namespace zintavel::gtk
