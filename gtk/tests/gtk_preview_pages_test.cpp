// The Resize and Adjustments steps in the real window: controls found by
// their accessible names write JobConfig and the job a batch would run,
// controls follow JobConfig when the page is shown again, and a preview
// picture appears; the layout of the preview pages and the decode they
// share. The Watermark step's own tests are in gtk_watermark_preview_test.cpp.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "engine/executor.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "preview/fitted_picture.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "preview_pages_fixture.hpp"
#include "state/forms/resize_form.hpp"
#include "state/job/batch_job.hpp"
#include "state/job/preview_settings.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using GtkPreviewPages = PreviewPagesTest;

// The caption under a Resize preview: the picture sits in its box, the box
// under the placeholder's overlay, the caption below that.
GtkWidget* caption_of(GtkWidget* picture) {
    return gtk_widget_get_next_sibling(gtk_widget_get_parent(gtk_widget_get_parent(picture)));
}

TEST_F(GtkPreviewPages, Adjustments) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.adjustments.root;
    GtkWidget* picture = picture_of(page, "Adjustments preview - press Space to cycle images");
    ASSERT_TRUE(picture);
    GtkWidget* brightness = control(page, "Brightness adjustment, -100 to +100");
    GtkWidget* rotate = control(page, "Rotate");

    // No images: the controls are greyed, the enable switch is not.
    show_step(w, 3);
    EXPECT_FALSE(gtk_widget_is_sensitive(brightness));
    EXPECT_TRUE(gtk_widget_is_sensitive(control(page, "Enable Adjustments")));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(find_widget_by_type(
                     gtk_widget_get_parent(gtk_widget_get_parent(picture)), GTK_TYPE_LABEL))),
                 "No images loaded");

    *ui.state.loaded_files = {write_photo("one.jpg", 800, 600), write_photo("two.jpg", 300, 500)};
    show_step(w, 2);
    show_step(w, 3);
    EXPECT_TRUE(gtk_widget_is_sensitive(brightness));
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    GdkPaintable* first = gtk_picture_get_paintable(GTK_PICTURE(picture));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(first), 1024);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(first), 768);
    // The picture holds the render's own pixels, blue, green, red and alpha
    // as the toolkit reads them.
    {
        auto source = preview::load_preview_source(ui.state.loaded_files->front());
        ASSERT_TRUE(source);
        auto rendered = preview::render_adjustments(
            **source, preview_settings::adjustments(*ui.state.job_config));
        ASSERT_TRUE(rendered);
        GdkTexture* full = preview::fitted_picture_full(first);
        ASSERT_NE(full, nullptr);
        std::vector<uint8_t> shown(size_t{1024} * 768 * 4);
        gdk_texture_download(full, shown.data(), 1024 * 4);
        int worst = 0;
        for (uint32_t y = 0; y < 768; ++y)
            for (uint32_t x = 0; x < 1024; ++x) {
                const uint8_t* s = shown.data() + (size_t{y} * 1024 + x) * 4;
                const uint8_t* r = rendered->row(y) + x * 4;
                for (int c : {0, 1, 2})
                    worst = std::max(worst, std::abs(int(s[2 - c]) - int(r[c])));
                worst = std::max(worst, std::abs(int(s[3]) - int(r[3])));
            }
        EXPECT_EQ(worst, 0);
    }
    // Once laid out, the picture is drawn from the worker's copy at the size
    // it is shown, not scaled from the full picture at every frame; the
    // full picture still gives its size.
    EXPECT_TRUE(testing::pump_until([&] {
        return preview::fitted_picture_drew_fitted(gtk_picture_get_paintable(GTK_PICTURE(picture)));
    }));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(gtk_picture_get_paintable(GTK_PICTURE(picture))),
              1024);

    // Each control writes JobConfig, and the batch job carries it.
    compat::switch_row_set_active(control(page, "Enable Adjustments"), false);
    EXPECT_FALSE(ui.state.job_config->adjustments_enabled);
    compat::switch_row_set_active(control(page, "Enable Adjustments"), true);
    adw_combo_row_set_selected(ADW_COMBO_ROW(rotate), 1);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Flip")), 2);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Crop to Aspect Ratio")), 1);
    gtk_range_set_value(GTK_RANGE(brightness), 24.6);
    gtk_range_set_value(GTK_RANGE(control(page, "Saturation adjustment, -100 to +100")), -100);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(page, "Sepia effect toggle")), TRUE);
    compat::switch_row_set_active(control(page, "Trim Whitespace"), true);
    compat::spin_row_set_value(row(page, "Canvas Padding"), 40);
    const JobConfig& c = *ui.state.job_config;
    EXPECT_TRUE(c.adjustments_enabled);
    EXPECT_EQ(c.rotation, Rotation::Cw90);
    EXPECT_EQ(c.flip, Flip::Vertical);
    EXPECT_EQ(c.crop_aspect_ratio, CropRatio::Square);
    EXPECT_EQ(c.brightness, 25);
    EXPECT_EQ(c.saturation, -100);
    EXPECT_TRUE(c.sepia);
    EXPECT_TRUE(c.trim_whitespace);
    EXPECT_EQ(c.canvas_padding, 40u);
    const ProcessingJob job = build_processing_job(*ui.state.loaded_files, std::nullopt, c);
    ASSERT_TRUE(job.adjustments);
    EXPECT_EQ(job.adjustments->crop_aspect_ratio, (std::pair{1.0, 1.0}));
    EXPECT_EQ(job.adjustments->brightness, 25);
    EXPECT_EQ(*job.rotation, Rotation::Cw90);
    EXPECT_EQ(*job.flip, Flip::Vertical);

    // The square crop, padded by 40 on each side, reaches the picture.
    ASSERT_TRUE(testing::pump_until([&] {
        GdkPaintable* p = gtk_picture_get_paintable(GTK_PICTURE(picture));
        return p && gdk_paintable_get_intrinsic_width(p) == 768 + 80;
    }));
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(gtk_picture_get_paintable(GTK_PICTURE(picture))),
              768 + 80);

    // The reset button of a moved slider.
    GtkWidget* reset = control(page, "Reset Brightness to 0");
    EXPECT_TRUE(gtk_widget_get_sensitive(reset));
    g_signal_emit_by_name(reset, "clicked");
    EXPECT_EQ(c.brightness, 0);
    EXPECT_FALSE(gtk_widget_get_sensitive(reset));
    screenshot(w, "adjustments-preview.png");

    // Settings changed elsewhere (a preset, a queued batch) show when the
    // page comes back.
    show_step(w, 2);
    ui.state.job_config->rotation = Rotation::Cw270;
    ui.state.job_config->contrast = -30;
    ui.state.job_config->sepia = false;
    show_step(w, 3);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(rotate)), 3u);
    EXPECT_DOUBLE_EQ(
        gtk_range_get_value(GTK_RANGE(control(page, "Contrast adjustment, -100 to +100"))), -30);
    EXPECT_FALSE(
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control(page, "Sepia effect toggle"))));
    EXPECT_EQ(ui.state.job_config->contrast, -30) << "showing the page writes nothing back";
}

