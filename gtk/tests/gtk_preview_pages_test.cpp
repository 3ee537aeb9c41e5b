// The Resize, Adjustments and Watermark steps in the real window: controls
// found by their accessible names write JobConfig and the job a batch would
// run, controls follow JobConfig when the page is shown again, and a
// preview picture appears.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "compat/chooser_buttons.hpp"
#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "engine/executor.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "preview/fitted_picture.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "preview_pixels.hpp"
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
using testing::GtkWindowTest;
using namespace std::chrono_literals;

class GtkPreviewPages : public GtkWindowTest {
  protected:
    GtkWindow* open_window() {
        GtkWindow* w = build_ui(testing::test_application());
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
        return w;
    }
    static const WindowContext& ui_of(GtkWindow* w) { return *window_context(w); }
    static void act(GtkWindow* w, const char* action, GVariant* param = nullptr) {
        GActionGroup* group =
            static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        g_action_group_activate_action(group, action, param);
    }
    // Shows a step as the step dots do (every step on and visited).
    static void show_step(GtkWindow* w, size_t step) {
        auto& ui = ui_of(w);
        JobConfig& c = *ui.state.job_config;
        c.resize_enabled = c.adjustments_enabled = c.watermark_enabled = true;
        for (auto&& v : ui.state.wizard->visited)
            v = true;
        act(w, "goto-step", g_variant_new_int32(static_cast<int32_t>(step + 1)));
        ASSERT_EQ(ui.state.wizard->current_step, step);
    }
    // A control by its accessible label, or a row by its title.
    static GtkWidget* control(GtkWidget* root, std::string_view name) {
        GtkWidget* found = find_widget_by_accessible_label(root, name);
        if (found) return found;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == name) found = w;
        });
        EXPECT_TRUE(found) << name;
        return found;
    }
    static GtkWidget* row(GtkWidget* root, std::string_view title) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == title) found = w;
        });
        EXPECT_TRUE(found) << title;
        return found;
    }
    static bool picture_shown(GtkWidget* picture) {
        return gtk_picture_get_paintable(GTK_PICTURE(picture)) != nullptr;
    }
    fs::path write_photo(const char* name, uint32_t w, uint32_t h) {
        auto img = Image::allocate(w, h, PixelLayout::Rgb8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = img->row(y) + x * 3;
                p[0] = static_cast<uint8_t>(x * 255 / w);
                p[1] = static_cast<uint8_t>(80 + y * 150 / h);
                p[2] = static_cast<uint8_t>(200 - x * 120 / w);
            }
        const fs::path path = home_ / name;
        EXPECT_TRUE(OutputEncoder{}.encode_to_file(*img, path, ImageFormat::Jpeg, 90));
        return path;
    }
    void screenshot(GtkWindow* w, const char* name) {
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        const fs::path out = (dir ? fs::path(dir) : home_) / name;
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out)) << name;
    }
};

// The caption under a Resize preview: the picture sits in its box, the box
// under the placeholder's overlay, the caption below that.
GtkWidget* caption_of(GtkWidget* picture) {
    return gtk_widget_get_next_sibling(gtk_widget_get_parent(gtk_widget_get_parent(picture)));
}

constexpr const char* kScaleLabel = "Watermark scale, 1 to 100 percent of the logo's own size";

