// The pictures and figures of the real window held against the files the
// batch writes with the same settings: a photo stored sideways (EXIF
// orientation 6) on the Images, Resize and Watermark steps, and the
// compression preview's size figure.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "engine/executor.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_file.hpp"
#include "preview/compression_view.hpp"
#include "preview_pixels.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkWindowTest;

class GtkPreviewsAsWritten : public GtkWindowTest {
  protected:
    GtkWindow* open_window(const std::vector<fs::path>& files) {
        GtkWindow* w = build_ui(testing::test_application());
        gtk_window_maximize(w);
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
        act(w, "load-external-files", external_files_parameter(files));
        return w;
    }
    static void act(GtkWindow* w, const char* action, GVariant* param = nullptr) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        g_action_group_activate_action(group, action, param);
    }
    // Shows a step as its dot does, every step visited.
    static void show_step(GtkWindow* w, size_t step) {
        WindowContext& ui = *window_context(w);
        for (auto&& v : ui.state.wizard->visited)
            v = true;
        act(w, "goto-step", g_variant_new_int32(static_cast<int32_t>(step + 1)));
        ASSERT_EQ(ui.state.wizard->current_step, step);
    }
    // What the batch writes for `file` with the window's settings.
    std::optional<fs::path> written(GtkWindow* w, const fs::path& file) {
        const fs::path out = home_ / "out";
        fs::remove_all(out);
        const ProcessingJob job =
            build_processing_job({file}, out, *window_context(w)->state.job_config);
        auto result = PipelineExecutor().execute(job, [](ProgressUpdate) {});
        if (!result || result->output_files.size() != 1) return std::nullopt;
        return fs::path(result->output_files[0]);
    }
    void screenshot(GtkWindow* w, const char* name) {
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        if (!dir || !testing::wait_until_still(GTK_WIDGET(w))) return;
        testing::save_snapshot_png(GTK_WIDGET(w), fs::path(dir) / name);
    }
};

// A 480 x 320 JPEG whose EXIF orientation 6 asks for a quarter turn
// clockwise: shown 320 x 480 with its stored left edge, a blue band, on top.
fs::path write_turned_photo(const fs::path& path) {
    auto img = Image::allocate(480, 320, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < 320; ++y)
        for (uint32_t x = 0; x < 480; ++x) {
            uint8_t* p = img->row(y) + x * 3;
            const bool band = x < 60;
            p[0] = band ? 20 : static_cast<uint8_t>(110 + y / 8);
            p[1] = band ? 40 : static_cast<uint8_t>(120 + x / 16);
            p[2] = band ? 230 : 115;
        }
    EXPECT_TRUE(OutputEncoder().encode_to_file(*img, path, ImageFormat::Jpeg, 92));
    exif::Block block;
    block.set_u16(exif::Ifd::Primary, exif::kTagOrientation, 6);
    EXPECT_TRUE(exif::write_exif(path, block));
    return path;
}

// Whether the top rows of 4-byte pixels are the blue band and the bottom
// rows are not (`blue` and `red` are the channels' offsets).
bool blue_on_top(const uint8_t* pixels, uint32_t w, uint32_t h, int blue, int red) {
    const auto is_blue = [&](uint32_t y) {
        const uint8_t* p = pixels + (size_t{y} * w + w / 2) * 4;
        return p[blue] > 180 && p[red] < 80;
    };
    return h > 8 && is_blue(h / 16) && !is_blue(h - 1 - h / 16);
}

