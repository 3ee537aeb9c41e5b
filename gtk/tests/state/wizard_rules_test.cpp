// Navigation rules of the wizard, the indicator's step list, the button
// looks and the Output summary lines, without a display.
#include "state/model/wizard_rules.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zintavel::gtk {
namespace {

// The default JobConfig enables some operations, so each test switches every operation off first
// and turns on only what it checks.
JobConfig all_off() {
    JobConfig c;
    c.resize_enabled = c.adjustments_enabled = c.convert_enabled = c.compress_enabled = false;
    c.metadata_enabled = c.watermark_enabled = c.rename_enabled = false;
    return c;
}

// Lists the step indices shown for a config, in order, by asking is_step_visible for each of the
// kStepCount steps.
std::vector<size_t> visible(const JobConfig& c) {
    std::vector<size_t> out;
    for (size_t s = 0; s < kStepCount; ++s)
        if (is_step_visible(s, c)) out.push_back(s);
    return out;
}

TEST(WizardRules, VisibleStepsFollowFlagsAndPreset) {
    JobConfig defaults;
    // Defaults show Resize (2), Compress (5) and Metadata (6) alongside the fixed first two steps
    // and Output (9).
    EXPECT_EQ(visible(defaults), (std::vector<size_t>{0, 1, 2, 5, 6, 9}));
    EXPECT_EQ(visible(all_off()), (std::vector<size_t>{0, 1, 9}));
    JobConfig every = defaults;
    every.adjustments_enabled = every.convert_enabled = every.watermark_enabled =
        every.rename_enabled = true;
    EXPECT_EQ(visible(every).size(), kStepCount);
    every.preset_applied = true;
    // An applied preset hides every operation step, even with all switches on.
    EXPECT_EQ(visible(every), (std::vector<size_t>{0, 1, 9}));
}

// Each operation switch shows its own step and no other.
TEST(WizardRules, EachSwitchShowsItsOwnStep) {
    struct Case {
        bool JobConfig::*flag;
        size_t step;
        const char* name;
    };
    const Case cases[] = {
        {&JobConfig::resize_enabled, 2, "Resize"},
        {&JobConfig::adjustments_enabled, 3, "Adjustments"},
        {&JobConfig::convert_enabled, 4, "Convert"},
        {&JobConfig::compress_enabled, 5, "Compress"},
        {&JobConfig::metadata_enabled, 6, "Metadata"},
        {&JobConfig::watermark_enabled, 7, "Watermark"},
        {&JobConfig::rename_enabled, 8, "Rename"},
    };
    for (const auto& tc : cases) {
        JobConfig c = all_off();
        c.*tc.flag = true;
        EXPECT_EQ(visible(c), (std::vector<size_t>{0, 1, tc.step, 9})) << tc.name;
        // The step's name in WizardState matches the switch, tying each index to its page.
        EXPECT_EQ(WizardState().step_names[tc.step], tc.name);
    }
}

TEST(WizardRules, NextAndBackWalkVisibleSteps) {
    // Resize and Compress on, everything else off.
    JobConfig c = all_off();
    c.resize_enabled = c.compress_enabled = true;
    WizardState w;
    std::vector<size_t> forward;
    // Walks Next from step 0 until it returns nothing, collecting each target.
    while (auto next = next_step_target(w, c)) {
        forward.push_back(*next);
        w.current_step = *next;
    }
    EXPECT_EQ(forward, (std::vector<size_t>{1, 2, 5, 9}));
    // Back from Output skips the hidden steps 6–8 and lands on Compress.
    EXPECT_EQ(prev_step_target(w, c), 5u);
    c.metadata_enabled = true;
    w.current_step = 5;
    // Visibility is read on each call, so switching Metadata on makes it the next stop at once.
    EXPECT_EQ(next_step_target(w, c), 6u);

    w.current_step = 0;
    EXPECT_EQ(prev_step_target(w, c), std::nullopt);
    w.current_step = 9;
    EXPECT_EQ(next_step_target(w, c), std::nullopt);

    JobConfig preset;
    preset.preset_applied = true;
    w.current_step = 1;
    // With a preset, Next from step 1 jumps straight to Output, and Back returns the same way.
    EXPECT_EQ(next_step_target(w, preset), 9u);
    w.current_step = 9;
    EXPECT_EQ(prev_step_target(w, preset), 1u);
}

// goto_step_target takes a 1-based number, so n=1 means step 0. Zero, negatives and numbers past
// the last step give nothing.
TEST(WizardRules, GotoNeedsVisitedVisibleTarget) {
    JobConfig c;  // adjustments off by default
    WizardState w;
    // Steps 0–3 have been visited. Step 3 is Adjustments, hidden by default.
    w.visited = {true, true, true, true, false, false, false, false, false, false};
    struct Case {
        int32_t n;
        std::optional<size_t> target;
    } cases[] = {
        {0, std::nullopt},  {-3, std::nullopt}, {1, 0u}, {2, 1u}, {3, 2u},
        {4, std::nullopt},  // adjustments off
        {6, std::nullopt},  // compress visible but not visited
        {11, std::nullopt}, {10, std::nullopt},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(goto_step_target(tc.n, w, c), tc.target) << "n=" << tc.n;
    c.adjustments_enabled = true;
    // Once Adjustments is on, n=4 reaches step 3, which was already visited.
    EXPECT_EQ(goto_step_target(4, w, c), 3u);
}

TEST(WizardRules, IndicatorListsAllStepsOnlyOnTheFirst) {
    JobConfig c;
    c.preset_applied = true;
    WizardState w;
    // On the first step the indicator lists every step. Later it lists only the visible ones: 0, 1
    // and 9 with a preset.
    EXPECT_EQ(indicator_steps(0, w, c).size(), kStepCount);
    const auto later = indicator_steps(1, w, c);
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[2], (std::pair<size_t, std::string>{9, "Output"}));
}

// Called with the current step and the step count. The last of 10, index 9, turns Next into
// Process.
TEST(WizardRules, NavButtonLooks) {
    EXPECT_EQ(nav_button_look(0, 10).back_visible, false);
    EXPECT_EQ(nav_button_look(0, 10).next_label, "Next");
    EXPECT_EQ(nav_button_look(4, 10).next_tooltip, "Go to next step (Alt+Right)");
    const auto last = nav_button_look(9, 10);
    EXPECT_TRUE(last.back_visible);
    EXPECT_EQ(last.next_label, "Process");
    EXPECT_EQ(last.next_tooltip, "Start processing (Ctrl+Enter)");
}

TEST(WizardRules, OutputSummaryLines) {
    using Lines = std::vector<std::string>;
    JobConfig only_compress = all_off();
    only_compress.compress_enabled = only_compress.metadata_enabled = true;
    EXPECT_EQ(operation_summary_lines(only_compress),
              (Lines{"Compress (Medium)", "Strip all metadata"}));
    EXPECT_TRUE(operation_summary_lines(all_off()).empty());

    JobConfig c = all_off();
    c.resize_enabled = true;
    c.resize_width = 800;
    EXPECT_EQ(operation_summary_lines(c), (Lines{"Resize to 800px wide"}));
    c.resize_height = 600;
    EXPECT_EQ(operation_summary_lines(c), (Lines{"Resize to 800x600"}));
    // A height alone resizes by height, so the summary says so.
    c.resize_width = 0;
    // With a zero width, the height alone is named. With both zero, resize adds no line.
    EXPECT_EQ(operation_summary_lines(c), (Lines{"Resize to 600px high"}));
    c.resize_height = 0;
    EXPECT_TRUE(operation_summary_lines(c).empty());

    JobConfig order = all_off();
    order.convert_enabled = true;
    order.convert_format = ImageFormat::WebP;
    order.metadata_enabled = true;
    order.metadata_mode = MetadataMode::Custom;
    order.watermark_enabled = true;
    order.watermark_text = "© Me";
    order.rename_enabled = true;
    order.rename_prefix = "pre_";
    order.adjustments_enabled = true;
    order.brightness = 25;
    order.contrast = -10;
    order.rotation = Rotation::Cw180;
    order.flip = Flip::Vertical;
    order.crop_aspect_ratio = CropRatio::SixteenNine;
    order.canvas_padding = 20;
    // Lines come in a fixed order: convert, metadata, watermark and rename first, then the
    // adjustments from rotation to padding, regardless of which were set first.
    EXPECT_EQ(operation_summary_lines(order),
              (Lines{"Convert to WebP", "Custom metadata stripping", "Watermark: \"© Me\"",
                     "Rename: pre_...", "Rotate 180", "Flip vertical", "Brightness +25",
                     "Contrast -10", "Crop 16:9", "Padding 20px"}));

    JobConfig rename = all_off();
    rename.rename_enabled = true;
    // No counter: nothing about the rename is sequential.
    EXPECT_EQ(operation_summary_lines(rename), (Lines{"Rename"}));
    rename.rename_counter_enabled = true;
    EXPECT_EQ(operation_summary_lines(rename), (Lines{"Sequential rename"}));
    rename.rename_template = "{name}_{counter}";
    EXPECT_EQ(operation_summary_lines(rename), (Lines{"Rename: {name}_{counter}"}));

    // Rotation and flip count only with adjustments on; an empty text
    // watermark lists nothing.
    JobConfig hidden = all_off();
    hidden.rotation = Rotation::Cw90;
    hidden.flip = Flip::Horizontal;
    hidden.watermark_enabled = true;
    // Rotation and flip are ignored with adjustments off, and a text watermark with no text lists
    // nothing.
    EXPECT_TRUE(operation_summary_lines(hidden).empty());
    hidden.watermark_use_image = true;
    EXPECT_EQ(operation_summary_lines(hidden), (Lines{"Image watermark"}));
}

TEST(WizardRules, ImagesToProcessCountsIncludedReadableFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-count-test";
    std::filesystem::create_directories(dir);
    // a.jpg holds 1536 bytes and b.jpg two. missing.jpg is never created.
    std::ofstream(dir / "a.jpg") << std::string(1536, 'x');
    std::ofstream(dir / "b.jpg") << "xx";
    AppState state;
    *state.loaded_files = {dir / "a.jpg", dir / "b.jpg", dir / "missing.jpg"};
    // b.jpg is marked excluded, so the count sees it as left out of the batch.
    state.excluded_files->insert(dir / "b.jpg");
    EXPECT_EQ(images_to_process_text(state), "2 images (1.5 KB)");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
