// Presets in the wizard: a preset into the settings and back, descriptions,
// cards, the drop predicate, replaced files and imported-data checks.
#include "state/model/presets.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "state/job/batch_job.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Pairs each built-in card with a row of the table by index, so the cards must come in the table's
// order; the name check ends the test at the first card out of place.
TEST(Presets, EveryBuiltinAppliesWhatItsCardPromises) {
    // A row gives the five switches a preset should leave on, the width and height expected
    // afterwards, the mode (checked only when resizing) and the rename template (checked only when
    // renaming).
    struct Case {
        const char* name;
        bool resize, convert, compress, metadata, rename;
        uint32_t width, height;
        ResizeMode mode;
        std::string rename_template;
    };
    const std::vector<Case> cases = {
        {"Blog Photos", true, false, true, true, false, 1200, 0, ResizeMode::Exact, ""},
        {"Social Media", true, false, true, true, false, 1080, 1080, ResizeMode::FitInBox, ""},
        {"Web Optimization", false, true, true, true, true, 999, 777, ResizeMode::Exact, ""},
        {"Email Friendly", true, false, true, true, false, 800, 0, ResizeMode::Exact, ""},
        {"Privacy Clean", false, false, false, true, false, 999, 777, ResizeMode::Exact, ""},
        {"Photographer Export", true, false, true, true, true, 2048, 0, ResizeMode::Exact,
         "{exif_date}_{name}_{counter:4}"},
        {"Archive Compress", false, false, true, true, false, 999, 777, ResizeMode::Exact, ""},
        {"Fediverse Ready", true, true, true, true, false, 1920, 1080, ResizeMode::FitInBox, ""},
        {"Print Ready", false, true, true, true, false, 999, 777, ResizeMode::Exact, ""},
    };
    const auto cards = builtin_cards();
    // Nine built-in cards are expected, one per row.
    ASSERT_EQ(cards.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Preset& p = cards[i].preset;
        ASSERT_EQ(p.name, c.name);
        // The label read to assistive technology is the name, a colon and a space, then the
        // description.
        EXPECT_EQ(cards[i].accessible_label, p.name + ": " + p.description);
        JobConfig config;
        // Every value set here differs from what a preset writes: the prefix, watermark, rotation
        // and adjustments must not carry over from earlier settings into the preset's run.
        config.resize_width = 999, config.resize_height = 777;
        config.rename_enabled = true, config.rename_prefix = "old_";
        config.watermark_enabled = true, config.watermark_text = "mine";
        config.rotation = Rotation::Cw90, config.adjustments_enabled = true;
        apply_preset_to_config(config, p);
        EXPECT_EQ(config.resize_enabled, c.resize) << c.name;
        EXPECT_EQ(config.resize_width, c.width) << c.name;
        EXPECT_EQ(config.resize_height, c.height) << c.name;
        // The Exact mode in rows that do not resize is filler and is never compared.
        if (c.resize) {
            EXPECT_EQ(config.resize_mode, c.mode) << c.name;
        }
        EXPECT_EQ(config.convert_enabled, c.convert) << c.name;
        EXPECT_EQ(config.compress_enabled, c.compress) << c.name;
        EXPECT_EQ(config.metadata_enabled, c.metadata) << c.name;
        EXPECT_EQ(config.rename_enabled, c.rename) << c.name;
        // A preset that does not rename leaves the template empty, whatever was typed before.
        EXPECT_EQ(config.rename_template, c.rename ? c.rename_template : "") << c.name;
        EXPECT_FALSE(config.watermark_enabled) << c.name;
        EXPECT_EQ(config.rotation, Rotation::None) << c.name;
        EXPECT_FALSE(config.adjustments_enabled) << c.name;
        // Applying the preset to the settings does not set this flag by itself.
        EXPECT_FALSE(config.preset_applied) << c.name;

        // The job the wizard runs does what the preset does.
        const ProcessingJob job = build_processing_job({"/in/a.jpg"}, std::nullopt, config);
        // Both jobs come from the same preset, one through the wizard's settings and one directly;
        // only the operations are compared, not the sources or output folders.
        const ProcessingJob expected = p.to_job("/in", "/in/processed");
        EXPECT_EQ(job.resize, expected.resize) << c.name;
        EXPECT_EQ(job.convert, expected.convert) << c.name;
        EXPECT_EQ(job.compress, expected.compress) << c.name;
        EXPECT_EQ(job.metadata, expected.metadata) << c.name;
        EXPECT_EQ(job.rename, expected.rename) << c.name;
        EXPECT_EQ(job.watermark, expected.watermark) << c.name;
    }
}

