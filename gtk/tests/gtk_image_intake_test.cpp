// Images reaching the real window: drops of file lists and folders (both
// answers to the subfolder question), a browser's drop of image addresses
// served from 127.0.0.1, pasting a texture and pasting text, and the private
// clipboard folder going away with the window.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "gtk_test_support.hpp"
#include "intake/intake_window.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_services.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using testing::GtkWindowTest;

// Serves the files of the folder it starts in, and "/huge.png" announcing a
// body over the download cap; prints its pid and port.
constexpr const char* kServer = R"PY(
import functools, http.server, os
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path.split('?')[0] == '/huge.png':
            self.send_response(200); self.send_header('Content-Type', 'image/png')
            self.send_header('Content-Length', str(200 * 1024 * 1024)); self.end_headers()
            self.wfile.write(b'\x89PNG'); return
        super().do_GET()
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=os.getcwd()))
s.daemon_threads = True
print(os.getpid(), s.server_address[1], flush=True)
s.serve_forever()
)PY";

// A small web server on 127.0.0.1 serving `folder`, for as long as it lives.
class LocalServer {
  public:
    // Writes the server script into the served folder and starts it there through a shell; `exec`
    // makes the shell become the Python process, so the pid the script prints is the process
    // `popen` started. If the first line does not yield two integers, both pid and port are reset
    // to 0 and `running()` reports false.
    explicit LocalServer(const fs::path& folder) {
        std::ofstream(folder / "server.py") << kServer;
        const std::string command = "cd '" + folder.string() + "' && exec python3 server.py";
        pipe_ = popen(command.c_str(), "r");
        if (pipe_ && fscanf(pipe_, "%d %d", &pid_, &port_) != 2) pid_ = port_ = 0;
    }
    // The kill must come first: `pclose` waits for the child to end, and the server loops in
    // `serve_forever`, so without it the destructor would block.
    ~LocalServer() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        if (pipe_) pclose(pipe_);
    }
    // The port is 0 both when `popen` failed and when the first line could not be read.
    bool running() const { return port_ > 0; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    FILE* pipe_ = nullptr;
    int pid_ = 0, port_ = 0;
};

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GtkImageIntake : public GtkWindowTest {
  protected:
    // Each test gets its own main window. `ctx_` points into that window's context and is valid
    // only while the window lives.
    void SetUp() override {
        GtkWindowTest::SetUp();
        window_ = build_ui(testing::test_application());
        ctx_ = window_context(window_);
    }
    // `p` is relative to `home_`. Missing parent folders are made first, and the file holds one
    // byte, so only its name and extension matter.
    void touch(const fs::path& p) {
        fs::create_directories((home_ / p).parent_path());
        std::ofstream(home_ / p) << "x";
    }
    // The GFiles are released right after `drop_files` returns. The returned value only says
    // whether the drop was accepted, not what was added; whole folders are taken as paths too.
    bool drop(const std::vector<fs::path>& paths) {
        std::vector<GFile*> files;
        for (const auto& p : paths)
            files.push_back(g_file_new_for_path(p.c_str()));
        const bool taken = drop_files(intake_window(*ctx_), files);
        for (GFile* f : files)
            g_object_unref(f);
        return taken;
    }
    // The result of `pump_until` is ignored. If intake never finishes, the test goes on and fails
    // at its next check on `loaded()`.
    void settle() {
        testing::pump_until([&] { return intake_pending(intake_window(*ctx_)) == 0; });
    }
    bool toast_shown(const std::string& text) {
        // Scans every label under the toast overlay on each pump, so it finds the text only while
        // that toast is actually displayed.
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
    // Answers the subfolder question open over this test's window, or closes
    // it as Escape does when `response` is null.
    bool answer(const char* response, const char* shot = nullptr) {
        // `gtk_window_list_toplevels` returns a list the caller frees. `g_list_delete_link` frees
        // it node by node during the walk. Matching on transient-for keeps dialogs of other
        // windows out.
        AdwMessageDialog* dialog = nullptr;
        testing::pump_until([&] {
            for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
                if (ADW_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
                    gtk_window_get_transient_for(GTK_WINDOW(l->data)) == window_)
                    dialog = ADW_MESSAGE_DIALOG(l->data);
            return dialog != nullptr;
        });
        if (!dialog) return false;
        EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Include subfolders?");
        EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), "yes");
        // A screenshot is taken only when both `shot` and the environment variable are set.
        // Otherwise the dialog is answered at once.
        const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR");
        if (shot && dir) {
            show_step(*ctx_, StepId::Images);
            // The fixed pause comes after the dialog first has a width, so the snapshot is not
            // taken before it is laid out.
            testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(dialog)) > 0; });
            testing::pump_for(std::chrono::milliseconds(2500));
            testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / "intake-window.png");
            testing::save_snapshot_png(GTK_WIDGET(dialog), fs::path(dir) / shot);
        }
        // A response id chooses an answer; closing the window counts as neither "yes" nor another
        // response.
        if (response)
            adw_message_dialog_response(dialog, response);
        else
            gtk_window_close(GTK_WINDOW(dialog));
        return true;
    }
    // The file chooser that `action` opens, once it shows.
    GtkFileChooser* chooser_after(const char* action, const char* title) {
        // The action is expected to present a chooser asynchronously, so the search below runs
        // inside the pump loop.
        gtk_widget_activate_action(GTK_WIDGET(window_), action, nullptr);
        GtkWidget* found = nullptr;
        testing::pump_until([&] {
            // Among all visible file choosers with this exact title, the last one listed wins. A
            // chooser with no title is skipped.
            for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l)) {
                auto* w = GTK_WIDGET(l->data);
                const char* t = gtk_window_get_title(GTK_WINDOW(w));
                if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w) && t &&
                    std::string_view(t) == title)
                    found = w;
            }
            return found != nullptr;
        });
        return found ? GTK_FILE_CHOOSER(found) : nullptr;
    }
    // Opens `folder` in the chooser and waits until it lists `count` entries.
    GtkTreeSelection* list_folder(GtkFileChooser* chooser, const fs::path& folder, guint count) {
        // Setting the folder starts an asynchronous listing. The GFile can be released at once
        // because the chooser call takes what it needs during the call.
        GFile* dir = g_file_new_for_path(folder.c_str());
        gtk_file_chooser_set_current_folder(chooser, dir, nullptr);
        g_object_unref(dir);
        GtkTreeView* view = nullptr;
        const bool listed = testing::pump_until([&] {
            walk_widgets(GTK_WIDGET(chooser), [&](GtkWidget* w) {
                // Only a mapped tree view with more than one column is taken as the file list.
                // `count` is compared with its top-level rows, which are what the active filter
                // lets through.
                if (GTK_IS_TREE_VIEW(w) && gtk_widget_get_mapped(w) &&
                    gtk_tree_view_get_n_columns(GTK_TREE_VIEW(w)) > 1)
                    view = GTK_TREE_VIEW(w);
            });
            GtkTreeModel* model = view ? gtk_tree_view_get_model(view) : nullptr;
            return model && gtk_tree_model_iter_n_children(model, nullptr) == gint(count);
        });
        // Returns null unless the listing reached exactly `count` rows within the pump timeout.
        return listed ? gtk_tree_view_get_selection(view) : nullptr;
    }
    // Hands `value` to the Images page's drop target as a drop would.
    bool drop_value(const GValue* value) {
        // The drop target on the Images page stack is fired directly, so no real drag is needed.
        GtkDropTarget* target = testing::drop_target_of(ctx_->pages.images.stack);
        if (!target) return false;
        gboolean taken = FALSE;
        // Emits the target's "drop" signal at point (10, 10). The handler's boolean return value
        // says whether the drop was taken.
        g_signal_emit_by_name(target, "drop", value, 10.0, 10.0, &taken);
        return taken;
    }
    // A browser offers text/uri-list, which arrives as a list of web files.
    bool drop_uri_list(const std::vector<std::string>& uris) {
        GSList* files = nullptr;
        for (const auto& uri : uris)
            files = g_slist_append(files, g_file_new_for_uri(uri.c_str()));
        // `g_value_take_boxed` hands the list and its GFiles to the GValue, and `g_value_unset`
        // frees them, so nothing is released by hand.
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        g_value_take_boxed(&value, files);
        const bool taken = drop_value(&value);
        g_value_unset(&value);
        return taken;
    }
    bool drop_string(const std::string& text) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        const bool taken = drop_value(&value);
        g_value_unset(&value);
        return taken;
    }
    // Returns a copy, so a vector taken earlier stays unchanged while intake keeps appending.
    std::vector<fs::path> loaded() const { return *ctx_->state.loaded_files; }
    GtkWindow* window_ = nullptr;
    WindowContext* ctx_ = nullptr;
};

