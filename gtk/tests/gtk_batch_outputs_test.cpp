// What a batch run from the real window writes, checked on disk: a batch of
// mixed shapes resized by a percentage, by a locked width and by a preset
// saved from that batch, each image keeping its own shape; batches that
// change no pixels copying their files instead of re-encoding them.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "app/app.hpp"
#include "compat/entry_row.hpp"
#include "compat/navigation_view.hpp"
#include "gtk_test_support.hpp"
#include "image/encoder.hpp"
#include "image/header_size.hpp"
#include "image_fixtures.hpp"
#include "metadata/exif_file.hpp"
#include "storage/preset_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Sizes = std::map<std::string, Dimensions>;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A JPEG's compressed picture: everything from its first start-of-scan marker.
std::string jpeg_scan(const std::string& bytes) {
    const size_t sos = bytes.find("\xFF\xDA");
    return sos == std::string::npos ? std::string() : bytes.substr(sos);
}

class GtkBatchOutputs : public testing::GtkWindowTest {
  protected:
    // The window as the desktop opens it with `files`.
    WindowContext& open(const std::vector<fs::path>& files) {
        GtkApplication* app = testing::test_application();
        std::vector<GFile*> list;
        for (const auto& p : files)
            list.push_back(g_file_new_for_path(p.c_str()));
        g_application_open(G_APPLICATION(app), list.data(), static_cast<int>(list.size()), "");
        for (GFile* f : list)
            g_object_unref(f);
        window_ = find_main_window(app);
        EXPECT_TRUE(window_);
        WindowContext& c = *window_context(window_);
        c.services.desktop.notify = [](const std::string&, const std::string&, const std::string&) {
        };
        c.services.desktop.open_folder = [](const fs::path&) {};
        EXPECT_TRUE(
            testing::pump_until([&] { return c.state.loaded_files->size() == files.size(); }));
        return c;
    }
    std::string shown_tag() const {
        GtkWidget* page =
            compat::navigation_view_get_visible_page(window_context(window_)->nav_view);
        return page ? compat::navigation_page_get_tag(page) : "";
    }
    // Runs the batch as Ctrl+Return does into `out`; the sizes written, by
    // file name.
    Sizes run_into(const fs::path& out) {
        WindowContext& c = *window_context(window_);
        *c.state.output_dir = out;
        gtk_widget_activate_action(GTK_WIDGET(window_), "win.process", nullptr);
        EXPECT_TRUE(testing::pump_until([&] { return shown_tag() == "results"; }, 60s));
        Sizes sizes;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec))
            if (const auto d = header_dimensions(entry.path()))
                sizes[entry.path().filename().string()] = *d;
        return sizes;
    }
    // "Process More", and the same files opened again.
    void process_more(const std::vector<fs::path>& files) {
        g_signal_emit_by_name(window_context(window_)->next_button, "clicked");
        open(files);
    }
    // Leaves a PNG of the window in ZINTAVEL_SCREENSHOT_DIR, when that is set.
    void snapshot(const char* name) {
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        if (!dir) return;
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
        testing::pump_for(1500ms);  // the preview's render
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / name));
    }
    GtkWidget* on_resize_page(std::string_view name) {
        return find_widget_by_accessible_label(window_context(window_)->pages.resize.root, name);
    }
    static GtkWidget* toplevel_titled(std::string_view title) {
        GtkWidget* found = nullptr;
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
            auto* w = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
            const char* t = gtk_window_get_title(w);
            if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w))) found = GTK_WIDGET(w);
            g_object_unref(w);
        }
        return found;
    }
    template <typename Match>
    static GtkWidget* find_in(GtkWidget* root, Match match) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && match(w)) found = w;
        });
        return found;
    }
    GtkWindow* window_ = nullptr;
};

// A 16:10 and a 3:2 photo, a portrait stored sideways (EXIF orientation 6)
// and a small 4:3 image, in the window's loading order.
std::vector<fs::path> write_mixed_shapes(const fs::path& folder) {
    const std::vector<fs::path> files = {folder / "a-wide.jpg", folder / "b-photo.jpg",
                                         folder / "c-portrait.jpg", folder / "d-small.png"};
    EXPECT_TRUE(testing::write_test_image(files[0], 2560, 1600));
    EXPECT_TRUE(testing::write_test_image(files[1], 1920, 1280));
    EXPECT_TRUE(testing::write_test_image(files[2], 1200, 900));
    exif::Block turned;
    turned.set_u16(exif::Ifd::Primary, exif::kTagOrientation, 6);
    EXPECT_TRUE(exif::write_exif(files[2], turned));
    EXPECT_TRUE(testing::write_test_image(files[3], 200, 150));
    return files;
}

