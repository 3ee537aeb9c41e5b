// The Watermark step in the real window: its controls write JobConfig and
// the job a batch would run, follow JobConfig when the page comes back, and
// its preview marks the region the batch writes.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "compat/chooser_buttons.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "engine/executor.hpp"
#include "image/loader.hpp"
#include "preview/live_preview.hpp"
#include "preview_pages_fixture.hpp"
#include "preview_pixels.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

using GtkWatermarkPreview = PreviewPagesTest;

// Each step leaves its control changed for the next, so the order matters. The last part rewrites
// JobConfig directly and then re-enters the page, to check that controls are reloaded and not only
// written.
TEST_F(GtkWatermarkPreview, Watermark) {
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.watermark.root;
    GtkWidget* picture = picture_of(page, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(picture);
    const JobConfig& c = *ui.state.job_config;

    // With no file loaded, the Type chooser starts insensitive, so a watermark cannot be set up
    // before there is an image to preview.
    show_step(w, 7);
    EXPECT_FALSE(gtk_widget_is_sensitive(control(page, "Type")));
    *ui.state.loaded_files = {write_photo("one.jpg", 1200, 800)};
    // Leaving for step 3 and coming back makes the page re-read state. Only then does it notice
    // the file just put into loaded_files, enable Type and start the first plain preview.
    show_step(w, 3);
    show_step(w, 7);
    EXPECT_TRUE(gtk_widget_is_sensitive(control(page, "Type")));
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));
    // The plain preview's paintable is kept only as an identity to compare against. A later
    // paintable that differs from it shows the marked preview has arrived.
    GdkPaintable* plain = gtk_picture_get_paintable(GTK_PICTURE(picture));

    gtk_editable_set_text(GTK_EDITABLE(row(page, "Watermark Text")), "(c) Zintavel");
    EXPECT_EQ(c.watermark_text, "(c) Zintavel");
    compat::spin_row_set_value(row(page, "Font Size"), 64);
    EXPECT_FLOAT_EQ(c.watermark_font_size, 64.0f);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(page, "Watermark position: Center")),
                                 TRUE);
    EXPECT_EQ(c.watermark_position, WatermarkPosition::Center);
    // The slider works in percent while JobConfig keeps a fraction. 80.4 reads back as 0.8, not
    // 0.804, so the value is rounded to a whole percent before it is divided by 100.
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
    // The colour button's float channels become bytes: 0.2 × 255 = 51, and 0.5 × 255 = 127.5 is
    // stored as 127. Setting the colour alone changes nothing; the "color-set" emission below is
    // what the page listens to.
    compat::color_dialog_button_set_rgba(colour, GdkRGBA{1.0f, 0.0f, 0.2f, 0.5f});
    g_signal_emit_by_name(colour, "color-set");
    EXPECT_EQ(c.watermark_color, (Rgba{255, 0, 51, 127}));
    GtkWidget* font = control(page, "Choose watermark font");
    // Only the family reaches JobConfig. Of "DejaVu Serif Bold 20", the weight "Bold" and the size
    // 20 are dropped; the size comes from the Font Size row instead.
    compat::font_dialog_button_set_font(font, "DejaVu Serif Bold 20");
    g_signal_emit_by_name(font, "font-set");
    EXPECT_EQ(c.watermark_font_family, "DejaVu Serif");
    // No output folder is passed, since only the watermark settings of the job are checked here,
    // not where files would go.
    const ProcessingJob job = build_processing_job(*ui.state.loaded_files, std::nullopt, c);
    ASSERT_TRUE(job.watermark);
    const auto* text = job.watermark->get_if<WatermarkConfig::Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->position, WatermarkPosition::Center);
    // A slider angle of -30 is carried as a Custom rotation, not as one of the named rotations.
    EXPECT_EQ(text->rotation, WatermarkRotation(WatermarkRotation::Custom{-30.0f}));
    EXPECT_FLOAT_EQ(text->opacity, 0.8f);
    // The marked preview replaces the plain one.
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_picture_get_paintable(GTK_PICTURE(picture)) != plain; }));
    // Only taken after the marked preview is on screen, so the picture shows the watermark.
    screenshot(w, "watermark-preview.png");

    // The type switch shows the logo row and the scale slider.
    GtkWidget* scale = control(page, kScaleLabel);
    // While Type is on text, the logo row is unmapped as well as unused.
    EXPECT_FALSE(gtk_widget_get_mapped(row(page, "Logo Image")));
    // Index 1 of the Type combo is the image choice, as the flag it sets shows.
    adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Type")), 1);
    EXPECT_TRUE(c.watermark_use_image);
    // The rows swap visibility through layout. Mapped state is only reliable once the window has
    // stopped redrawing, so the checks below wait for that.
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    EXPECT_TRUE(gtk_widget_get_mapped(row(page, "Logo Image")));
    EXPECT_FALSE(gtk_widget_get_mapped(row(page, "Watermark Text")));
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row(page, "Logo Image"))),
                 "No image selected");
    // Unlike opacity, the scale slider's value is stored as given: 35 becomes 35.0, not 0.35.
    gtk_range_set_value(GTK_RANGE(scale), 35);
    EXPECT_FLOAT_EQ(c.watermark_scale, 35.0f);
    // With the image type chosen but no logo path set, the job carries no watermark at all rather
    // than an empty one.
    EXPECT_FALSE(build_processing_job(*ui.state.loaded_files, std::nullopt, c).watermark)
        << "no logo, no watermark";

    // Changed elsewhere: the page shows it when it comes back.
    ui.state.job_config->watermark_use_image = false;
    ui.state.job_config->watermark_text = "Other";
    ui.state.job_config->watermark_position = WatermarkPosition::TopLeft;
    // Leaving and returning is what makes the page pull the three values written straight into
    // JobConfig above.
    show_step(w, 3);
    show_step(w, 7);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(row(page, "Watermark Text"))), "Other");
    EXPECT_TRUE(gtk_toggle_button_get_active(
        GTK_TOGGLE_BUTTON(control(page, "Watermark position: Top Left"))));
    // Re-reading the controls must not write stale text back into JobConfig.
    EXPECT_EQ(c.watermark_text, "Other");
}