// Custom qualities outside the slider's range: 300.5 for WebP lands at 255 and -4 for AVIF at 0,
// while JPEG 70 passes through.
TEST(Presets, CustomCompressionAndResizeEdges) {
    Preset p;
    CompressConfig::Custom custom;
    custom.jpeg_quality = 70;
    custom.webp_quality = 300.5f;
    custom.avif_quality = -4.0f;
    p.compress = custom;
    p.resize = ResizeConfig::ByHeight{500};
    JobConfig c;
    // The PNG level is recorded before applying to show that this preset does not change it.
    const uint8_t png = c.png_level;
    apply_preset_to_config(c, p);
    EXPECT_EQ(c.jpeg_quality, 70);
    EXPECT_EQ(c.webp_quality, 255);
    EXPECT_EQ(c.avif_quality, 0);
    EXPECT_EQ(c.png_level, png);
    // A height-only resize of 500 clears the width to 0 so that only the height drives the resize.
    EXPECT_EQ(c.resize_width, 0u);
    EXPECT_EQ(c.resize_height, 500u);
}

TEST(Presets, SettingsBecomeAPresetAndBack) {
    JobConfig c;
    c.resize_width = 800, c.resize_height = 600, c.resize_mode = ResizeMode::FitInBox;
    c.allow_upscale = true;
    c.convert_enabled = true, c.convert_format = ImageFormat::WebP;
    set_quality_level(c, QualityPreset::High);
    c.metadata_mode = MetadataMode::Custom, c.strip_gps = true, c.strip_camera = false;
    c.watermark_enabled = true, c.watermark_text = "© me";
    c.watermark_rotation = 30;
    c.rename_enabled = true, c.rename_template = "{name}_{counter:3}";
    c.rename_case = CaseMode::Lower;
    c.rotation = Rotation::Cw180, c.adjustments_enabled = true;

    // The name keeps its leading space, but a description of only spaces counts as none and a
    // summary is generated; with no icon given, user-bookmarks-symbolic is used.
    const Preset p = build_preset_from_config(c, " Holiday", "   ");
    EXPECT_EQ(p.name, " Holiday");
    // Enabled operations are joined with ", " in this order; the metadata part says custom because
    // the metadata mode is Custom.
    EXPECT_EQ(p.description,
              "Resize 800x600, Convert to WebP, Compress High, Metadata: custom, Watermark, "
              "Rename");
    EXPECT_EQ(p.icon, "user-bookmarks-symbolic");
    EXPECT_TRUE(p.is_custom);
    EXPECT_EQ(p.resize, ResizeConfig(ResizeConfig::FitInBox{{800, 600}, true}));
    EXPECT_EQ(p.compress, CompressConfig(CompressConfig::Preset{QualityPreset::High}));
    const auto* text = p.watermark->get_if<WatermarkConfig::Text>();
    ASSERT_NE(text, nullptr);
    // No position was set on the settings, yet the text watermark comes out at BottomRight.
    EXPECT_EQ(text->position, WatermarkPosition::BottomRight);
    // The integer rotation of 30 becomes a custom angle of 30.0.
    EXPECT_EQ(text->rotation, WatermarkRotation(WatermarkRotation::Custom{30.0f}));
    EXPECT_EQ(p.rename->template_, "{name}_{counter:3}");
    EXPECT_EQ(p.rotation, Rotation::Cw180);

    // Applying the preset to fresh settings gives the same preset again.
    JobConfig fresh;
    apply_preset_to_config(fresh, p);
    // Equality here needs every field of the preset to be written into the settings and read back
    // unchanged.
    EXPECT_EQ(build_preset_from_config(fresh, p.name, p.description), p);

    // Every operation off: only the summary text and no operations.
    JobConfig off;
    off.resize_enabled = off.compress_enabled = off.metadata_enabled = false;
    const Preset none =
        build_preset_from_config(off, "x", std::nullopt, "starred-symbolic", "error");
    EXPECT_EQ(none.description, "Custom workflow");
    EXPECT_EQ(none.icon_color, "error");
    EXPECT_FALSE(none.resize || none.compress || none.metadata || none.rename || none.watermark);

    // Default settings: the three parts of the start-up workflow.
    EXPECT_EQ(build_preset_description(JobConfig{}),
              "Resize 1200px wide, Compress Medium, Metadata: strip all");
    // Formats read as users write them, never as the enumeration's names.
    JobConfig png;
    png.resize_enabled = png.compress_enabled = png.metadata_enabled = false;
    png.convert_enabled = true;
    png.convert_format = ImageFormat::Png;
    EXPECT_EQ(build_preset_description(png), "Convert to PNG");
    // Per-format values off the level's row are kept as they are.
    JobConfig tuned;
    // 91 is not the default level's JPEG value, so the compression is stored as Custom with 91
    // rather than as a level.
    tuned.jpeg_quality = 91;
    const Preset tuned_preset = build_preset_from_config(tuned, "t");
    const auto* kept = tuned_preset.compress->get_if<CompressConfig::Custom>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->jpeg_quality, 91);
}