// A photo stored sideways was previewed as stored (the previews turned it
// upright only for auto-orient, the batch always does): the thumbnail, the
// Resize caption ("480 x 320 -> 120 x 80" for a file written 120 x 180) and
// the Watermark preview (the mark on the wrong side) now show it as written.
TEST_F(GtkPreviewsAsWritten, TurnedPhotoIsShownAsTheBatchWritesIt) {
    const fs::path photo = write_turned_photo(home_ / "portrait.jpg");
    GtkWindow* w = open_window({photo});
    const WindowContext& ui = *window_context(w);
    JobConfig& c = *ui.state.job_config;

    // The thumbnail: portrait, the band on top.
    GtkWidget* thumbnail = nullptr;
    ASSERT_TRUE(testing::pump_until([&] {
        thumbnail =
            find_widget_by_accessible_label(ui.pages.images.root, "Thumbnail of portrait.jpg");
        return thumbnail && gtk_picture_get_paintable(GTK_PICTURE(thumbnail));
    }));
    const testing::ShownPixels thumb = testing::shown_pixels(thumbnail);
    ASSERT_FALSE(thumb.bgra.empty());
    EXPECT_LT(thumb.width, thumb.height);
    EXPECT_TRUE(blue_on_top(thumb.bgra.data(), thumb.width, thumb.height, 0, 2));

    // The Resize caption and preview against the written file.
    c.resize_enabled = true;
    c.resize_width = 120;
    c.resize_height = 0;
    show_step(w, 2);
    GtkWidget* resized = find_widget_by_accessible_label(ui.pages.resize.root,
                                                         "Resize preview - click to cycle images");
    ASSERT_TRUE(resized);
    GtkWidget* caption = nullptr;
    walk_widgets(ui.pages.resize.root, [&](GtkWidget* l) {
        if (GTK_IS_LABEL(l) &&
            std::string(gtk_label_get_text(GTK_LABEL(l))).find(" -> ") != std::string::npos)
            caption = l;
    });
    ASSERT_TRUE(caption);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "320 x 480 -> 120 x 180 (38%)");
    const auto out = written(w, photo);
    ASSERT_TRUE(out);
    auto file = ImageLoader().load_pixels(*out);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width(), 120u);
    EXPECT_EQ(file->height(), 180u);
    ASSERT_TRUE(testing::pump_until([&] { return !testing::shown_pixels(resized).bgra.empty(); }));
    const testing::ShownPixels shown = testing::shown_pixels(resized);
    EXPECT_EQ(shown.width * 180, shown.height * 120);
    EXPECT_TRUE(blue_on_top(shown.bgra.data(), shown.width, shown.height, 0, 2));
    auto rgba = file->to_rgba8();
    ASSERT_TRUE(rgba);
    EXPECT_TRUE(blue_on_top(rgba->data(), rgba->width(), rgba->height(), 2, 0));
    screenshot(w, "resize-turned-photo.png");

    // A red mark at the top left of the preview lands at the top left of
    // the file, within three preview pixels.
    c.resize_enabled = false;
    c.watermark_enabled = true;
    c.watermark_use_image = false;
    c.watermark_text = "QA";
    c.watermark_font_size = 60;
    c.watermark_opacity = 1.0f;
    c.watermark_color = Rgba{255, 0, 0, 255};
    c.watermark_position = WatermarkPosition::TopLeft;
    show_step(w, 7);
    GtkWidget* marked = find_widget_by_accessible_label(
        ui.pages.watermark.root, "Watermark preview - press Space to cycle images");
    ASSERT_TRUE(marked);
    const auto marked_out = written(w, photo);
    ASSERT_TRUE(marked_out);
    auto marked_file = ImageLoader().load_pixels(*marked_out);
    ASSERT_TRUE(marked_file);
    auto marked_rgba = marked_file->to_rgba8();
    ASSERT_TRUE(marked_rgba);
    const Dimensions size{marked_rgba->width(), marked_rgba->height()};
    EXPECT_EQ(size, (Dimensions{320, 480}));
    testing::RedBox preview_box;
    ASSERT_TRUE(testing::pump_until([&] {
        preview_box = testing::shown_red_box(marked, size);
        return !preview_box.empty();
    }));
    const testing::RedBox file_box =
        testing::red_box(marked_rgba->data(), marked_rgba->stride(), size.width, size.height, 0, 1);
    ASSERT_FALSE(file_box.empty());
    testing::expect_same_box(preview_box, file_box, 3.0 * size.height / 1024);
    screenshot(w, "watermark-turned-photo.png");
}

// A picture with a photograph's mix: a smooth sky, textured ground with
// fine grain, and hard edges, the same on every run.
Image photo_like(uint32_t w, uint32_t h, int grain) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgb8);
    uint32_t seed = 12345;
    const auto noise = [&](int amount) {
        seed = seed * 1664525u + 1013904223u;
        return amount == 0 ? 0 : static_cast<int>((seed >> 16) % (2 * amount + 1)) - amount;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + size_t{x} * 3;
            const double fx = double(x) / w, fy = double(y) / h;
            int r, g, b;
            if (fy < 0.4) {
                r = 90 + int(60 * fy), g = 140 + int(50 * fy), b = 220 - int(30 * fx);
            } else {
                const double t = std::sin(fx * 40) * std::cos(fy * 31) + std::sin((fx + fy) * 90);
                r = 90 + int(35 * t), g = 110 + int(30 * t), b = 60 + int(20 * t);
            }
            if (x % 400 < 60 && y > h / 2) r = g = b = 235;  // posts against the ground
            const int n = noise(fy < 0.4 ? grain / 4 : grain);
            p[0] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
        }
    return img;
}