GtkWidget* picture_of(GtkWidget* root, const char* label) {
    return find_widget_by_accessible_label(root, label);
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

TEST_F(GtkPreviewPages, Watermark) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.watermark.root;
    GtkWidget* picture = picture_of(page, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(picture);
    const JobConfig& c = *ui.state.job_config;

    show_step(w, 7);
    EXPECT_FALSE(gtk_widget_is_sensitive(control(page, "Type")));
    *ui.state.loaded_files = {write_photo("one.jpg", 1200, 800)};
    show_step(w, 3);
    show_step(w, 7);
    EXPECT_TRUE(gtk_widget_is_sensitive(control(page, "Type")));
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    GdkPaintable* plain = gtk_picture_get_paintable(GTK_PICTURE(picture));

    gtk_editable_set_text(GTK_EDITABLE(row(page, "Watermark Text")), "(c) Zintavel");
    EXPECT_EQ(c.watermark_text, "(c) Zintavel");
    compat::spin_row_set_value(row(page, "Font Size"), 64);
    EXPECT_FLOAT_EQ(c.watermark_font_size, 64.0f);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(page, "Watermark position: Center")),
                                 TRUE);
    EXPECT_EQ(c.watermark_position, WatermarkPosition::Center);
    gtk_range_set_value(GTK_RANGE(control(page, "Watermark opacity, 0 to 100 percent")), 80.4);
    EXPECT_FLOAT_EQ(c.watermark_opacity, 0.8f);
    gtk_range_set_value(GTK_RANGE(control(page, "Watermark rotation, -180 to +180 degrees")), -30);
    EXPECT_EQ(c.watermark_rotation, -30);
    gtk_range_set_value(GTK_RANGE(control(page, "Watermark margin from edges, 0 to 200 pixels")),
                        25);
    EXPECT_EQ(c.watermark_margin, 25u);
    compat::switch_row_set_active(row(page, "Tiled / Repeated"), true);
    EXPECT_TRUE(c.watermark_tiled);
    // The choosers report what the user picked in their dialogs.
    GtkWidget* colour = control(page, "Choose watermark text color");
    compat::color_dialog_button_set_rgba(colour, GdkRGBA{1.0f, 0.0f, 0.2f, 0.5f});
    g_signal_emit_by_name(colour, "color-set");
    EXPECT_EQ(c.watermark_color, (Rgba{255, 0, 51, 127}));
    GtkWidget* font = control(page, "Choose watermark font");
    compat::font_dialog_button_set_font(font, "DejaVu Serif Bold 20");
    g_signal_emit_by_name(font, "font-set");
    EXPECT_EQ(c.watermark_font_family, "DejaVu Serif");
    const ProcessingJob job = build_processing_job(*ui.state.loaded_files, std::nullopt, c);
    ASSERT_TRUE(job.watermark);
    const auto* text = job.watermark->get_if<WatermarkConfig::Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->position, WatermarkPosition::Center);
    EXPECT_EQ(text->rotation, WatermarkRotation(WatermarkRotation::Custom{-30.0f}));
    EXPECT_FLOAT_EQ(text->opacity, 0.8f);
    // The marked preview replaces the plain one.
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_picture_get_paintable(GTK_PICTURE(picture)) != plain; }));
    screenshot(w, "watermark-preview.png");

    // The type switch shows the logo row and the scale slider.
    GtkWidget* scale = control(page, kScaleLabel);
    EXPECT_FALSE(gtk_widget_get_mapped(row(page, "Logo Image")));
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Type")), 1);
    EXPECT_TRUE(c.watermark_use_image);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    EXPECT_TRUE(gtk_widget_get_mapped(row(page, "Logo Image")));
    EXPECT_FALSE(gtk_widget_get_mapped(row(page, "Watermark Text")));
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row(page, "Logo Image"))),
                 "No image selected");
    gtk_range_set_value(GTK_RANGE(scale), 35);
    EXPECT_FLOAT_EQ(c.watermark_scale, 35.0f);
    EXPECT_FALSE(build_processing_job(*ui.state.loaded_files, std::nullopt, c).watermark)
        << "no logo, no watermark";

    // Changed elsewhere: the page shows it when it comes back.
    ui.state.job_config->watermark_use_image = false;
    ui.state.job_config->watermark_text = "Other";
    ui.state.job_config->watermark_position = WatermarkPosition::TopLeft;
    show_step(w, 3);
    show_step(w, 7);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(row(page, "Watermark Text"))), "Other");
    EXPECT_TRUE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(control(page, "Watermark position: Top Left"))));
    EXPECT_EQ(c.watermark_text, "Other");
}

