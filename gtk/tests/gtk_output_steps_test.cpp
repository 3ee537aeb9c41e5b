// The Convert, Compress and Metadata steps in the real window: controls
// found by their accessible names or row titles write the job settings, the
// job records built from those settings, and each page showing settings
// changed elsewhere when it is shown again. Leaves screenshots in
// ZINTAVEL_SCREENSHOT_DIR when set.
#include <adwaita.h>
#include <gtest/gtest.h>

#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "engine/output_plan.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "preview/compression_view.hpp"
#include "state/forms/convert_choices.hpp"
#include "state/forms/metadata_choices.hpp"
#include "state/forms/quality_levels.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Fixture that builds a real main window for each test at 1000 by 900 and keeps its AppState and
// navigation view. `state_` is a copy of the window's AppState, but its members are reached
// through pointers, so the tests change the files and job settings the window's pages read through
// it. Tests usually fill `loaded_files` or `config()` first, then `show()` a step, then `leave()`
// before changing settings to check that a page reloads them.
class GtkOutputSteps : public GtkWindowTest {
  protected:
    // The base SetUp runs first so the test environment exists before the window is built.
    void SetUp() override {
        GtkWindowTest::SetUp();
        window_ = build_ui(testing::test_application());
        gtk_window_set_default_size(window_, 1000, 900);
        // Nothing may be looked up until the window has a width; before that, page widgets may not
        // be laid out and snapshots would be empty.
        ASSERT_TRUE(
            testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(window_)) > 0; }));
        state_ = window_context(window_)->state;
        // The widget named "tour-content" is the navigation view that `show` pushes onto and
        // `leave` pops.
        view_ = find_widget_by_name(GTK_WIDGET(window_), "tour-content");
    }
    // Writes a synthetic photo under `home_` and returns its path. Red rises from 40 at the left
    // edge to about 240 at the right (x = w/2 gives 140), green rises from 90 to about 210 down
    // the image, and blue alternates 200 and 60 in 24 px checker squares. The encoder is chosen
    // from the extension with its dot dropped ("wide.jpg" gives "jpg"), at quality 90.
    fs::path photo(const std::string& name, uint32_t w, uint32_t h) {
        Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = img.row(y) + x * 3;
                const double fx = double(x) / w, fy = double(y) / h;
                p[0] = static_cast<uint8_t>(40 + 200 * fx);
                p[1] = static_cast<uint8_t>(90 + 120 * fy);
                p[2] = static_cast<uint8_t>(((x / 24 + y / 24) % 2) ? 200 : 60);
            }
        const fs::path p = home_ / name;
        const auto format = *ImageFormat::from_extension(p.extension().native().substr(1));
        EXPECT_TRUE(OutputEncoder().encode_to_file(img, p, format, 90));
        return p;
    }
    // Shows a page through the window's step action, as a step dot does
    // (straight onto the view when its step is switched off), so its map
    // handler runs.
    GtkWidget* show(StepId id) {
        // Pages are looked up in the window's own table, so `id` must be a step the window built.
        GtkWidget* page = window_context(window_)->pages.at(id).root;
        const size_t index = step_index(id);
        // The step is marked visited before the action runs.
        state_.wizard->visited[index] = true;
        auto* group =
            static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(window_), kWinGroupKey));
        // The action takes a 1-based step number, so index 0 is sent as 1.
        g_action_group_activate_action(group, "goto-step",
                                       g_variant_new_int32(static_cast<int32_t>(index + 1)));
        // When the step is switched off the action leaves another page visible; the page is then
        // pushed directly so it still maps and reloads its settings.
        if (compat::navigation_view_get_visible_page(view_) != page)
            compat::navigation_view_push(view_, page);
        // Waits out the page transition so widgets are mapped and sized before the test reads
        // them.
        EXPECT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
        return page;
    }
    // Pops the current page so that the next `show` maps it anew and its map handler reads the
    // settings again.
    void leave() {
        compat::navigation_view_pop(view_);
        EXPECT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
    }
    // Depth-first search for the first preferences row whose title matches exactly; returns null
    // when none matches, which some checks rely on to prove a row is gone.
    static GtkWidget* row_titled(GtkWidget* root, const std::string& title) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == title) found = w;
        });
        return found;
    }
    // Records a non-fatal failure naming the label when nothing carries it, but still returns
    // null, so callers that pass the result on must expect it.
    static GtkWidget* labelled(GtkWidget* root, const char* label) {
        GtkWidget* w = find_widget_by_accessible_label(root, label);
        EXPECT_NE(w, nullptr) << label;
        return w;
    }
    // Waits for a still window, then writes the PNG to ZINTAVEL_SCREENSHOT_DIR when set, else to
    // the test's home folder.
    void snapshot(const char* name) {
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));  // past the page transition
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        const fs::path out = (dir ? fs::path(dir) : home_) / name;
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), out))
            << out << " " << gtk_widget_get_width(GTK_WIDGET(window_));
    }
    // The job settings the window's controls write to.
    JobConfig& config() { return *state_.job_config; }
    // What job assembly builds from the settings now.
    ProcessingJob job() { return build_processing_job({home_ / "a.jpg"}, std::nullopt, config()); }

    // Fields set by SetUp and shared by all tests of the fixture.
    GtkWindow* window_ = nullptr;
    AppState state_;
    GtkWidget* view_ = nullptr;
};