// The screenshots are optional extras and check nothing.
TEST_F(GtkImageIntake, FileListDropTakesImagesOnce) {
    if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
        show_step(*ctx_, StepId::Images);
        testing::pump_for(std::chrono::milliseconds(2500));
        testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / "intake-empty.png");
    }
    touch("photo.JPG");
    touch("scan.Tiff");
    touch("notes.txt");
    // The three files are dropped in one drop. "notes.txt" is left out, and the upper- and
    // mixed-case extensions are still taken as images.
    EXPECT_TRUE(drop({home_ / "photo.JPG", home_ / "notes.txt", home_ / "scan.Tiff"}));
    // Dropping a file already in the list is still accepted, but it adds no duplicate entry.
    EXPECT_TRUE(drop({home_ / "photo.JPG"}));
    settle();
    // The order follows the drop, with the skipped file removed: photo first, then scan.
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "photo.JPG", home_ / "scan.Tiff"}));
    GtkWidget* stack = ctx_->pages.images.stack;
    EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "loaded");
    if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
        show_step(*ctx_, StepId::Images);
        testing::pump_for(std::chrono::milliseconds(2500));
        testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / "intake-dropped.png");
    }
}

TEST_F(GtkImageIntake, FolderDropsAskOnceAboutSubfolders) {
    touch("one/top.png");
    touch("one/sub/deep.jpg");
    touch("two/top2.png");
    touch("two/sub/deep2.jpg");
    touch("flat/only.webp");
    // Creates a symlink from deep inside "one" back to "one" itself, so any walk that follows it
    // would loop.
    fs::create_directory_symlink(home_ / "one", home_ / "one/sub/loop");

    // No subfolder: no question.
    EXPECT_TRUE(drop({home_ / "flat"}));
    settle();
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "flat/only.webp"}));

    // The top level at once; closing the question (Escape) keeps it so.
    EXPECT_TRUE(drop({home_ / "one"}));
    // The top-level image comes in before any answer, so 1 + 1 = 2 files are loaded while the
    // question is open.
    settle();
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "flat/only.webp", home_ / "one/top.png"}));
    ASSERT_TRUE(answer(nullptr));
    settle();
    EXPECT_EQ(loaded().size(), 2u);

    // The answer holds for later drops without asking.
    EXPECT_TRUE(drop({home_ / "two"}));
    settle();
    EXPECT_EQ(loaded().size(), 3u);
}

