// The Resize, Adjustments and Watermark steps in the real window: controls
// found by their accessible names write JobConfig and the job a batch would
// run, controls follow JobConfig when the page is shown again, and a
// preview picture appears.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "state/batch_job.hpp"
#include "support/utils.hpp"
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
        testing::pump_for(300ms);
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        const fs::path out = (dir ? fs::path(dir) : home_) / name;
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out)) << name;
    }
};

GtkWidget* picture_of(GtkWidget* root, const char* label) {
    return find_widget_by_accessible_label(root, label);
}

TEST_F(GtkPreviewPages, Adjustments) {
    GtkWindow* w = open_window();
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
    EXPECT_EQ(c.rotation, 1u);
    EXPECT_EQ(c.flip, 2u);
    EXPECT_EQ(c.crop_aspect_ratio, 1u);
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
    screenshot(w, "adjustments-page.png");

    // Settings changed elsewhere (a preset, a queued batch) show when the
    // page comes back.
    show_step(w, 2);
    ui.state.job_config->rotation = 3;
    ui.state.job_config->contrast = -30;
    ui.state.job_config->sepia = false;
    show_step(w, 3);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(rotate)), 3u);
    EXPECT_DOUBLE_EQ(
        gtk_range_get_value(GTK_RANGE(control(page, "Contrast adjustment, -100 to +100"))), -30);
    EXPECT_FALSE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(control(page, "Sepia effect toggle"))));
    EXPECT_EQ(ui.state.job_config->contrast, -30) << "showing the page writes nothing back";
}

}  // namespace
}  // namespace zintavel::gtk
