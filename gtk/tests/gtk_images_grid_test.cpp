// The Images page's grid in a real window: each cell shows its own file's
// thumbnail, also when the list changes while thumbnails are being made; a
// file without one gets the placeholder; captions, their tooltips and the
// inclusion boxes follow the file a cell is bound to.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>

#include "gtk_test_support.hpp"
#include "image_fixtures.hpp"
#include "pages/images_grid.hpp"
#include "support/cell_tooltip.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkWindowTest;

struct Cell {
    std::string caption;
    std::string tooltip;
    std::string shown;  // the stack page: "placeholder", "picture" or "unsupported"
    int width = 0;      // of the thumbnail shown, 0 without one
    int height = 0;
    GtkWidget* check = nullptr;
};

class GtkImagesGrid : public GtkWindowTest {
  protected:
    void SetUp() override {
        GtkWindowTest::SetUp();
        photos_ = home_ / "photos";
        window_ = GTK_WINDOW(adw_application_window_new(testing::test_application()));
        gtk_window_set_default_size(window_, 900, 700);
        images_ = steps::build_images_view(state_);
        adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), images_.stack);
        gtk_window_present(window_);
        testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); });
    }
    void TearDown() override {
        gtk_window_destroy(window_);
        testing::drain_main_loop();
        GtkWindowTest::TearDown();
    }

    fs::path image(const std::string& name, uint32_t w, uint32_t h) {
        EXPECT_TRUE(testing::write_test_image(photos_ / name, w, h)) << name;
        return photos_ / name;
    }

    void show(const std::vector<fs::path>& files) {
        *state_.loaded_files = files;
        steps::refresh_images_view(images_.stack, state_);
    }
    // Until every file's cell is bound (cells are bound at a layout, after
    // the list changed) and has its thumbnail or its placeholder.
    bool settle() {
        return testing::pump_until(
            [&] {
                if (steps::thumbnails_pending(images_.stack) != 0) return false;
                const auto shown = cells();
                const auto& files = *state_.loaded_files;
                if (shown.size() != files.size()) return false;
                for (size_t i = 0; i < files.size(); ++i)
                    if (shown[i].caption != files[i].filename().string()) return false;
                return true;
            },
            30s);
    }

    // The bound cells, in the grid's order.
    std::vector<Cell> cells() const {
        std::vector<Cell> out;
        walk_widgets(images_.grid, [&](GtkWidget* w) {
            if (!GTK_IS_STACK(w) || !gtk_stack_get_child_by_name(GTK_STACK(w), "picture")) return;
            GtkWidget* overlay = gtk_widget_get_parent(gtk_widget_get_parent(w));
            GtkWidget* caption = gtk_widget_get_next_sibling(overlay);
            Cell c;
            c.caption = gtk_label_get_text(GTK_LABEL(caption));
            if (c.caption.empty()) return;  // a spare cell
            c.tooltip = cell_tooltip(caption);
            c.shown = gtk_stack_get_visible_child_name(GTK_STACK(w));
            GtkWidget* picture = gtk_stack_get_child_by_name(GTK_STACK(w), "picture");
            if (GdkPaintable* p = gtk_picture_get_paintable(GTK_PICTURE(picture))) {
                c.width = gdk_paintable_get_intrinsic_width(p);
                c.height = gdk_paintable_get_intrinsic_height(p);
            }
            c.check = steps::find_check_button(overlay);
            out.push_back(std::move(c));
        });
        return out;
    }

    AppState state_;
    fs::path photos_;
    GtkWindow* window_ = nullptr;
    steps::ImagesView images_;
};

TEST_F(GtkImagesGrid, EachCellShowsItsFilesThumbnailOrThePlaceholder) {
    struct Case {
        const char* name;
        uint32_t w, h;  // 0: not an image
        const char* shown;
    };
    const Case cases[] = {
        {"wide.png", 300, 100, "picture"},
        {"tall.jpg", 100, 300, "picture"},
        {"broken.png", 0, 0, "unsupported"},
        {"square.webp", 120, 120, "picture"},
    };
    std::vector<fs::path> files;
    for (const Case& c : cases) {
        if (c.w) {
            files.push_back(image(c.name, c.w, c.h));
        } else {
            std::ofstream(photos_ / c.name) << "not an image";
            files.push_back(photos_ / c.name);
        }
    }
    show(files);
    ASSERT_TRUE(settle());
    const auto shown = cells();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown[i].caption, c.name);
        EXPECT_EQ(shown[i].tooltip, c.name);
        EXPECT_EQ(shown[i].shown, c.shown);
        if (!c.w) continue;
        // The thumbnail keeps the picture's shape.
        ASSERT_GT(shown[i].height, 0);
        EXPECT_NEAR(double(shown[i].width) / shown[i].height, double(c.w) / c.h, 0.05);
    }
}

// Guards that a thumbnail made for a cell's earlier file never shows after
// the cell was bound to another one.
TEST_F(GtkImagesGrid, ListChangedWhileThumbnailsAreMadeShowsOnlyTheNewPictures) {
    // Wide pictures slow to decode, tall ones quick: the wide thumbnails
    // still being made arrive after the tall ones.
    show({image("first.png", 80, 60)});  // the grid's first cells, icons and styles
    ASSERT_TRUE(settle());
    std::vector<fs::path> wide{image("w0.png", 8000, 2000)}, tall;
    for (int i = 1; i < 6; ++i) {
        wide.push_back(photos_ / ("w" + std::to_string(i) + ".png"));
        fs::copy_file(wide[0], wide.back());
    }
    for (int i = 0; i < 6; ++i)
        tall.push_back(image("t" + std::to_string(i) + ".png", 60, 240));
    show(wide);
    ASSERT_TRUE(
        testing::pump_until([&] { return steps::thumbnails_requested(images_.stack) > 0; }));
    // A moment for the workers to start on the wide ones; the checks below
    // hold however far they got.
    testing::pump_for(30ms);
    show(tall);
    ASSERT_TRUE(settle());
    const auto shown = cells();
    ASSERT_EQ(shown.size(), tall.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].caption, tall[i].filename().string());
        EXPECT_EQ(shown[i].tooltip, shown[i].caption);
        EXPECT_EQ(shown[i].shown, "picture");
        EXPECT_LT(shown[i].width, shown[i].height) << "a wide picture from the earlier list";
    }
}

TEST_F(GtkImagesGrid, InclusionBoxesKeepTheirFileAcrossRebinds) {
    const std::vector<fs::path> files = {image("a.png", 80, 60), image("b.png", 80, 60),
                                         image("c.png", 80, 60)};
    show(files);
    ASSERT_TRUE(settle());
    auto shown = cells();
    ASSERT_EQ(shown.size(), 3u);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(shown[1].check), FALSE);
    EXPECT_EQ(*state_.excluded_files, std::set<fs::path>{files[1]});
    // The same files in another order: the box follows b.png.
    show({files[2], files[1], files[0]});
    ASSERT_TRUE(settle());
    shown = cells();
    ASSERT_EQ(shown.size(), 3u);
    for (const Cell& c : shown)
        EXPECT_EQ(gtk_check_button_get_active(GTK_CHECK_BUTTON(c.check)), c.caption != "b.png")
            << c.caption;
    gtk_check_button_set_active(GTK_CHECK_BUTTON(shown[1].check), TRUE);
    EXPECT_TRUE(state_.excluded_files->empty());
}

}  // namespace
}  // namespace zintavel::gtk
