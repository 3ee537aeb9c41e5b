/*
 * Checks where ProcessingJob places each source's output and which extension it gets, what a new
 * job holds before any setting is made, and when an adjustments setting counts as active. The path
 * cases are run through output_path_for, once for file names and extensions, once for keeping
 * folders below the input folder.
 */
#include "records/job.hpp"

#include <gtest/gtest.h>

namespace zintavel {
namespace {

TEST(OutputPath, NameAndExtension) {
    struct Case {
        std::string source;
        std::optional<ImageFormat> format;
        std::string want;
    };
    // A given format's extension replaces only the last one, so archive.tar.png becomes
    // archive.tar.webp. Without a format the source's extension stays, or becomes "bin" when there
    // is none or it is unreadable. A name starting with a dot counts as having no extension. An
    // unreadable stem or ".." is named "output".
    const Case cases[] = {
        {"/in/photo.JPEG", ImageFormat::Jpeg, "/out/photo.jpg"},
        {"/in/photo.JPEG", std::nullopt, "/out/photo.JPEG"},
        {"/in/README", std::nullopt, "/out/README.bin"},
        {"/in/README", ImageFormat::Png, "/out/README.png"},
        {"/in/archive.tar.png", ImageFormat::WebP, "/out/archive.tar.webp"},
        {"/in/.hidden", std::nullopt, "/out/.hidden.bin"},
        {"/in/.hidden.png", ImageFormat::Tiff, "/out/.hidden.tiff"},
        {"/in/bad\xff.png", ImageFormat::Avif, "/out/output.avif"},
        {"/in/ok.p\xffg", std::nullopt, "/out/ok.bin"},
        {"/in/..", ImageFormat::Gif, "/out/output.gif"},
    };
    ProcessingJob job;
    job.input_dir = "/in";
    job.output_dir = "/out";
    for (const auto& c : cases)
        EXPECT_EQ(job.output_path_for(ImageSource::from_path(c.source), c.format).native(), c.want)
            << c.source;
}

TEST(OutputPath, PreservesFoldersBelowInput) {
    struct Case {
        std::string input_dir;
        std::string source;
        bool preserve;
        std::string want;
    };
    // With preserve on, the part of the source path below input_dir is kept; a source outside it,
    // or any case without preserve, keeps only the file name. A relative input folder matches only
    // the same relative spelling: "in" matches in/a/c.png, "./in" does not. An empty input folder
    // keeps folders of relative sources only.
    const Case cases[] = {
        {"/in", "/in/a/b/c.png", true, "/out/a/b/c.webp"},
        {"/in", "/in/c.png", true, "/out/c.webp"},
        {"/in", "/elsewhere/c.png", true, "/out/c.webp"},
        {"/in", "/in/a/b/c.png", false, "/out/c.webp"},
        // Whole components only: /inbox is not inside /in.
        {"/in", "/inbox/a/c.png", true, "/out/c.webp"},
        // Trailing and repeated slashes and "." parts do not change components.
        {"/in/", "/in/a/c.png", true, "/out/a/c.webp"},
        {"/in/.", "/in//a/./c.png", true, "/out/a/c.webp"},
        {"in", "in/a/c.png", true, "/out/a/c.webp"},
        {"./in", "in/a/c.png", true, "/out/c.webp"},
        // A rest that would leave the output folder is not kept.
        {"/in", "/in/../etc/c.png", true, "/out/c.webp"},
        {"", "/a/c.png", true, "/out/c.webp"},
        {"", "a/c.png", true, "/out/a/c.webp"},
    };
    for (const auto& c : cases) {
        ProcessingJob job;
        job.input_dir = c.input_dir;
        job.output_dir = "/out";
        job.preserve_directory_structure = c.preserve;
        EXPECT_EQ(job.output_path_for(ImageSource::from_path(c.source), ImageFormat::WebP).native(),
                  c.want)
            << c.input_dir << " " << c.source;
    }
}

// A new job sets no optional stage, resizes with Lanczos3, auto-renames on a name clash, keeps
// folders flat, writes baseline JPEG, leaves DPI at 0, and uses AVIF speed 6.
TEST(ProcessingJob, NeutralStartingValues) {
    const ProcessingJob job;
    EXPECT_TRUE(job.sources.empty());
    EXPECT_FALSE(job.adjustments || job.resize || job.rotation || job.flip || job.convert ||
                 job.compress || job.metadata || job.watermark || job.rename);
    EXPECT_EQ(job.resize_algorithm, ResizeAlgorithm::Lanczos3);
    EXPECT_EQ(job.overwrite, OverwriteAction::AutoRename);
    EXPECT_FALSE(job.preserve_directory_structure || job.progressive_jpeg);
    EXPECT_EQ(job.output_dpi, 0u);
    EXPECT_EQ(job.avif_speed, 6);
}

// Changing any single field from its default, whether crop ratio, trimming or brightness, is
// enough to make the adjustments active.
TEST(AdjustmentsConfig, ActiveWhenAnyFieldDiffers) {
    EXPECT_FALSE(AdjustmentsConfig{}.is_active());
    AdjustmentsConfig a;
    a.crop_aspect_ratio = std::pair{16.0, 9.0};
    EXPECT_TRUE(a.is_active());
    AdjustmentsConfig b;
    b.trim_whitespace = true;
    EXPECT_TRUE(b.is_active());
    AdjustmentsConfig c;
    c.brightness = -1;
    EXPECT_TRUE(c.is_active());
}

}  // namespace
}  // namespace zintavel