// Four inputs with extensions jpg, JPEG, png and cr2: a.jpg and b.JPEG fall under a single "JPEG
// inputs" row, so the extension's case does not split rows.
TEST_F(GtkOutputSteps, ConvertControlsWriteTheSettings) {
    *state_.loaded_files = {home_ / "a.jpg", home_ / "b.JPEG", home_ / "c.png", home_ / "d.cr2"};
    config().convert_enabled = true;
    GtkWidget* page = show(StepId::Convert);
    // One row per input format, in table order, unknown extensions last.
    GtkWidget* jpeg_row = row_titled(page, "JPEG inputs");
    GtkWidget* png_row = row_titled(page, "PNG inputs");
    ASSERT_TRUE(jpeg_row && png_row && row_titled(page, "CR2 inputs"));
    // The group holding "Progressive JPEG"; it is hidden while the chosen format is not JPEG and
    // shown again when it is.
    GtkWidget* jpeg_group =
        gtk_widget_get_ancestor(row_titled(page, "Progressive JPEG"), ADW_TYPE_PREFERENCES_GROUP);

    // `info` is the widget right after the clamp that holds the card grid.
    GtkWidget* cards = labelled(page, "Output format selection grid");
    GtkWidget* info = gtk_widget_get_next_sibling(gtk_widget_get_ancestor(cards, ADW_TYPE_CLAMP));
    // The highlighted card, the info line and the job agree, however the
    // card was chosen: activated without a click, or selected by the keyboard.
    const auto shows = [&](ImageFormat format) {
        // With nothing selected the index is -1, which no card index equals, so an empty selection
        // fails the check.
        GList* chosen = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(cards));
        const int index =
            chosen ? gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(chosen->data)) : -1;
        g_list_free(chosen);
        EXPECT_EQ(index, static_cast<int>(format_card_index(format))) << format.name();
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(info))), format_info(format));
        EXPECT_EQ(config().convert_format, format);
    };
    // Selecting the child directly takes the keyboard selection path; the activation below takes
    // the other path, and both must update the card, info line and job alike.
    gtk_flow_box_select_child(
        GTK_FLOW_BOX(cards),
        GTK_FLOW_BOX_CHILD(labelled(page, "AVIF: Next-gen format, Best compression")));
    shows(ImageFormat::Avif);
    gtk_widget_activate(labelled(page, "WebP: Modern web format, Excellent compression"));
    shows(ImageFormat::WebP);
    EXPECT_FALSE(gtk_widget_get_visible(jpeg_group));
    // What the batch writes for each input, as the rows promise it.
    const auto written = [&](const char* name) {
        // Builds a job from all loaded files and asks what format it writes for one of them, so
        // the mapping rows are checked against the batch rather than the settings alone.
        const ProcessingJob run =
            build_processing_job(*state_.loaded_files, std::nullopt, config());
        return output_format_for(run, ImageSource::from_path(home_ / name));
    };
    // PNG keeps its format while the JPEG row stays at entry 0, whose subtitle is
    // `kMappingChoices[0]`; JPEG inputs then take the global WebP and PNG stays PNG.
    adw_combo_row_set_selected(ADW_COMBO_ROW(png_row), kMappingKeepOriginal);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(jpeg_row)), 0u);
    EXPECT_EQ(std::string_view(adw_action_row_get_subtitle(ADW_ACTION_ROW(jpeg_row))),
              kMappingChoices[0]);
    EXPECT_EQ(written("a.jpg"), ImageFormat::WebP);
    EXPECT_EQ(written("b.JPEG"), ImageFormat::WebP);
    EXPECT_EQ(written("c.png"), ImageFormat::Png);
    adw_combo_row_set_selected(ADW_COMBO_ROW(png_row), 8);  // BMP
    // The mapping is stored by lower-case extension and combo index.
    EXPECT_EQ(config().format_mappings.at("png"), 8u);
    // Turning conversion off and on again must keep the per-format mapping, as the checks after it
    // show.
    compat::switch_row_set_active(row_titled(page, "Enable Format Conversion"), false);
    EXPECT_FALSE(config().convert_enabled);
    compat::switch_row_set_active(row_titled(page, "Enable Format Conversion"), true);
    EXPECT_TRUE(config().convert_enabled);
    // {png: BMP} overrides: PNG inputs become BMP, the rest the global WebP.
    EXPECT_EQ(written("c.png"), ImageFormat::Bmp);
    EXPECT_EQ(written("a.jpg"), ImageFormat::WebP);
    snapshot("convert-page.png");
    // Still, once the page has taken the keyboard focus.
    shows(ImageFormat::WebP);

    // "Other Formats" clears the cards and the format.
    adw_combo_row_set_selected(ADW_COMBO_ROW(row_titled(page, "Select format")), 5);
    // Index 5 of "Select format" leaves no format chosen, so neither a card nor `convert_format`
    // remains.
    EXPECT_EQ(config().convert_format, std::nullopt);
    GList* selected = gtk_flow_box_get_selected_children(
        GTK_FLOW_BOX(labelled(page, "Output format selection grid")));
    EXPECT_EQ(selected, nullptr);
    g_list_free(selected);

    // Settings changed elsewhere show when the page is shown again.
    leave();
    config().convert_format = ImageFormat::Jpeg;
    config().progressive_jpeg = true;
    config().convert_enabled = false;
    state_.loaded_files->pop_back();
    page = show(StepId::Convert);
    selected = gtk_flow_box_get_selected_children(
        GTK_FLOW_BOX(labelled(page, "Output format selection grid")));
    ASSERT_NE(selected, nullptr);
    // JPEG is card index 1 in the grid.
    EXPECT_EQ(gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(selected->data)), 1);
    g_list_free(selected);
    EXPECT_TRUE(gtk_widget_get_visible(jpeg_group));
    EXPECT_TRUE(compat::switch_row_get_active(row_titled(page, "Progressive JPEG")));
    EXPECT_FALSE(compat::switch_row_get_active(row_titled(page, "Enable Format Conversion")));
    EXPECT_EQ(row_titled(page, "CR2 inputs"), nullptr);
    // The PNG mapping set earlier survives leaving and showing the page again.
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(row_titled(page, "PNG inputs"))), 8u);
}