// The preview of a text and of a logo watermark, scaled up to the output's
// size, marks the same region as the batch writes, within a few output
// pixels (one preview pixel is about four here).
TEST_F(GtkWatermarkPreview, WatermarkPreviewIsToScaleWithTheOutput) {
    // Each case compares the on-screen preview with a real batch run, measured by where the red
    // pixels fall.
    GtkWindow* w = open_window();
    gtk_window_maximize(w);
    const auto& ui = ui_of(w);
    GtkWidget* page = ui.pages.watermark.root;
    GtkWidget* picture = picture_of(page, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(picture);
    // A flat grey 4000 x 3000 photo (PNG in, PNG out: no compression noise).
    const Dimensions full{4000, 3000};
    // Grey 90 in every channel has no reddish pixel, so every red pixel found later belongs to the
    // watermark.
    auto photo = Image::allocate(full.width, full.height, PixelLayout::Rgb8);
    std::fill(photo->data(), photo->data() + photo->size_bytes(), uint8_t{90});
    const fs::path source = home_ / "grey.png";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*photo, source, ImageFormat::Png, std::nullopt));
    // Four bytes per Rgba8 pixel, hence the step of 4. Each logo pixel is set to opaque pure red
    // so the logo and the red text can be found by one test.
    auto logo = Image::allocate(1400, 700, PixelLayout::Rgba8);
    for (size_t i = 0; i < logo->size_bytes(); i += 4) {
        uint8_t* p = logo->data() + i;
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    const fs::path logo_path = home_ / "logo.png";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*logo, logo_path, ImageFormat::Png, std::nullopt));
    *ui.state.loaded_files = {source};
    // As in the first test, the round trip through step 3 makes the page load the new photo.
    show_step(w, 3);
    show_step(w, 7);
    ASSERT_TRUE(testing::pump_until([&] { return picture_shown(picture); }));

    // From here on, the text watermark is red and fully opaque, so its pixels stand out from the
    // grey.
    JobConfig& c = *ui.state.job_config;
    gtk_editable_set_text(GTK_EDITABLE(row(page, "Watermark Text")), "QA MARK");
    compat::spin_row_set_value(row(page, "Font Size"), 120);
    gtk_toggle_button_set_active(
        GTK_TOGGLE_BUTTON(control(page, "Watermark position: Bottom Right")), TRUE);
    gtk_range_set_value(GTK_RANGE(control(page, "Watermark opacity, 0 to 100 percent")), 100);
    GtkWidget* colour = control(page, "Choose watermark text color");
    compat::color_dialog_button_set_rgba(colour, GdkRGBA{1.0f, 0.0f, 0.0f, 1.0f});
    g_signal_emit_by_name(colour, "color-set");
    // The picture holds its LivePreview under this key. Holding it gives the loop a way to force a
    // refresh after each case.
    auto* preview = get_data<std::shared_ptr<steps::LivePreview>>(picture, "zintavel-live-preview");
    ASSERT_TRUE(preview);

    // Each set() starts from the settings the previous case left, so the cases are cumulative and
    // must run in this order.
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"text, bottom right", [&] { c.resize_enabled = false; }},
        {"text, turned, top centre",
         [&] {
             // Rotation -30 with Top Center: the turned text must still land where the batch draws
             // it.
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark rotation, -180 to +180 degrees")), -30);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Top Center")), TRUE);
         }},
        {"logo at 20 %, bottom right",
         [&] {
             // The rotation is set back to 0 so the logo case is measured unrotated.
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark rotation, -180 to +180 degrees")), 0);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Bottom Right")), TRUE);
             // The path is written directly because the file chooser dialog is not driven here.
             // Selecting the image type after it lets the page see a logo to use.
             c.watermark_image_path = logo_path;  // as the file chooser leaves it
             adw_combo_row_set_selected(ADW_COMBO_ROW(control(page, "Type")), 1);
             // The logo is shown at 20 on the scale slider.
             gtk_range_set_value(GTK_RANGE(control(page, kScaleLabel)), 20);
         }},
        {"logo, margin 150, middle left, resized to 1200 wide",
         [&] {
             // A resize with height 0 and width 1200. The output size is read back from the
             // written file below, not assumed.
             c.resize_enabled = true;
             c.resize_width = 1200;
             c.resize_height = 0;
             // A 150 margin against a Middle Left position, on the resized output.
             gtk_range_set_value(
                 GTK_RANGE(control(page, "Watermark margin from edges, 0 to 200 pixels")), 150);
             gtk_toggle_button_set_active(
                 GTK_TOGGLE_BUTTON(control(page, "Watermark position: Middle Left")), TRUE);
         }},
    };
    // One output folder is reused and emptied before each batch, so the single file checked is
    // always this case's.
    const fs::path out = home_ / "out";
    // SCOPED_TRACE labels any failure with the case that produced it.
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
        // The same JobConfig the page wrote, with the source photo and a real output folder, so
        // preview and batch share their settings.
        const ProcessingJob job = build_processing_job({source}, out, c);
        ASSERT_TRUE(job.watermark);
        PipelineExecutor executor;
        // Progress updates are ignored; only the result and its one output file matter.
        auto result = executor.execute(job, [](ProgressUpdate) {});
        ASSERT_TRUE(result && result->output_files.size() == 1);
        // The written file is reloaded and converted to RGBA8 so it can be scanned the same way as
        // the preview.
        auto written = ImageLoader().load_pixels(result->output_files[0]);
        ASSERT_TRUE(written);
        auto rgba = written->to_rgba8();
        ASSERT_TRUE(rgba);
        const Dimensions output{rgba->width(), rgba->height()};
        // The red region seen in the preview, given in output pixels so it can be compared with
        // the written file directly.
        const testing::RedBox shown = testing::shown_red_box(picture, output);
        ASSERT_FALSE(shown.empty());
        const testing::RedBox wrote =
            testing::red_box(rgba->data(), rgba->stride(), rgba->width(), rgba->height(), 0, 1);
        ASSERT_FALSE(wrote.empty());
        // Printed for anyone looking at a failure or at drift between preview and output.
        std::printf("%s: %ux%u, preview x %.0f-%.0f y %.0f-%.0f, output x %.0f-%.0f y %.0f-%.0f\n",
                    k.what, output.width, output.height, shown.x0, shown.x1, shown.y0, shown.y1,
                    wrote.x0, wrote.x1, wrote.y0, wrote.y1);
        // Three preview pixels (the preview is 1024 wide).
        testing::expect_same_box(shown, wrote, 3.0 * output.width / 1024);
    }
    // Taken after the last case, showing the logo at Middle Left on the resized image.
    screenshot(w, "watermark-to-scale.png");
}

}  // namespace
}  // namespace zintavel::gtk