// Once "Save as Preset" stored a width kept from smaller images as a plain
// width, and applying the card enlarged them.
TEST(Presets, SavedPresetDoesWhatItsBatchDid) {
    struct Case {
        const char* what;
        ResizeUnit unit;
        uint32_t width, height, width_percent, height_percent;
        ResizeMode mode;
        bool upscale;
    } cases[] = {
        {"width, small images kept", ResizeUnit::Pixels, 1200, 0, 0, 0, ResizeMode::Exact, false},
        {"height, small images kept", ResizeUnit::Pixels, 0, 800, 0, 0, ResizeMode::Exact, false},
        {"width, upscaling", ResizeUnit::Pixels, 1200, 0, 0, 0, ResizeMode::Exact, true},
        {"fit within box", ResizeUnit::Pixels, 800, 600, 0, 0, ResizeMode::FitInBox, false},
        {"exact size", ResizeUnit::Pixels, 800, 600, 0, 0, ResizeMode::Exact, false},
        {"percent", ResizeUnit::Percent, 1200, 0, 50, 0, ResizeMode::Exact, false},
        {"percent by side", ResizeUnit::Percent, 1200, 0, 50, 25, ResizeMode::FitInBox, true},
    };
    // Two images wider than 1200 and a 200 by 150 one that shows whether small images are
    // enlarged.
    const Dimensions images[] = {{2560, 1600}, {1920, 1280}, {200, 150}};
    for (const auto& c : cases) {
        JobConfig batch;
        batch.resize_unit = c.unit;
        batch.resize_width = c.width, batch.resize_height = c.height;
        batch.resize_width_percent = c.width_percent;
        batch.resize_height_percent = c.height_percent;
        batch.resize_mode = c.mode;
        batch.allow_upscale = c.upscale;
        // Saved to a file and read back, as the store does.
        const auto text = build_preset_from_config(batch, "p").to_json();
        ASSERT_TRUE(text) << c.what;
        const auto saved = Preset::from_json(*text);
        ASSERT_TRUE(saved) << c.what << ": " << saved.error();
        // Applied over settings that differ in every resize field.
        JobConfig later;
        // Every resize field of the later settings is the opposite of the batch's, so any field
        // the preset leaves unset changes the targets compared below.
        later.resize_unit = c.unit == ResizeUnit::Pixels ? ResizeUnit::Percent : ResizeUnit::Pixels;
        later.resize_width = later.resize_height = 333;
        later.resize_width_percent = later.resize_height_percent = 7;
        later.resize_mode = c.mode == ResizeMode::Exact ? ResizeMode::FitInBox : ResizeMode::Exact;
        later.allow_upscale = !c.upscale;
        apply_preset_to_config(later, *saved);
        const auto before = resize_for(batch), after = resize_for(later);
        ASSERT_TRUE(before && after) << c.what;
        // The same three images must get the same target size before saving and after applying.
        for (const Dimensions& d : images)
            EXPECT_EQ(after->target_for(d.width, d.height), before->target_for(d.width, d.height))
                << c.what << " on " << d.width << "x" << d.height;
        EXPECT_EQ(build_preset_description(later), build_preset_description(batch)) << c.what;
    }
    JobConfig half;
    half.resize_unit = ResizeUnit::Percent;
    half.resize_width_percent = 50, half.resize_height_percent = 0;
    // A percentage with no height percentage reads as "Resize 50%".
    EXPECT_EQ(build_preset_description(half), "Resize 50%, Compress Medium, Metadata: strip all");
}