// Level slider values map to presets: 3 is Medium, 5 is High and 8 is Maximum, as checked below;
// level 6 has no preset and is compared with `level_qualities(6)`.
TEST_F(GtkOutputSteps, CompressLevelAndSlidersAgreeWithTheJob) {
    *state_.loaded_files = {photo("wide.jpg", 1600, 1000), photo("b.png", 300, 200),
                            photo("c.jpg", 640, 480)};
    // The seeded settings already hold the level's values.
    EXPECT_EQ(job().compress, CompressConfig(CompressConfig::Preset{QualityPreset::Medium}));
    GtkWidget* page = show(StepId::Compress);
    GtkWidget* level = labelled(page, "Compression quality, from Low to Maximum");
    GtkWidget* jpeg = labelled(page, "JPEG quality, 1 to 100");
    GtkWidget* effort = labelled(page, "WebP encoding effort, 0 to 6");
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(level)), 3);

    gtk_range_set_value(GTK_RANGE(level), 5);
    EXPECT_EQ(qualities_of(config()), preset_qualities(QualityPreset::High));
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(jpeg)), 85);
    EXPECT_EQ(job().compress, CompressConfig(CompressConfig::Preset{QualityPreset::High}));
    gtk_range_set_value(GTK_RANGE(level), 6);
    EXPECT_EQ(config().jpeg_quality, level_qualities(6).jpeg_quality);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(jpeg)), level_qualities(6).jpeg_quality);

    // A hand-tuned value leaves the level, and the job takes the values as they are.
    gtk_range_set_value(GTK_RANGE(effort), 0);
    EXPECT_EQ(config().webp_effort, 0);
    GtkWidget* description = gtk_widget_get_next_sibling(level);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(description)), kCustomQualityDescription);
    gtk_range_set_value(GTK_RANGE(jpeg), 61);
    const ProcessingJob tuned = job();
    const auto* custom = tuned.compress->get_if<CompressConfig::Custom>();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->jpeg_quality, 61);

    // The preview encodes the newest request and reports its size.
    auto preview = *get_data<std::shared_ptr<preview::CompressionPreview>>(
        labelled(page,
                 "Compression quality comparison. Drag the vertical divider to compare "
                 "original and compressed image. Drag elsewhere to pan."),
        "zintavel-compression-preview");
    GtkWidget* end = preview->end_caption();
    // Encoding runs off the main loop, so the caption is polled for up to 30 s until it shows the
    // newest request (JPEG at 61).
    ASSERT_TRUE(testing::pump_until(
        [&] { return std::string(gtk_label_get_text(GTK_LABEL(end))).starts_with("JPEG Q61: "); },
        30s))
        << gtk_label_get_text(GTK_LABEL(end));
    EXPECT_TRUE(preview->view.after);
    // The 1600 by 1000 photo is shown at 800 by 500, half in each direction.
    EXPECT_EQ(preview->view.before->width, 800);  // 1600 x 1000 at preview size
    EXPECT_EQ(preview->view.before->height, 500);

    // The strip: three images, the second chosen by its accessible name.
    g_signal_emit_by_name(labelled(page, "Preview thumbnail: b.png"), "clicked");
    EXPECT_EQ(preview->selected_thumbnail, 1u);
    EXPECT_NE(
        find_widget_by_accessible_label(page, "Preview thumbnail: b.png (currently selected)"),
        nullptr);
    // b.png is 300 by 200, so its preview source keeps its width of 300.
    ASSERT_TRUE(testing::pump_until([&] { return preview->view.before->width == 300; }, 30s));
    // Thumbnails load on their own; the first one's image ends up holding a paintable.
    ASSERT_TRUE(testing::pump_until([&] {
        GtkWidget* pic =
            find_widget_by_type(labelled(page, "Preview thumbnail: wide.jpg"), GTK_TYPE_IMAGE);
        return gtk_image_get_storage_type(GTK_IMAGE(pic)) == GTK_IMAGE_PAINTABLE;
    }));

    // Settings changed elsewhere: shown again on the next visit, rows follow the formats written.
    leave();
    // After c.jpg is removed both remaining inputs convert to WebP, so only the WebP quality row
    // stays visible and the preview request switches to WebP at the Maximum quality of 95.
    set_quality_level(config(), QualityPreset::Maximum);
    config().convert_enabled = true;
    config().convert_format = ImageFormat::WebP;
    state_.loaded_files->erase(state_.loaded_files->begin() + 2);
    page = show(StepId::Compress);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(level)), 8);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(jpeg)), 95);
    EXPECT_FALSE(gtk_widget_get_visible(row_titled(page, "JPEG Quality")));
    EXPECT_TRUE(gtk_widget_get_visible(row_titled(page, "WebP Quality")));
    EXPECT_EQ(preview->request.format, ImageFormat::WebP);
    ASSERT_TRUE(testing::pump_until(
        [&] { return std::string(gtk_label_get_text(GTK_LABEL(end))).starts_with("WebP Q95: "); },
        30s));
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(row_titled(page, "Per-Format Quality")), TRUE);
    config().convert_enabled = false;
    leave();
    show(StepId::Compress);
    snapshot("compress-page.png");
    // Scrolled to the split view.
    GtkWidget* scroller = gtk_widget_get_ancestor(preview->split_view(), GTK_TYPE_SCROLLED_WINDOW);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj));
    preview->view.divider_position = 0.35;
    gtk_widget_queue_draw(preview->drawing_area());
    snapshot("compress-split-view.png");
}