TEST_F(GtkImageIntake, IncludeSubfoldersWalksAllLevelsOnce) {
    touch("one/top.png");
    touch("one/sub/deep.jpg");
    touch("one/sub/deeper/deepest.gif");
    // The symlink loop must neither repeat files nor keep the walk from finishing.
    fs::create_directory_symlink(home_ / "one", home_ / "one/sub/loop");
    EXPECT_TRUE(drop({home_ / "one"}));
    settle();
    ASSERT_TRUE(answer("yes", "intake-subfolder-question.png"));
    settle();
    // Sorted because the order of a walk over several levels is not fixed.
    auto got = loaded();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got,
              (std::vector<fs::path>{home_ / "one/sub/deep.jpg",
                                     home_ / "one/sub/deeper/deepest.gif", home_ / "one/top.png"}));
    // A page address offered as text is refused by the intake directly.
    EXPECT_FALSE(drop_text(intake_window(*ctx_), "https://example.invalid/page.html"));
}

TEST_F(GtkImageIntake, BrowserDropsDownloadImagesIntoThePrivateFolder) {
    const fs::path site = home_ / "site";
    fs::create_directories(site / "pics");
    // Three pixels in one row at four bytes each, so the row stride passed below is 12 bytes.
    const guchar pixels[3 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    GBytes* raw = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(3, 1, GDK_MEMORY_R8G8B8A8, raw, 12);
    g_bytes_unref(raw);
    ASSERT_TRUE(gdk_texture_save_to_png(texture, (site / "pics/dot.png").c_str()));
    g_object_unref(texture);
    std::ofstream(site / "page.html") << "<html></html>";
    LocalServer server(site);
    ASSERT_TRUE(server.running());

    // Refused: an address that is not an image's, as text or as a uri-list,
    // and a scheme other than http(s).
    EXPECT_FALSE(drop_string(server.url("/page.html")));
    EXPECT_FALSE(drop_uri_list({server.url("/page.html")}));
    EXPECT_FALSE(drop_string("ftp://127.0.0.1/dot.png"));
    EXPECT_EQ(intake_pending(intake_window(*ctx_)), 0u);

    // Taken but nothing added: a body announced over the cap.
    EXPECT_TRUE(drop_string(server.url("/huge.png")));
    settle();
    EXPECT_TRUE(loaded().empty());

    // The uri-list form, then the same address as text with spaces around it
    // and a query: both files kept under distinct names.
    EXPECT_TRUE(drop_uri_list({server.url("/pics/dot.png")}));
    settle();
    // The surrounding spaces and the trailing newline must be trimmed. The query string gives the
    // same file name, so the second copy has to get a name of its own.
    EXPECT_TRUE(drop_string("  " + server.url("/pics/dot.png?w=200") + "\n"));
    settle();
    ASSERT_EQ(loaded().size(), 2u);
    EXPECT_EQ(loaded()[0].filename(), "dot.png");
    EXPECT_NE(loaded()[0], loaded()[1]);
    EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(ctx_->pages.images.stack)), "loaded");

    // `made()` yields the folder only if this window created one; the ASSERT stops the test when
    // it did not.
    const auto folder = ctx_->state.download_folder->made();
    ASSERT_TRUE(folder);
    struct stat st;
    // Only the permission bits are compared: 0700 means the folder is open to its owner alone.
    ASSERT_EQ(lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& p : loaded()) {
        EXPECT_EQ(p.parent_path(), *folder);
        EXPECT_EQ(read_bytes(p), read_bytes(site / "pics/dot.png"));
    }
    // The refused and over-cap downloads left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(*folder), {}), 2);
    GError* error = nullptr;
    // The second copy, the one fetched with a query, must still decode as the 3-pixel-wide image.
    GdkTexture* back = gdk_texture_new_from_filename(loaded()[1].c_str(), &error);
    ASSERT_NE(back, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_texture_get_width(back), 3);
    g_object_unref(back);

    if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
        show_step(*ctx_, StepId::Images);
        testing::pump_for(std::chrono::milliseconds(2500));
        testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / "intake-downloaded.png");
    }

    // Closing the window removes the folder it made.
    gtk_window_close(window_);
    testing::pump_until([&] { return !fs::exists(*folder); });
    EXPECT_FALSE(fs::exists(*folder));
    // The window is closed at this point, so the pointer is cleared.
    window_ = nullptr;
}