TEST_F(GtkPreviewPages, Resize) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.resize.root;
    GtkWidget* picture = picture_of(page, "Resize preview - click to cycle images");
    ASSERT_TRUE(picture);
    GtkWidget* width = control(page, "Width");
    GtkWidget* height = control(page, "Height");
    const auto set = [](GtkWidget* spin, double value) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    };
    const auto shown = [](GtkWidget* spin) {
        return gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
    };
    const JobConfig& c = *ui.state.job_config;

    // No images: the placeholder asks for some; no preview.
    show_step(w, 2);
    EXPECT_FALSE(gtk_widget_get_visible(picture));

    *ui.state.loaded_files = {write_photo("wide.jpg", 2000, 1500),
                              write_photo("tall.jpg", 600, 900)};
    show_step(w, 3);
    show_step(w, 2);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));

    // The lock: a width typed is every image's width, the height follows
    // each image's shape and shows what it is for the image in the preview.
    set(width, 1000);
    EXPECT_EQ(c.resize_width, 1000u);
    EXPECT_EQ(c.resize_height, 0u);
    EXPECT_DOUBLE_EQ(shown(height), 750);
    set(height, 600);
    EXPECT_EQ(c.resize_width, 0u);
    EXPECT_EQ(c.resize_height, 600u);
    EXPECT_DOUBLE_EQ(shown(width), 800);

    // Percent: the same percentage of each image's own size.
    g_signal_emit_by_name(control(page, "Percentage"), "clicked");
    EXPECT_DOUBLE_EQ(shown(width), 40);
    EXPECT_DOUBLE_EQ(shown(height), 40);
    set(width, 700);  // 14000 px of the first image, past the pixel limit
    EXPECT_DOUBLE_EQ(shown(width), 700);
    EXPECT_DOUBLE_EQ(shown(height), 700);
    EXPECT_EQ(build_processing_job(*ui.state.loaded_files, std::nullopt, c).resize,
              ResizeConfig(ResizeConfig::Percent{700, 700, kResizePixelLimit}));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption_of(picture))),
                 "2000 x 1500 -> 10000 x 7500 (500%) (clamped) [1/2]");
    g_signal_emit_by_name(control(page, "Pixels"), "clicked");
    EXPECT_DOUBLE_EQ(shown(width), 10000);
    EXPECT_EQ(c.resize_width, 10000u);
    EXPECT_EQ(c.resize_height, 0u);

    // A preset fills both fields; Blog Standard leaves the height to the image.
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Category")), 2);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Size")), 4);
    EXPECT_EQ(c.resize_width, 800u);
    EXPECT_EQ(c.resize_height, 0u);
    GtkWidget* caption = caption_of(picture);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "2000 x 1500 -> 800 x 600 (40%) [1/2]");

    // Height alone previews what the job does: a resize by height.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(page, "Lock aspect ratio")), FALSE);
    set(width, 0);
    set(height, 300);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "2000 x 1500 -> 400 x 300 (20%) [1/2]");
    const ProcessingJob job = build_processing_job(*ui.state.loaded_files, std::nullopt, c);
    ASSERT_TRUE(job.resize);
    // Upscaling is off: a limit on the height, smaller images keep their size.
    EXPECT_EQ(*job.resize, ResizeConfig(ResizeConfig::FitInBox{
                               {std::numeric_limits<uint32_t>::max(), 300}, false}));
    const auto shows = [&](int width, int height) {
        return testing::pump_until([&] {
            GdkPaintable* p = gtk_picture_get_paintable(GTK_PICTURE(picture));
            return p && gdk_paintable_get_intrinsic_width(p) == width &&
                   gdk_paintable_get_intrinsic_height(p) == height;
        });
    };
    ASSERT_TRUE(shows(400, 300));
    // The tall image's preview is drawn in the same box: the page does not
    // move under the fields while they are edited.
    ASSERT_TRUE(testing::wait_frames(picture));
    const int box_width = gtk_widget_get_width(picture);
    const int box_height = gtk_widget_get_height(picture);
    auto* preview = get_data<std::shared_ptr<steps::LivePreview>>(picture, "zintavel-live-preview");
    ASSERT_TRUE(preview);
    (*preview)->cycle();
    ASSERT_TRUE(shows(200, 300));
    ASSERT_TRUE(testing::wait_frames(picture));
    EXPECT_EQ(gtk_widget_get_width(picture), box_width);
    EXPECT_EQ(gtk_widget_get_height(picture), box_height);
    (*preview)->cycle();
    ASSERT_TRUE(shows(400, 300));

    // Mode, upscaling, filter and resolution.
    set(width, 1920);
    set(height, 1080);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Mode")), 1);
    compat::switch_row_set_active(control(page, "Allow Upscaling"), true);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Resize Algorithm")), 2);
    compat::spin_row_set_value(row(page, "DPI"), 300.7);
    EXPECT_EQ(c.resize_mode, ResizeMode::FitInBox);
    EXPECT_TRUE(c.allow_upscale);
    EXPECT_EQ(c.resize_algorithm, ResizeAlgorithm::Bilinear);
    EXPECT_EQ(c.output_dpi, 300u);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(width), "Maximum width");
    const ProcessingJob fit = build_processing_job(*ui.state.loaded_files, std::nullopt, c);
    EXPECT_EQ(*fit.resize, ResizeConfig(ResizeConfig::FitInBox{{1920, 1080}, true}));
    EXPECT_EQ(fit.resize_algorithm, ResizeAlgorithm::Bilinear);
    EXPECT_EQ(fit.output_dpi, 300u);

    // Both sizes 0: nothing to preview.
    set(width, 0);
    set(height, 0);
    EXPECT_FALSE(gtk_widget_get_visible(picture));
    // In percent the percentages decide: one typed previews, none does not.
    g_signal_emit_by_name(control(page, "Percentage"), "clicked");
    set(width, 50);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "2000 x 1500 -> 1000 x 750 (50%) [1/2]");
    set(width, 0);
    EXPECT_FALSE(gtk_widget_get_visible(picture));
    g_signal_emit_by_name(control(page, "Pixels"), "clicked");

    // Changed elsewhere: the page shows it when it comes back.
    ui.state.job_config->resize_width = 640;
    ui.state.job_config->resize_height = 480;
    ui.state.job_config->resize_mode = ResizeMode::Exact;
    show_step(w, 3);
    show_step(w, 2);
    EXPECT_DOUBLE_EQ(shown(width), 640);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(control(page, "Mode"))), 0u);
    ASSERT_TRUE(testing::pump_until([&] {
        GdkPaintable* p = gtk_picture_get_paintable(GTK_PICTURE(picture));
        return gtk_widget_get_visible(picture) && p && gdk_paintable_get_intrinsic_width(p) == 640;
    }));
    screenshot(w, "resize-preview.png");
}