// With no files loaded, the Convert page shows a placeholder row and the Compress preview shows
// its empty notice; a generation of 0 shows that no preview work was started.
TEST_F(GtkOutputSteps, WithoutImages) {
    GtkWidget* convert = show(StepId::Convert);
    EXPECT_NE(row_titled(convert, "No files loaded"), nullptr);
    GtkWidget* page = show(StepId::Compress);
    auto preview = *get_data<std::shared_ptr<preview::CompressionPreview>>(
        labelled(page,
                 "Compression quality comparison. Drag the vertical divider to compare "
                 "original and compressed image. Drag elsewhere to pan."),
        "zintavel-compression-preview");
    EXPECT_TRUE(gtk_widget_get_visible(preview->empty_notice()));
    EXPECT_FALSE(gtk_widget_get_visible(preview->split_view()));
    EXPECT_EQ(preview->preview_generation, 0u);  // no work started
    snapshot("compress-page-empty.png");
}

// The split view's drag gesture and keys, as the toolkit delivers them.
TEST_F(GtkOutputSteps, SplitViewDragsAndKeys) {
    *state_.loaded_files = {photo("tall.jpg", 400, 1200)};
    GtkWidget* page = show(StepId::Compress);
    GtkWidget* area = labelled(page,
                               "Compression quality comparison. Drag the vertical divider to "
                               "compare original and compressed image. Drag elsewhere to pan.");
    auto preview = *get_data<std::shared_ptr<preview::CompressionPreview>>(
        area, "zintavel-compression-preview");
    // The compressed image must exist before drags and keys are tried.
    ASSERT_TRUE(testing::pump_until([&] { return preview->view.after != nullptr; }, 30s));
    GtkEventController* drag = nullptr;
    GtkEventController* keys = nullptr;
    // The controller list hands out references, so each item is unreferenced at once; the pointers
    // kept stay valid because the area still owns the controllers.
    GListModel* controllers = gtk_widget_observe_controllers(area);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_DRAG(c)) drag = c;
        if (GTK_IS_EVENT_CONTROLLER_KEY(c)) keys = c;
        g_object_unref(c);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(drag && keys);
    const double w = gtk_widget_get_width(area), h = gtk_widget_get_height(area);
    ASSERT_GT(w, 100);
    auto& view = preview->view;

    // A pan far from the divider moves the tall image up and down only, within its limits.
    g_signal_emit_by_name(drag, "drag-begin", w * 0.5 + 40, 100.0);
    g_signal_emit_by_name(drag, "drag-update", 500.0, -5000.0);
    g_signal_emit_by_name(drag, "drag-end", 500.0, -5000.0);
    const CoverFit fit = cover_fit(w, h, view.before->width, view.before->height, {});
    EXPECT_EQ(view.pan_offset.x, 0);
    EXPECT_DOUBLE_EQ(view.pan_offset.y, -fit.limit.y);
    EXPECT_TRUE(view.hint_visible);  // panning keeps the hint

    // A drag 29 px off the divider moves it and hides the hint; it stops at 0.95.
    g_signal_emit_by_name(drag, "drag-begin", w * 0.5 + 29, 100.0);
    g_signal_emit_by_name(drag, "drag-update", w, 0.0);
    EXPECT_DOUBLE_EQ(view.divider_position, 0.95);
    EXPECT_FALSE(view.hint_visible);
    EXPECT_FALSE(gtk_widget_get_visible(preview->hint()));

    // `handled` receives the key signal's return value: Space resets the divider to 0.5, Left
    // moves it by 0.02 to 0.48, and an unrelated key is left unhandled.
    gboolean handled = FALSE;
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_space, 0u, GdkModifierType(0), &handled);
    EXPECT_TRUE(handled);
    EXPECT_DOUBLE_EQ(view.divider_position, 0.5);
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Left, 0u, GdkModifierType(0), &handled);
    EXPECT_DOUBLE_EQ(view.divider_position, 0.48);
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_a, 0u, GdkModifierType(0), &handled);
    EXPECT_FALSE(handled);
}

