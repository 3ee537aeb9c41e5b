// Images reaching the real window: drops of file lists and folders (both
// answers to the subfolder question), pasting a texture and pasting text,
// and the private clipboard folder going away with the window.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "gtk_test_support.hpp"
#include "intake/intake_window.hpp"
#include "support/utils.hpp"
#include "window/main_window.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using testing::GtkWindowTest;

class GtkImageIntake : public GtkWindowTest {
  protected:
    void SetUp() override {
        GtkWindowTest::SetUp();
        window_ = build_ui(testing::test_application());
        ctx_ = window_context(window_);
    }
    void touch(const fs::path& p) {
        fs::create_directories((home_ / p).parent_path());
        std::ofstream(home_ / p) << "x";
    }
    bool drop(const std::vector<fs::path>& paths) {
        std::vector<GFile*> files;
        for (const auto& p : paths)
            files.push_back(g_file_new_for_path(p.c_str()));
        const bool taken = drop_files(*ctx_, files);
        for (GFile* f : files)
            g_object_unref(f);
        return taken;
    }
    void settle() {
        testing::pump_until([&] { return intake_pending(*ctx_) == 0; });
    }
    bool toast_shown(const std::string& text) {
        return testing::pump_until(
            [&] {
                bool found = false;
                walk_widgets(ctx_->toast_overlay, [&](GtkWidget* w) {
                    if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) found = true;
                });
                return found;
            },
            std::chrono::milliseconds(12000));  // behind an earlier toast
    }
    // Answers the open subfolder question.
    bool answer(const char* response) {
        AdwMessageDialog* dialog = nullptr;
        testing::pump_until([&] {
            for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
                if (ADW_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                    dialog = ADW_MESSAGE_DIALOG(l->data);
            return dialog != nullptr;
        });
        if (!dialog) return false;
        adw_message_dialog_response(dialog, response);
        return true;
    }
    std::vector<fs::path> loaded() const { return *ctx_->state.loaded_files; }
    GtkWindow* window_ = nullptr;
    WindowContext* ctx_ = nullptr;
};

TEST_F(GtkImageIntake, FileListDropTakesImagesOnce) {
    touch("photo.JPG");
    touch("scan.Tiff");
    touch("notes.txt");
    EXPECT_TRUE(drop({home_ / "photo.JPG", home_ / "notes.txt", home_ / "scan.Tiff"}));
    EXPECT_TRUE(drop({home_ / "photo.JPG"}));
    settle();
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "photo.JPG", home_ / "scan.Tiff"}));
    GtkWidget* stack = ctx_->pages.images.stack;
    EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "loaded");
    if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
        gtk_widget_activate_action(GTK_WIDGET(window_), "win.goto-step", "i", 2);
        testing::pump_for(std::chrono::milliseconds(1500));
        testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / "intake-dropped.png");
    }
}

TEST_F(GtkImageIntake, FolderDropsAskOnceAboutSubfolders) {
    touch("one/top.png");
    touch("one/sub/deep.jpg");
    touch("two/top2.png");
    touch("two/sub/deep2.jpg");
    touch("flat/only.webp");
    fs::create_directory_symlink(home_ / "one", home_ / "one/sub/loop");

    // No subfolder: no question.
    EXPECT_TRUE(drop({home_ / "flat"}));
    settle();
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "flat/only.webp"}));

    // The top level at once, then "Top-level Only" keeps it so.
    EXPECT_TRUE(drop({home_ / "one"}));
    settle();
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "flat/only.webp", home_ / "one/top.png"}));
    ASSERT_TRUE(answer("no"));
    settle();
    EXPECT_EQ(loaded().size(), 2u);

    // The answer holds for later drops without asking.
    EXPECT_TRUE(drop({home_ / "two"}));
    settle();
    EXPECT_EQ(loaded().size(), 3u);
}

TEST_F(GtkImageIntake, PasteTextureAndText) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_));
    gdk_clipboard_set_text(clipboard, "just words");
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    EXPECT_TRUE(
        toast_shown("No image found in clipboard. Copy an image first, then try pasting again."));
    EXPECT_TRUE(loaded().empty());

    const guchar pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    gdk_clipboard_set_texture(clipboard, texture);
    g_object_unref(texture);
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return loaded().size() == 1; }));
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return loaded().size() == 2; }));
    EXPECT_NE(loaded()[0], loaded()[1]);
    EXPECT_TRUE(toast_shown("Pasted image from clipboard"));

    const fs::path folder = loaded()[0].parent_path();
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    GError* error = nullptr;
    GdkTexture* back = gdk_texture_new_from_filename(loaded()[0].c_str(), &error);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gdk_texture_get_width(back), 2);
    g_object_unref(back);

    // Closing removes the folder this window made.
    gtk_window_close(window_);
    testing::pump_until([&] { return !fs::exists(folder); });
    EXPECT_FALSE(fs::exists(folder));
    window_ = nullptr;
}

}  // namespace
}  // namespace zintavel::gtk