// The Resize Mode row went on reading "How dimensions are applied to
// images" after a choice, and no drop-down list marked its chosen item:
// each choice row shows its choice, and its open list checks that one only.
TEST_F(GtkPreviewPages, ChoiceRowsShowAndCheckTheChosenItem) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    JobConfig& c = *ui.state.job_config;
    c.resize_width = 1920;  // both sides in pixels: Mode applies
    c.resize_height = 1080;
    show_step(w, 2);
    GtkWidget* page = ui.pages.resize.root;
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    // Opens the list of `row` as a screen reader or a click does.
    const auto open_list = [](GtkWidget* row) -> GtkWidget* {
        EXPECT_TRUE(gtk_widget_activate_action(row, "item.activate", nullptr));
        GtkWidget* popover = nullptr;
        testing::pump_until([&] {
            walk_widgets(row, [&](GtkWidget* x) {
                if (GTK_IS_POPOVER(x) && gtk_widget_get_mapped(x)) popover = x;
            });
            return popover && find_widget_by_type(popover, GTK_TYPE_IMAGE);
        });
        return popover;
    };
    // Each item of an open list and whether it shows the check mark.
    const auto marks = [](GtkWidget* popover) {
        std::map<std::string, bool> checked;
        walk_widgets(popover, [&](GtkWidget* x) {
            if (!GTK_IS_IMAGE(x) ||
                g_strcmp0(gtk_image_get_icon_name(GTK_IMAGE(x)), "object-select-symbolic") != 0)
                return;
            GtkWidget* label = gtk_widget_get_prev_sibling(x);
            if (GTK_IS_LABEL(label))
                checked[gtk_label_get_text(GTK_LABEL(label))] = gtk_widget_get_opacity(x) > 0.5;
        });
        return checked;
    };
    const struct {
        const char* row;
        const char* choice;
        std::vector<std::string> items;
    } cases[] = {
        {"Mode", "Fit Within Box", {"Exact Size", "Fit Within Box"}},
        {"Mode", "Exact Size", {"Exact Size", "Fit Within Box"}},
        {"Category",
         "Common / Web",
         {"Fediverse / Open Platforms", "Mainstream Platforms", "Common / Web"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.choice);
        GtkWidget* row = control(page, t.row);
        ASSERT_TRUE(row);
        GtkWidget* popover = open_list(row);
        ASSERT_TRUE(popover);
        GtkWidget* item = find_widget_by_accessible_label(popover, t.choice);
        ASSERT_TRUE(item);
        EXPECT_TRUE(gtk_widget_activate_action(item, "item.activate", nullptr));
        ASSERT_TRUE(testing::pump_until([&] { return !gtk_widget_get_mapped(popover); }));
        EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row)), t.choice);

        popover = open_list(row);
        ASSERT_TRUE(popover);
        std::map<std::string, bool> expected;
        for (const auto& i : t.items)
            expected[i] = i == t.choice;
        EXPECT_EQ(marks(popover), expected);
        if (std::string_view(t.choice) == "Fit Within Box") {
            ASSERT_TRUE(testing::wait_frames(popover));
            screenshot(w, "resize-mode-list.png");
        }
        gtk_popover_popdown(GTK_POPOVER(popover));
        EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row)), t.choice);
    }
    EXPECT_EQ(c.resize_mode, ResizeMode::Exact);
    screenshot(w, "resize-mode-chosen.png");
}