// The category switches stay hidden until Custom mode is chosen; choosing a preset such as
// Photographer only changes the job's metadata configuration.
TEST_F(GtkOutputSteps, MetadataChoicesWriteTheSettings) {
    GtkWidget* page = show(StepId::Metadata);
    GtkWidget* categories =
        gtk_widget_get_ancestor(row_titled(page, "GPS / Location"), ADW_TYPE_PREFERENCES_GROUP);
    EXPECT_FALSE(gtk_widget_get_visible(categories));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(labelled(page, "Photographer")), TRUE);
    EXPECT_EQ(job().metadata,
              MetadataConfig(MetadataConfig::Custom{true, false, true, false, false}));
    EXPECT_FALSE(gtk_widget_get_visible(categories));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(labelled(page, "Custom")), TRUE);
    EXPECT_TRUE(gtk_widget_get_visible(categories));
    // Custom mode starts with the category defaults shown here, and each switch writes its own
    // field at once.
    EXPECT_TRUE(compat::switch_row_get_active(row_titled(page, "Software")));
    EXPECT_FALSE(compat::switch_row_get_active(row_titled(page, "Camera Info")));
    compat::switch_row_set_active(row_titled(page, "Timestamps"), true);
    EXPECT_TRUE(config().strip_timestamps);
    snapshot("metadata-page.png");

    // Changed elsewhere (a preset): the page shows it when shown again.
    leave();
    config().metadata_mode = MetadataMode::Privacy;
    config().metadata_enabled = false;
    page = show(StepId::Metadata);
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(labelled(page, "Privacy Mode"))));
    EXPECT_FALSE(gtk_widget_get_visible(categories));
    EXPECT_FALSE(compat::switch_row_get_active(row_titled(page, "Enable Metadata Handling")));
    EXPECT_EQ(config().metadata_mode, MetadataMode::Privacy);  // showing wrote nothing back
    EXPECT_TRUE(config().strip_timestamps);
}

}  // namespace
}  // namespace zintavel::gtk