// Once a percentage and the aspect lock were turned into both sides of the
// first image, and the batch wrote every image at that size: a 3:2 photo
// stretched, a small one enlarged with upscaling off, a preset of the batch
// enlarging small images.
TEST_F(GtkBatchOutputs, MixedShapesKeepTheirOwnShape) {
    const auto files = write_mixed_shapes(home_ / "photos");
    WindowContext& c = open(files);
    show_step(c, StepId::Resize);
    testing::drain_main_loop();
    GtkWidget* width = on_resize_page("Width");
    GtkWidget* height = on_resize_page("Height");
    ASSERT_TRUE(width && height);

    // Percent, the width set as the accessibility interface sets a value.
    g_signal_emit_by_name(on_resize_page("Percentage"), "clicked");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(width), 50);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(height)), 50);
    snapshot("resize-percent.png");
    const Sizes halves = {{"a-wide.jpg", {1280, 800}},
                          {"b-photo.jpg", {960, 640}},
                          {"c-portrait.jpg", {450, 600}},
                          {"d-small.png", {100, 75}}};
    EXPECT_EQ(run_into(home_ / "percent"), halves);

    // A locked width in pixels: every image that wide, each keeping its
    // shape; upscaling is off, so the small one stays as it is.
    process_more(files);
    show_step(c, StepId::Resize);
    g_signal_emit_by_name(on_resize_page("Pixels"), "clicked");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(width), 800);
    EXPECT_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(height)), 500);  // the wide one's
    snapshot("resize-locked-width.png");
    const Sizes wide_800 = {{"a-wide.jpg", {800, 500}},
                            {"b-photo.jpg", {800, 533}},
                            {"c-portrait.jpg", {800, 1067}},
                            {"d-small.png", {200, 150}}};
    EXPECT_EQ(run_into(home_ / "locked"), wide_800);

    // Saved as a preset, then applied over other settings: the same batch.
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.save-preset", nullptr);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (dialog = toplevel_titled("Save as Preset")); }));
    GtkWidget* name = find_in(dialog, [](GtkWidget* w) {
        return compat::is_entry_row(w) &&
               std::string_view(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w))) ==
                   "Preset Name";
    });
    ASSERT_TRUE(name);
    gtk_editable_set_text(GTK_EDITABLE(name), "Mixed");
    g_signal_emit_by_name(find_in(dialog,
                                  [](GtkWidget* w) {
                                      const char* l = GTK_IS_BUTTON(w)
                                                          ? gtk_button_get_label(GTK_BUTTON(w))
                                                          : nullptr;
                                      return l && std::string_view(l) == "Save New Preset";
                                  }),
                          "clicked");
    ASSERT_TRUE(
        testing::pump_until([&] { return storage::PresetStore().load("Mixed").has_value(); }));

    process_more(files);
    show_step(c, StepId::Resize);
    g_signal_emit_by_name(on_resize_page("Percentage"), "clicked");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(width), 10);
    c.state.job_config->allow_upscale = true;
    show_step(c, StepId::Workflow);
    GtkWidget* user_cards = nullptr;
    ASSERT_TRUE(testing::pump_until([&] {
        std::vector<GtkWidget*> grids;
        walk_widgets(c.pages.workflow.root, [&](GtkWidget* w) {
            if (GTK_IS_FLOW_BOX(w)) grids.push_back(w);
        });
        user_cards = grids.size() == 2 ? grids[1] : nullptr;
        // The saved card and the import card.
        return user_cards && gtk_widget_get_next_sibling(gtk_widget_get_first_child(user_cards));
    }));
    g_signal_emit_by_name(user_cards, "child-activated", gtk_widget_get_first_child(user_cards));
    ASSERT_TRUE(c.state.job_config->preset_applied);
    EXPECT_EQ(run_into(home_ / "preset"), wide_800);
}