// A paint asks for a render at the size it was painted at, at the next
// idle moment. Painted just before the window closes, that refresh may come
// once the page is gone, while a render still running holds the picture
// (and the preview with it): it must not reach the freed page.
TEST_F(GtkPreviewPages, LateRefreshAfterThePageIsGoneStartsNothing) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    GtkWidget* picture = picture_of(ui.pages.resize.root, "Resize preview - click to cycle images");
    *ui.state.loaded_files = {write_photo("photo.jpg", 800, 600)};
    show_step(w, 3);
    show_step(w, 2);
    ASSERT_TRUE(testing::pump_until([&] {
        return preview::is_fitted_picture(gtk_picture_get_paintable(GTK_PICTURE(picture)));
    }));
    // What a render in flight holds.
    const Ref<GtkWidget> held = Ref<GtkWidget>::ref(picture);
    auto* preview = get_data<std::shared_ptr<steps::LivePreview>>(picture, "zintavel-live-preview");
    ASSERT_TRUE(preview);
    const std::shared_ptr<steps::PreviewCounters> counters = (*preview)->counters();
    bool page_gone = false;
    g_object_weak_ref(
        G_OBJECT(ui.pages.resize.root),
        [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &page_gone);
    gtk_window_destroy(w);
    ASSERT_TRUE(testing::pump_until([&] { return page_gone; }));
    const uint32_t generation = counters->preview_generation;
    // The paint whose idle comes after the page went.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(gtk_picture_get_paintable(GTK_PICTURE(picture)), GDK_SNAPSHOT(snapshot),
                           1234, 987);
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) gsk_render_node_unref(node);
    testing::drain_main_loop();
    EXPECT_EQ(counters->preview_generation, generation);
}