// The preview of a text and of a logo watermark, scaled up to the output's
// size, marks the same region as the batch writes, within a few output
// pixels (one preview pixel is about four here).
TEST_F(GtkPreviewPages, WatermarkPreviewIsToScaleWithTheOutput) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.watermark.root;
    GtkWidget* picture = picture_of(page, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(picture);
    // A flat grey 4000 x 3000 photo (PNG in, PNG out: no compression noise).
    const Dimensions full{4000, 3000};
    auto photo = Image::allocate(full.width, full.height, PixelLayout::Rgb8);
    std::fill(photo->data(), photo->data() + photo->size_bytes(), uint8_t{90});
    const fs::path source = home_ / "grey.png";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*photo, source, ImageFormat::Png, std::nullopt));
    auto logo = Image::allocate(1400, 700, PixelLayout::Rgba8);
    for (size_t i = 0; i < logo->size_bytes(); i += 4) {
        uint8_t* p = logo->data() + i;
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    const fs::path logo_path = home_ / "logo.png";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*logo, logo_path, ImageFormat::Png, std::nullopt));
    *ui.state.loaded_files = {source};
    show_step(w, 3);
    show_step(w, 7);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));

    JobConfig& c = *ui.state.job_config;
    gtk_editable_set_text(GTK_EDITABLE(row(page, "Watermark Text")), "QA MARK");
    compat::spin_row_set_value(row(page, "Font Size"), 120);
    gtk_toggle_button_set_active(
        GTK_TOGGLE_BUTTON(control(page, "Watermark position: Bottom Right")), TRUE);
    gtk_range_set_value(GTK_RANGE(control(page, "Watermark opacity, 0 to 100 percent")), 100);
    GtkWidget* colour = control(page, "Choose watermark text color");
    compat::color_dialog_button_set_rgba(colour, GdkRGBA{1.0f, 0.0f, 0.0f, 1.0f});
    g_signal_emit_by_name(colour, "color-set");
    auto* preview = get_data<std::shared_ptr<steps::LivePreview>>(picture, "zintavel-live-preview");
    ASSERT_TRUE(preview);

    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"text, bottom right", [&] { c.resize_enabled = false; }},
        {"text, turned, top centre",
         [&] {
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark rotation, -180 to +180 degrees")), -30);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Top Center")), TRUE);
         }},
        {"logo at 20 %, bottom right",
         [&] {
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark rotation, -180 to +180 degrees")), 0);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Bottom Right")), TRUE);
             c.watermark_image_path = logo_path;  // as the file chooser leaves it
             adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Type")), 1);
             gtk_range_set_value(GTK_RANGE(control(page, kScaleLabel)), 20);
         }},
        {"logo, margin 150, middle left, resized to 1200 wide",
         [&] {
             c.resize_enabled = true;
             c.resize_width = 1200;
             c.resize_height = 0;
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark margin from edges, 0 to 200 pixels")), 150);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Middle Left")), TRUE);
         }},
    };
    const fs::path out = home_ / "out";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.set();
        // The refresh after the last change; older ones never reach the screen.
        GdkPaintable* before = gtk_picture_get_paintable(GTK_PICTURE(picture));
        (*preview)->refresh();
        ASSERT_TRUE(testing::pump_until(
            [&] { return gtk_picture_get_paintable(GTK_PICTURE(picture)) != before; }));

        // The batch of the same settings.
        fs::remove_all(out);
        const ProcessingJob job = build_processing_job({source}, out, c);
        ASSERT_TRUE(job.watermark);
        PipelineExecutor executor;
        auto result = executor.execute(job, [](ProgressUpdate) {});
        ASSERT_TRUE(result && result->output_files.size() == 1);
        auto written = ImageLoader().load_pixels(result->output_files[0]);
        ASSERT_TRUE(written);
        auto rgba = written->to_rgba8();
        ASSERT_TRUE(rgba);
        const Dimensions output{rgba->width(), rgba->height()};
        const testing::RedBox shown = testing::shown_red_box(picture, output);
        ASSERT_FALSE(shown.empty());
        const testing::RedBox wrote =
            testing::red_box(rgba->data(), rgba->stride(), rgba->width(), rgba->height(), 0, 1);
        ASSERT_FALSE(wrote.empty());
        std::printf("%s: %ux%u, preview x %.0f-%.0f y %.0f-%.0f, output x %.0f-%.0f y %.0f-%.0f\n",
                    k.what, output.width, output.height, shown.x0, shown.x1, shown.y0, shown.y1,
                    wrote.x0, wrote.x1, wrote.y0, wrote.y1);
        // Three preview pixels (the preview is 1024 wide).
        testing::expect_same_box(shown, wrote, 3.0 * output.width / 1024);
    }
    screenshot(w, "watermark-to-scale.png");
}

}  // namespace
}  // namespace zintavel::gtk