TEST_F(GtkImageIntake, ChoosersAddImagesAndSetTheOutputFolder) {
    touch("pics/a.png");
    touch("pics/b.jpg");
    touch("pics/notes.txt");
    // "b.jpg" is placed in the list by hand before any chooser runs, so the later accept can prove
    // it is not added twice.
    ctx_->state.loaded_files->push_back(home_ / "pics/b.jpg");

    // Cancelled: nothing changes.
    GtkFileChooser* chooser = chooser_after("win.add-files", "Select Images");
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(gtk_file_chooser_get_filter(chooser));
    EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(chooser)), "Image files");
    // The chooser must offer exactly one filter, the image one.
    EXPECT_EQ(g_list_model_get_n_items(gtk_file_chooser_get_filters(chooser)), 1u);
    // A cancel response must leave the list as it was, which is checked after the main loop
    // drains.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    testing::drain_main_loop();
    EXPECT_EQ(loaded(), std::vector<fs::path>{home_ / "pics/b.jpg"});

    // Everything the image filter shows, chosen: the known one is not doubled.
    chooser = chooser_after("win.add-files", "Select Images");
    ASSERT_TRUE(chooser);
    // Three files are in "pics", but only 2 are listed because the image filter hides "notes.txt".
    GtkTreeSelection* files = list_folder(chooser, home_ / "pics", 2);
    ASSERT_TRUE(files);
    gtk_tree_selection_select_all(files);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(testing::pump_until([&] { return loaded().size() == 2; }));
    // "b.jpg" stays first and only "a.png" is appended, so selecting everything adds one file.
    EXPECT_EQ(loaded(), (std::vector<fs::path>{home_ / "pics/b.jpg", home_ / "pics/a.png"}));
    EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(ctx_->pages.images.stack)), "loaded");

    // The output folder, shown at once on the Output page's location row.
    fs::create_directories(home_ / "out");
    chooser = chooser_after("win.choose-output", "Choose Output Folder");
    ASSERT_TRUE(chooser);
    // The empty output folder lists 0 rows; accepting then picks the current folder.
    ASSERT_TRUE(list_folder(chooser, home_ / "out", 0));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(testing::pump_until([&] { return ctx_->state.output_dir->has_value(); }));
    EXPECT_EQ(**ctx_->state.output_dir, home_ / "out");
    std::string shown;
    // The row is found by its title, "Output Location", and its subtitle must show the chosen path
    // at once.
    walk_widgets(ctx_->pages.output.root, [&](GtkWidget* w) {
        if (ADW_IS_ACTION_ROW(w) && std::string_view(adw_preferences_row_get_title(
                                        ADW_PREFERENCES_ROW(w))) == "Output Location")
            shown = adw_action_row_get_subtitle(ADW_ACTION_ROW(w));
    });
    EXPECT_EQ(shown, (home_ / "out").string());
}