// Percent mode past the pixel limit stops each image there, its shape kept,
// in the caption and the written file; "Allow Upscaling" off leaves a
// smaller image as it is in every mode it applies to, says so in the
// caption, and is insensitive (saying why) where it applies to nothing.
TEST_F(GtkPreviewPages, ResizeLimitAndUpscaling) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.resize.root;
    GtkWidget* picture = picture_of(page, "Resize preview - click to cycle images");
    GtkWidget* width = control(page, "Width");
    GtkWidget* height = control(page, "Height");
    GtkWidget* upscale = control(page, "Allow Upscaling");
    const auto set = [](GtkWidget* spin, double value) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    };
    GtkWidget* caption = caption_of(picture);
    JobConfig& c = *ui.state.job_config;
    const fs::path out = home_ / "out";
    // The size the batch writes for the loaded image under the page's settings.
    const auto written = [&]() -> Dimensions {
        fs::remove_all(out);
        const ProcessingJob job = build_processing_job(*ui.state.loaded_files, out, c);
        PipelineExecutor executor;
        auto result = executor.execute(job, [](ProgressUpdate) {});
        if (!result || result->output_files.size() != 1) return {};
        auto image = ImageLoader().load_pixels(result->output_files[0]);
        return image ? Dimensions{image->width(), image->height()} : Dimensions{};
    };

    *ui.state.loaded_files = {write_photo("photo.jpg", 1600, 1200)};
    show_step(w, 3);
    show_step(w, 2);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    g_signal_emit_by_name(control(page, "Percentage"), "clicked");
    // 1000 % of 1600 x 1200 would pass the 10000 px limit: the image stops
    // there, its shape kept, and the caption says so.
    gtk_editable_set_text(GTK_EDITABLE(width), "1000");
    gtk_spin_button_update(GTK_SPIN_BUTTON(width));
    EXPECT_EQ(c.resize_width_percent, 1000u);
    EXPECT_EQ(c.resize_height_percent, 1000u);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(width)), "1000");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(height)), "1000");
    // Typed past the field's own range: the field shows what is stored.
    gtk_editable_set_text(GTK_EDITABLE(height), "1500");
    gtk_spin_button_update(GTK_SPIN_BUTTON(height));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(height)), "1000");
    EXPECT_EQ(c.resize_height_percent, 1000u);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)),
                 "1600 x 1200 -> 10000 x 7500 (625%) (clamped)");
    EXPECT_EQ(written(), (Dimensions{10000, 7500}));

    // Upscaling off, a 1600 x 1200 photo, targets larger than it.
    g_signal_emit_by_name(control(page, "Pixels"), "clicked");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(page, "Lock aspect ratio")), FALSE);
    compat::switch_row_set_active(upscale, false);
    struct Case {
        const char* what;
        uint32_t w, h, mode;
        bool applies;
        const char* caption;
    };
    const Case cases[] = {
        {"width alone", 3200, 0, 0, true, "1600 x 1200 -> 1600 x 1200 (100%) (clamped)"},
        {"height alone", 0, 2400, 0, true, "1600 x 1200 -> 1600 x 1200 (100%) (clamped)"},
        {"fit within box", 3200, 2400, 1, true, "1600 x 1200 -> 1600 x 1200 (100%) (clamped)"},
        {"exact size", 3200, 2400, 0, false, "1600 x 1200 -> 3200 x 2400 (200%)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Mode")), k.mode);
        set(width, k.w);
        set(height, k.h);
        EXPECT_EQ(gtk_widget_get_sensitive(upscale), k.applies);
        EXPECT_STREQ(gtk_widget_get_tooltip_text(upscale),
                     std::string(k.applies ? resize_form::kUpscaleTooltip
                                           : resize_form::kUpscaleExactTooltip)
                         .c_str());
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), k.caption);
        if (k.applies) {
            EXPECT_EQ(written(), (Dimensions{1600, 1200}));
        }
    }
    screenshot(w, "resize-upscaling.png");
}