// A Rotate or Flip value left on a switched-off Adjustments page was once
// saved into the preset, which then turned every image its batch had not.
TEST(Presets, SavedPresetTurnsOnlyWhatItsBatchTurned) {
    // stored says whether the batch's own job carried the turn, which then decides what the preset
    // may keep.
    struct Case {
        const char* what;
        bool resize, adjustments;
        Rotation rotation;
        Flip flip;
        bool stored;
    } cases[] = {
        {"adjustments and resize off", false, false, Rotation::Cw90, Flip::Horizontal, false},
        {"adjustments off, flip only", false, false, Rotation::None, Flip::Vertical, false},
        {"adjustments on", false, true, Rotation::Cw90, Flip::Horizontal, true},
        {"resize on", true, false, Rotation::Cw270, Flip::None, true},
        {"both on", true, true, Rotation::Cw180, Flip::Vertical, true},
    };
    for (const auto& c : cases) {
        JobConfig batch;
        batch.resize_enabled = c.resize, batch.adjustments_enabled = c.adjustments;
        batch.compress_enabled = batch.metadata_enabled = false;
        batch.convert_enabled = true, batch.convert_format = ImageFormat::Avif;
        batch.rename_enabled = true, batch.rename_prefix = "x_";
        batch.rotation = c.rotation, batch.flip = c.flip;
        // Rows show that the job keeps the rotation when resize or adjustments are on, and drops
        // it only when both are off.
        const ProcessingJob ran = build_processing_job({"/in/a.jpg"}, std::nullopt, batch);
        EXPECT_EQ(ran.rotation.has_value(), c.stored) << c.what;

        // Saved to a file and read back, as the store does.
        const auto text = build_preset_from_config(batch, "p").to_json();
        ASSERT_TRUE(text) << c.what;
        const auto saved = Preset::from_json(*text);
        ASSERT_TRUE(saved) << c.what;
        // The expected preset value is nullopt when the batch dropped the turn or when the value
        // is the "none" one, so None is never saved.
        const auto kept = [&](auto value, auto none) {
            return c.stored && value != none ? std::optional(value) : std::nullopt;
        };
        EXPECT_EQ(saved->rotation, kept(c.rotation, Rotation::None)) << c.what << ": " << *text;
        EXPECT_EQ(saved->flip, kept(c.flip, Flip::None)) << c.what << ": " << *text;
        if (!c.resize && !c.adjustments) {
            // With both pages off, the summary names only the conversion and the rename.
            EXPECT_EQ(saved->description, "Convert to AVIF, Rename") << c.what;
        }

        // Applied over settings that turn and mirror, the preset's job turns
        // and mirrors as the saved batch did, and the command line's too.
        JobConfig later;
        // The later settings turn and mirror on their own, so a preset that fails to clear or
        // replace them shows up below.
        later.adjustments_enabled = true;
        later.rotation = Rotation::Cw180, later.flip = Flip::Horizontal;
        apply_preset_to_config(later, *saved);
        const ProcessingJob again = build_processing_job({"/in/a.jpg"}, std::nullopt, later);
        const ProcessingJob command_line = saved->to_job("/in", "/in/processed");
        // A missing rotation or flip counts as None, so nullopt and None compare equal.
        for (const ProcessingJob* job : {&again, &command_line}) {
            EXPECT_EQ(job->rotation.value_or(Rotation::None), ran.rotation.value_or(Rotation::None))
                << c.what;
            EXPECT_EQ(job->flip.value_or(Flip::None), ran.flip.value_or(Flip::None)) << c.what;
        }
    }
}

