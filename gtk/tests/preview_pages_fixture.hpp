// The fixture of the window tests of the preview pages (Resize,
// Adjustments, Watermark): a window, its steps shown as the step dots show
// them, controls found by accessible name, photos built in code.
#pragma once

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "compat/plain_text.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {

// Window tests derive from this fixture. Each helper works on a window from open_window: it
// reaches the window's state through window_context and its actions through the action group
// stored on the window object under kWinGroupKey.
class PreviewPagesTest : public testing::GtkWindowTest {
  protected:
    // Exact text a test passes as the accessible label of the watermark scale control. None of the
    // fixture's own helpers use it.
    static constexpr const char* kScaleLabel =
        "Watermark scale, 1 to 100 percent of the logo's own size";
    // Unlike control(), a miss here records no failed expectation and just returns what the label
    // search returns, so callers must check for nullptr themselves.
    static GtkWidget* picture_of(GtkWidget* root, const char* label) {
        return find_widget_by_accessible_label(root, label);
    }
    // Builds the window on the shared test application and pumps the main loop until the window
    // has a nonzero width, so later lookups and snapshots act on a laid-out window. A timeout is
    // only a failed expectation, and the window is still returned.
    GtkWindow* open_window() {
        GtkWindow* w = build_ui(testing::test_application());
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
        return w;
    }
    // Dereferences the result of window_context(w) without a null check, so w should be a window
    // from open_window.
    static const WindowContext& ui_of(GtkWindow* w) { return *window_context(w); }
    // Activates a window action by name through the group kept on the window object. A floating
    // GVariant, like the one show_step builds, is consumed by the activation, and param stays
    // nullptr for actions without one.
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
        // goto-step takes a 1-based step number, so step 2 is sent as 3. The assertion then checks
        // that the wizard's 0-based current step is the one asked for.
        act(w, "goto-step", g_variant_new_int32(static_cast<int32_t>(step + 1)));
        ASSERT_EQ(ui.state.wizard->current_step, step);
    }
    // A control by its accessible label, or a row by its title.
    static GtkWidget* control(GtkWidget* root, std::string_view name) {
        GtkWidget* found = find_widget_by_accessible_label(root, name);
        if (found) return found;
        // The full-tree walk runs only if no accessible label matched. It keeps the first
        // preferences row, in walk order, whose title equals name. A miss becomes a failed
        // expectation carrying the name, and nullptr is returned.
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == name) found = w;
        });
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Same walk as the fallback in control(), but it never tries accessible labels first, so a
    // control whose label equals the title cannot be returned in place of the row.
    static GtkWidget* row(GtkWidget* root, std::string_view title) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == title) found = w;
        });
        EXPECT_TRUE(found) << title;
        return found;
    }
    // Counts a picture as shown once it holds any paintable; its pixels are not examined.
    static bool picture_shown(GtkWidget* picture) {
        return gtk_picture_get_paintable(GTK_PICTURE(picture)) != nullptr;
    }
    // Writes a w by h JPEG of smooth gradients at quality 90 into home_. Red rises left to right,
    // green runs down from 80 and blue falls from 200. With w = 100 at x = 50, red is 12750 / 100
    // = 127 and blue is 200 - 60 = 140. w and h must be nonzero since they divide.
    std::filesystem::path write_photo(const char* name, uint32_t w, uint32_t h) {
        auto img = Image::allocate(w, h, PixelLayout::Rgb8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = img->row(y) + x * 3;
                p[0] = static_cast<uint8_t>(x * 255 / w);
                p[1] = static_cast<uint8_t>(80 + y * 150 / h);
                p[2] = static_cast<uint8_t>(200 - x * 120 / w);
            }
        const std::filesystem::path path = home_ / name;
        EXPECT_TRUE(OutputEncoder{}.encode_to_file(*img, path, ImageFormat::Jpeg, 90));
        return path;
    }
    // Waits until the window stops changing, then saves a PNG under ZINTAVEL_SCREENSHOT_DIR if
    // that variable is set, otherwise in home_. Failing either step ends the test through ASSERT.
    void screenshot(GtkWindow* w, const char* name) {
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        const std::filesystem::path out = (dir ? std::filesystem::path(dir) : home_) / name;
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out)) << name;
    }
};

}  // namespace zintavel::gtk