TEST_F(GtkImageIntake, PasteTextureAndText) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_));
    // Text only on the clipboard: pasting must show the hint toast and load nothing.
    gdk_clipboard_set_text(clipboard, "just words");
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    EXPECT_TRUE(
        toast_shown("No image found in clipboard. Copy an image first, then try pasting again."));
    EXPECT_TRUE(loaded().empty());

    // Two by two pixels at four bytes each is 16 bytes, so each row of two pixels has a stride of
    // 8 bytes.
    const guchar pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    gdk_clipboard_set_texture(clipboard, texture);
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return loaded().size() == 1; }));
    // Pasting the same texture a second time must make a second file with a different path.
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.paste-images", nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return loaded().size() == 2; }));
    EXPECT_NE(loaded()[0], loaded()[1]);
    EXPECT_TRUE(toast_shown("Pasted image from clipboard"));

    // The private clipboard folder is taken as the parent of the first pasted file.
    const fs::path folder = loaded()[0].parent_path();
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    GError* error = nullptr;
    GdkTexture* back = gdk_texture_new_from_filename(loaded()[0].c_str(), &error);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(gdk_texture_get_width(back), 2);
    ASSERT_EQ(gdk_texture_get_height(back), 2);
    guchar expected[16], saved[16];
    // Both textures are downloaded with the same 8-byte stride, and all 16 bytes must be equal, so
    // the saved file kept every pixel exactly.
    gdk_texture_download(texture, expected, 8);
    gdk_texture_download(back, saved, 8);
    EXPECT_EQ(std::vector<guchar>(saved, saved + 16), std::vector<guchar>(expected, expected + 16));
    g_object_unref(back);
    g_object_unref(texture);

    // Closing removes the folder this window made.
    gtk_window_close(window_);
    testing::pump_until([&] { return !fs::exists(folder); });
    EXPECT_FALSE(fs::exists(folder));
    window_ = nullptr;
}

}  // namespace
}  // namespace zintavel::gtk