TEST(Presets, UserCardsKeepOnlyCustomPresetsWithTheirOwnCopy) {
    std::vector<Preset> listed(3);
    listed[0].name = "A", listed[1].name = "B", listed[2].name = "C";
    // A and C keep the default flag and B, marked not custom, is dropped, which leaves two cards.
    listed[1].is_custom = false;
    listed[2].resize = ResizeConfig::ByWidth{640};
    const auto cards = user_cards(listed);
    ASSERT_EQ(cards.size(), 2u);
    // The second card carries C's own copy, resize included.
    EXPECT_EQ(cards[1].preset, listed[2]);
    // A failed listing yields no cards rather than an error.
    EXPECT_TRUE(user_cards(std::unexpected(ZintavelError(ZintavelError::Preset{"x"}))).empty());
}

TEST(Presets, DroppedFileNames) {
    struct Case {
        const char* path;
        bool taken;
    };
    // The extension must match in lower case, must be last and must follow a non-empty name.
    for (const Case c :
         {Case{"/a/holiday.zintavel-preset", true}, Case{"/a/holiday.ZINTAVEL-PRESET", false},
          Case{"/a/holiday.json", false}, Case{"/a/.zintavel-preset", false},
          Case{"holiday.zintavel-preset.txt", false}})
        EXPECT_EQ(is_preset_file(c.path), c.taken) << c.path;
    // The export name is the preset name as written, spaces kept, plus the extension.
    EXPECT_EQ(export_file_name("Holiday Web"), "Holiday Web.zintavel-preset");
}

TEST(Presets, ReplacedFilesAndImportedWatermarks) {
    // A folder of its own: other builds may run this test at the same time.
    std::string pattern = (fs::temp_directory_path() / "zintavel-presets-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const storage::PresetStore store(dir);
    Preset saved;
    saved.name = "Trip/Web";
    ASSERT_TRUE(store.save(saved));
    EXPECT_EQ(preset_replaced_by(store, "Trip_Web"), "Trip/Web");
    EXPECT_EQ(preset_replaced_by(store, "Trip/Web"), "Trip/Web");
    // Nothing is replaced when no stored preset matches.
    EXPECT_EQ(preset_replaced_by(store, "Other"), std::nullopt);

    Preset imported;
    WatermarkConfig::Image image;
    // An image watermark pointing at a folder fails the check.
    image.path = dir;  // a folder
    imported.watermark = image;
    EXPECT_FALSE(check_imported_preset(imported));
    image.path = dir / "logo.png";
    imported.watermark = image;
    EXPECT_FALSE(check_imported_preset(imported));
    std::ofstream(dir / "logo.png") << "x";
    EXPECT_TRUE(check_imported_preset(imported));
    // A preset without a watermark has nothing to check and passes.
    imported.watermark.reset();
    EXPECT_TRUE(check_imported_preset(imported));
    // The store's folder is removed so repeated runs start empty.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