// Bytes from a size as the caption writes it ("719.6 KB", "1.4 MB").
std::optional<double> caption_bytes(const std::string& text) {
    static const std::regex about(R"(: (?:about )?([0-9.]+) (B|KB|MB))");
    std::smatch m;
    if (!std::regex_search(text, m, about)) return std::nullopt;
    const double unit = m[2] == "MB" ? 1024.0 * 1024 : m[2] == "KB" ? 1024.0 : 1.0;
    return std::stod(m[1]) * unit;
}

// The compression figure once read the 800-pixel preview against its own
// PNG ("-80%" for a JPEG written 5% larger) and previewed a PNG kept as PNG
// as JPEG: it now estimates the written file, within 12 %, at two levels and
// for a PNG that stays PNG, and compares it with the source file.
TEST_F(GtkPreviewsAsWritten, CompressionFigureEstimatesTheWrittenFile) {
    const fs::path jpeg = home_ / "field.jpg";
    ASSERT_TRUE(
        OutputEncoder().encode_to_file(photo_like(2400, 1600, 14), jpeg, ImageFormat::Jpeg, 92));
    const fs::path png = home_ / "chart.png";
    ASSERT_TRUE(OutputEncoder().encode_to_file(photo_like(1600, 1200, 3), png, ImageFormat::Png,
                                               std::nullopt));
    GtkWindow* w = open_window({jpeg, png});
    const WindowContext& ui = *window_context(w);
    ui.state.job_config->compress_enabled = true;
    show_step(w, 5);
    GtkWidget* page = ui.pages.compress.root;
    GtkWidget* area = find_widget_by_type(page, GTK_TYPE_DRAWING_AREA);
    ASSERT_TRUE(area);
    auto* held = get_data<std::shared_ptr<preview::CompressionPreview>>(
        area, "zintavel-compression-preview");
    ASSERT_TRUE(held && *held);
    preview::CompressionPreview& preview = **held;
    GtkWidget* level =
        find_widget_by_accessible_label(page, "Compression quality, from Low to Maximum");
    ASSERT_TRUE(level);

    struct Case {
        fs::path file;
        uint32_t level;
        bool resized;  // to 1200 wide: a picture the estimate encodes whole
        const char* label;
    };
    const Case cases[] = {
        {jpeg, 8, false, "JPEG Q95: "},
        {jpeg, 5, false, "JPEG Q85: "},
        {png, 5, false, "PNG L3: "},
        {jpeg, 5, true, "JPEG Q85: "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.label << (k.resized ? "resized" : "full size"));
        const std::string name = k.file.filename().string();
        ui.state.job_config->resize_enabled = k.resized;
        walk_widgets(page, [&](GtkWidget* b) {
            if (GTK_IS_BUTTON(b) && accessible_label(b) == "Preview thumbnail: " + name)
                g_signal_emit_by_name(b, "clicked");
        });
        gtk_range_set_value(GTK_RANGE(level), k.level);
        preview.refresh(false);
        std::string end;
        ASSERT_TRUE(testing::pump_until(
            [&] {
                end = gtk_label_get_text(GTK_LABEL(preview.end_caption()));
                return end.starts_with(k.label);
            },
            120s))
            << end;
        const auto estimate = caption_bytes(end);
        ASSERT_TRUE(estimate) << end;
        const auto out = written(w, k.file);
        ASSERT_TRUE(out);
        const double bytes = static_cast<double>(fs::file_size(*out));
        std::printf("%s%s: estimated %.0f, written %.0f (%+.1f %%), source %ju\n", k.label,
                    k.resized ? "resized" : "full size", *estimate, bytes,
                    100.0 * (*estimate / bytes - 1), fs::file_size(k.file));
        EXPECT_NEAR(*estimate / bytes, 1.0, 0.12) << end;
        // The change shown is the written file's against the source file.
        std::smatch change;
        ASSERT_TRUE(std::regex_search(end, change, std::regex(R"(\(([+-][0-9]+)%\))"))) << end;
        const double source = static_cast<double>(fs::file_size(k.file));
        EXPECT_NEAR(std::stod(change[1]), 100.0 * (bytes / source - 1), 12.0) << end;
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(preview.start_caption())),
                  "Original: " + format_size(fs::file_size(k.file)));
    }
    screenshot(w, "compress-estimate.png");
}

}  // namespace
}  // namespace zintavel::gtk
