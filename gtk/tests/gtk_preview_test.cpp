// A page's live preview on real widgets: empty state, picking and cycling
// the image, and a rendered PNG reaching the picture.
#include <adwaita.h>
#include <gtest/gtest.h>

#include "gtk_test_support.hpp"
#include "preview/live_preview.hpp"

namespace zintavel::gtk::steps {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;

// Each test gets a picture, a caption label and a placeholder label that no window holds;
// g_object_ref_sink takes their floating references, so the fixture owns one reference to each
// until TearDown drops it before the base class tears down.
class GtkLivePreview : public GtkWindowTest {
  protected:
    void SetUp() override {
        GtkWindowTest::SetUp();
        picture_ = g_object_ref_sink(gtk_picture_new());
        caption_ = g_object_ref_sink(gtk_label_new(nullptr));
        placeholder_ = g_object_ref_sink(gtk_label_new(nullptr));
    }
    void TearDown() override {
        for (GtkWidget* w : {picture_, caption_, placeholder_})
            g_object_unref(w);
        GtkWindowTest::TearDown();
    }
    std::string caption() const { return gtk_label_get_text(GTK_LABEL(caption_)); }
    // Encodes a width x height image whose every RGBA byte is 200 as PNG bytes; for 3 x 2 that is
    // 24 pixel bytes with a 12-byte stride. The PNG data is copied into the returned vector before
    // its GBytes, the texture and the pixel bytes are released.
    static std::vector<uint8_t> png_of_size(int width, int height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
        GdkTexture* texture =
            gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, width * 4);
        GBytes* png = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        auto* data = static_cast<const uint8_t*>(g_bytes_get_data(png, &size));
        std::vector<uint8_t> out(data, data + size);
        g_bytes_unref(png);
        g_object_unref(texture);
        g_bytes_unref(bytes);
        return out;
    }
    GtkWidget* picture_ = nullptr;
    GtkWidget* caption_ = nullptr;
    GtkWidget* placeholder_ = nullptr;
};

// With no files loaded, empty Options put the message in the caption; with a placeholder set, the
// message goes to the placeholder instead, which is shown while the picture is hidden and the
// caption is left empty.
TEST_F(GtkLivePreview, EmptyStates) {
    AppState state;
    auto framed = LivePreview::create(state, picture_, caption_, {});
    framed->refresh();
    EXPECT_EQ(caption(), "No images loaded");

    LivePreview::Options resize;
    resize.rule = IndexRule::Modulo;
    resize.placeholder = placeholder_;
    resize.placeholder_text = "Add images to see resize preview";
    auto with_placeholder = LivePreview::create(state, picture_, caption_, resize);
    with_placeholder->refresh();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(placeholder_)), "Add images to see resize preview");
    EXPECT_TRUE(gtk_widget_get_visible(placeholder_));
    EXPECT_FALSE(gtk_widget_get_visible(picture_));
    EXPECT_EQ(caption(), "");
}

TEST_F(GtkLivePreview, PicksCyclesAndDelivers) {
    AppState state;
    *state.loaded_files = {"/x/a.png", "/x/b.png", "/x/c.png"};
    std::vector<std::filesystem::path> rendered;
    LivePreview::Options options;
    // Records each path it is handed and returns work yielding a 3 x 2 PNG, so the delivered
    // picture reports an intrinsic width of 3.
    options.make_work = [&](const std::filesystem::path& p) -> PreviewWork {
        rendered.push_back(p);
        return [] { return PreviewBytes(png_of_size(3, 2)); };
    };
    auto preview = LivePreview::create(state, picture_, caption_, options);
    // An index of 2 suits three files but is past the end once one is popped; refresh brings it
    // back to 1, the last of two, as the caption [2/2] b.png shows.
    preview->counters()->preview_index = 2;
    state.loaded_files->pop_back();
    preview->refresh();
    EXPECT_EQ(caption(), "[2/2] b.png");
    EXPECT_EQ(preview->counters()->preview_index, 1u);
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_picture_get_paintable(GTK_PICTURE(picture_)) != nullptr; }));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(gtk_picture_get_paintable(GTK_PICTURE(picture_))),
              3);

    // From index 1 of 2, cycling wraps to index 0, so a.png is rendered second.
    preview->cycle();
    EXPECT_EQ(caption(), "[1/2] a.png");
    EXPECT_EQ(rendered, (std::vector<std::filesystem::path>{"/x/b.png", "/x/a.png"}));
    state.loaded_files->pop_back();
    preview->cycle();  // one file: nothing changes
    EXPECT_EQ(rendered.size(), 2u);
}

// A page holds its preview beyond the picture (freed first as the page is
// taken down, while a control's handler may still refresh): that refresh
// touches neither the freed picture nor the rendering.
TEST_F(GtkLivePreview, RefreshAfterThePictureIsGoneDoesNothing) {
    AppState state;
    *state.loaded_files = {"/x/a.png"};
    // The test, not the fixture, holds this picture, so its own unref below can free it while the
    // preview lives on.
    GtkWidget* picture = g_object_ref_sink(gtk_picture_new());
    size_t renders = 0;
    LivePreview::Options options;
    options.placeholder = placeholder_;
    options.make_work = [&](const std::filesystem::path&) -> PreviewWork {
        ++renders;
        return [] { return PreviewBytes(png_of_size(3, 2)); };
    };
    auto preview = LivePreview::create(state, picture, caption_, options);
    preview->refresh();
    EXPECT_EQ(renders, 1u);
    EXPECT_EQ(caption(), "[1/1] a.png");
    // Delivered: nothing holds the picture any more.
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_picture_get_paintable(GTK_PICTURE(picture)) != nullptr; }));
    // Cleared first so the final check shows that neither the later refresh nor cycle wrote a
    // caption.
    gtk_label_set_text(GTK_LABEL(caption_), "");
    g_object_unref(picture);
    preview->refresh();
    preview->cycle();
    // Still one render: once the picture is gone, neither call asked make_work for new work.
    EXPECT_EQ(renders, 1u);
    EXPECT_EQ(caption(), "");
}

}  // namespace
}  // namespace zintavel::gtk::steps