// Where a widget sits in the window, in window coordinates.
graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* window) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, window, &r));
    return r;
}

// Layout: the Resize placeholder sits in the middle of the preview box, the
// Watermark sliders start at one x, and the Watermark preview column keeps
// its width when the type is switched.
TEST_F(GtkPreviewPages, PreviewPagesLayout) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* resize = ui.pages.resize.root;
    show_step(w, 2);
    GtkWidget* placeholder = nullptr;
    walk_widgets(resize, [&](GtkWidget* x) {
        if (!placeholder && GTK_IS_LABEL(x) && gtk_widget_get_mapped(x) &&
            std::string_view(gtk_label_get_text(GTK_LABEL(x))) ==
                "Add images to see resize preview")
            placeholder = x;
    });
    ASSERT_TRUE(placeholder);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    GtkWidget* box = gtk_widget_get_parent(placeholder);
    const graphene_rect_t p = bounds_in(placeholder, GTK_WIDGET(w));
    const graphene_rect_t b = bounds_in(box, GTK_WIDGET(w));
    EXPECT_GT(b.size.height, 100);
    EXPECT_NEAR(p.origin.y + p.size.height / 2, b.origin.y + b.size.height / 2, 2);
    EXPECT_NEAR(p.origin.x + p.size.width / 2, b.origin.x + b.size.width / 2, 2);
    screenshot(w, "resize-placeholder.png");

    GtkWidget* page = ui.pages.watermark.root;
    *ui.state.loaded_files = {write_photo("one.jpg", 1200, 800)};
    show_step(w, 3);
    show_step(w, 7);
    GtkWidget* picture = picture_of(page, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    GtkWidget* advanced = row(page, "Advanced Options");
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(advanced), TRUE);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    std::vector<float> slider_x;
    for (const char* label :
         {"Watermark opacity, 0 to 100 percent", "Watermark rotation, -180 to +180 degrees",
          "Watermark margin from edges, 0 to 200 pixels"})
        slider_x.push_back(bounds_in(control(page, label), GTK_WIDGET(w)).origin.x);
    EXPECT_FLOAT_EQ(slider_x[0], slider_x[1]);
    EXPECT_FLOAT_EQ(slider_x[0], slider_x[2]);
    GtkWidget* column = gtk_widget_get_parent(gtk_widget_get_parent(picture));
    const int text_width = gtk_widget_get_width(column);
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Type")), 1);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    EXPECT_TRUE(gtk_widget_get_mapped(row(page, "Logo Image")));
    EXPECT_FALSE(gtk_widget_get_mapped(row(page, "Watermark Text")));
    EXPECT_EQ(gtk_widget_get_width(column), text_width);
    EXPECT_FLOAT_EQ(bounds_in(control(page, kScaleLabel), GTK_WIDGET(w)).origin.x, slider_x[0]);
    // The sliders in view for the picture.
    GtkWidget* scroller = control(page, kScaleLabel);
    while (scroller && !GTK_IS_SCROLLED_WINDOW(scroller))
        scroller = gtk_widget_get_parent(scroller);
    ASSERT_TRUE(scroller);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v));
    screenshot(w, "watermark-layout.png");
}

// The three previews share their decoded sources: once the Adjustments
// preview has read a file, the Watermark preview of that file version needs
// no decode (here it could not decode it: the bytes were spoiled, the size
// and time kept).
TEST_F(GtkPreviewPages, SourceDecodedOnceForAllPages) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    const fs::path photo = write_photo("shared.jpg", 900, 600);
    *ui.state.loaded_files = {photo};
    GtkWidget* adjusted =
        picture_of(ui.pages.adjustments.root, "Adjustments preview - press Space to cycle images");
    GtkWidget* marked =
        picture_of(ui.pages.watermark.root, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(adjusted && marked);
    show_step(w, 3);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(adjusted); }));

    const auto mtime = fs::last_write_time(photo);
    const auto size = fs::file_size(photo);
    {
        std::ofstream out(photo, std::ios::binary | std::ios::trunc);
        out << std::string(size, 'x');
    }
    fs::last_write_time(photo, mtime);
    show_step(w, 7);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(marked); }));
    GdkPaintable* shown = gtk_picture_get_paintable(GTK_PICTURE(marked));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 1024);
    EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown), 683);
}

}  // namespace
}  // namespace zintavel::gtk