// Once Ctrl+Return ran a batch with the number typed into a field before
// the field took it: the page showed 50 % and the batch used another size.
TEST_F(GtkBatchOutputs, TypedNumberCountsWhenCtrlReturnRuns) {
    WindowContext& c = open(write_mixed_shapes(home_ / "photos"));
    show_step(c, StepId::Resize);
    testing::drain_main_loop();
    g_signal_emit_by_name(on_resize_page("Percentage"), "clicked");
    GtkWidget* width = on_resize_page("Width");
    ASSERT_TRUE(gtk_widget_grab_focus(width));
    // Typed: the text changes, the field has not taken it yet.
    gtk_editable_set_text(GTK_EDITABLE(width), "50");
    EXPECT_EQ(c.state.job_config->resize_width_percent, 47u);
    // What Ctrl+Return runs.
    EXPECT_EQ(run_into(home_ / "typed"), (Sizes{{"a-wide.jpg", {1280, 800}},
                                                {"b-photo.jpg", {960, 640}},
                                                {"c-portrait.jpg", {450, 600}},
                                                {"d-small.png", {100, 75}}}));
}

// Once every desktop batch carried a resolution, so one that only renamed
// or handled metadata re-encoded every JPEG and lost quality.
TEST_F(GtkBatchOutputs, BatchesWithoutPixelChangesCopyTheirFiles) {
    const fs::path photos = home_ / "photos";
    const fs::path source = photos / "holiday.jpg";
    fs::create_directories(photos);
    auto image = Image::allocate(640, 480, PixelLayout::Rgb8);
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            uint8_t* p = image->row(y) + size_t{x} * 3;
            p[0] = static_cast<uint8_t>((x * 7) ^ y), p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(x + y);
        }
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*image, source, ImageFormat::Jpeg, 98));
    exif::Block tags{exif::ByteOrder::Big, {}};
    tags.add({exif::kTagModel, exif::kTypeAscii, 6, std::string("Cam 5\0", 6), exif::Ifd::Primary});
    tags.add({exif::kTagDateTimeOriginal, exif::kTypeAscii, 20,
              std::string("2024:03:15 14:22:01\0", 20), exif::Ifd::Exif});
    tags.add({0x0001, exif::kTypeAscii, 2, std::string("N\0", 2), exif::Ifd::Gps});
    ASSERT_TRUE(exif::write_exif(source, tags));
    const std::string original = file_bytes(source);

    WindowContext& c = open({source});
    JobConfig& job = *c.state.job_config;
    job.resize_enabled = job.compress_enabled = false;
    job.overwrite_behavior = config::OverwriteBehavior::Overwrite;
    struct Case {
        const char* what;
        std::function<void(JobConfig&)> set;
        const char* written;
        bool same_bytes;  // else the same compressed picture, metadata cleaned
    };
    const std::vector<Case> cases = {
        {"no operations", [](JobConfig& j) { j.metadata_enabled = false; }, "holiday.jpg", true},
        {"rename only", [](JobConfig& j) { j.rename_enabled = true, j.rename_prefix = "trip_"; },
         "trip_holiday.jpg", true},
        {"keep all metadata",
         [](JobConfig& j) {
             j.rename_enabled = false;
             j.metadata_enabled = true, j.metadata_mode = MetadataMode::KeepAll;
         },
         "holiday.jpg", true},
        {"privacy mode", [](JobConfig& j) { j.metadata_mode = MetadataMode::Privacy; },
         "holiday.jpg", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (&k != &cases.front()) process_more({source});
        k.set(job);
        const fs::path out = home_ / k.what;
        const Sizes written = run_into(out);
        ASSERT_EQ(written.size(), 1u);
        const std::string bytes = file_bytes(out / k.written);
        if (k.same_bytes) {
            EXPECT_TRUE(bytes == original) << bytes.size() << " bytes, not " << original.size();
        } else {
            EXPECT_TRUE(jpeg_scan(bytes) == jpeg_scan(original));
            const auto kept = exif::read_exif(out / k.written);
            ASSERT_TRUE(kept);
            EXPECT_FALSE(kept->find(exif::kTagModel));
            EXPECT_TRUE(kept->find(exif::kTagDateTimeOriginal));
        }
    }
}

}  // namespace
}  // namespace zintavel::gtk
