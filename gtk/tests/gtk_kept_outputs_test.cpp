// What a finished or stopped batch leaves behind through the real window:
// the outputs of a pasted image where the results page says, after the
// private folder is gone; the settings' output subfolder after a restart.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "gtk_dialogs_support.hpp"
#include "image_fixtures.hpp"
#include "state/job/output_folder.hpp"
#include "storage/history_store.hpp"
#include "window/main_window.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class GtkKeptOutputs : public testing::GtkDialogTest {
  protected:
    GtkWindow* open_quiet_window() {
        GtkWindow* w = open_window();
        auto& desktop = window_context(w)->services.desktop;
        desktop.notify = [](const std::string&, const std::string&, const std::string&) {};
        desktop.open_folder = [](const fs::path&) {};
        return w;
    }
    static std::string page_tag(GtkWindow* w) {
        GtkWidget* page = compat::navigation_view_get_visible_page(window_context(w)->nav_view);
        return page ? compat::navigation_page_get_tag(page) : "";
    }
    static std::string row_subtitle(GtkWidget* root, const char* title) {
        GtkWidget* row = testing::find_row(root, title);
        return row ? adw_action_row_get_subtitle(ADW_ACTION_ROW(row)) : "";
    }
    static bool run_to_results(GtkWindow* w) {
        act(w, "process");
        return testing::pump_until([&] { return page_tag(w) == "results"; }, 60s);
    }
};

// A pasted image's output once went into "processed" inside the clipboard
// folder, which Process More and closing the window deleted for good; and
// it took the 0600 of the private file the paste went through, where a file
// the user saves is 0666 under the umask.
TEST_F(GtkKeptOutputs, PastedImageOutputOutlivesProcessMoreAndTheWindow) {
    struct UmaskKept {
        mode_t saved;
        ~UmaskKept() { ::umask(saved); }
    } const mask{::umask(022)};
    GtkWindow* w = open_quiet_window();
    WindowContext& ctx = *window_context(w);
    ctx.state.job_config->convert_enabled = true;
    ctx.state.job_config->convert_format = ImageFormat::WebP;
    const guchar pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, bytes, 8);
    g_bytes_unref(bytes);
    gdk_clipboard_set_texture(gtk_widget_get_clipboard(GTK_WIDGET(w)), texture);
    g_object_unref(texture);
    act(w, "paste-images");
    ASSERT_TRUE(testing::pump_until([&] { return ctx.state.loaded_files->size() == 1; }));
    const fs::path pasted_folder = ctx.state.loaded_files->front().parent_path();
    ASSERT_TRUE(ctx.state.clipboard_folder->made());

    // The Output page names the folder the batch will use.
    show_step(ctx, StepId::Output);
    const fs::path shown = row_subtitle(ctx.pages.output.root, "Output Location");
    EXPECT_EQ(shown, ctx.state.output_defaults->default_location);

    ASSERT_TRUE(run_to_results(w));
    GtkWidget* results = compat::navigation_view_get_visible_page(ctx.nav_view);
    testing::wait_until_still(GTK_WIDGET(w));
    snapshot(GTK_WIDGET(w), "kept-pasted-results.png");
    const fs::path saved_in = row_subtitle(results, "Saved in");
    EXPECT_EQ(saved_in, shown);
    EXPECT_FALSE(in_private_folder(saved_in / "x", {pasted_folder}));
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history && history->size() == 1);
    ASSERT_EQ(history->back().output_files.size(), 1u);
    const fs::path output = history->back().output_files[0];
    EXPECT_EQ(output.parent_path(), saved_in);
    ASSERT_TRUE(fs::exists(output));
    struct stat st {};
    ASSERT_EQ(::stat(ctx.state.loaded_files->front().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the paste's own file stays private
    EXPECT_EQ(fs::status(output).permissions(), fs::perms(0644));

    // Process More lets the clipboard folder go, holding only the source.
    g_signal_emit_by_name(ctx.next_button, "clicked");
    EXPECT_EQ(page_tag(w), "step-workflow");
    EXPECT_FALSE(fs::exists(pasted_folder));
    EXPECT_TRUE(fs::exists(output));
    gtk_window_close(w);
    testing::drain_main_loop();
    EXPECT_TRUE(fs::exists(output));
    fs::remove(output);
}

// "Default output subfolder" was once saved and never used: the Output page
// and the batch kept to "processed".
TEST_F(GtkKeptOutputs, SubfolderSettingHonouredAtOnceAndAfterRestart) {
    GtkWindow* w = open_quiet_window();
    act(w, "show-settings");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (dialog = testing::find_toplevel("Settings")) != nullptr; }));
    GtkWidget* entry = testing::find_row(dialog, "Default output subfolder");
    ASSERT_NE(entry, nullptr);
    gtk_editable_set_text(GTK_EDITABLE(entry), "out2");
    gtk_window_close(GTK_WINDOW(dialog));
    testing::drain_main_loop();

    // Taken at once, not only by the next window.
    const fs::path trip = home_ / "trip";
    ASSERT_TRUE(testing::write_test_image(trip / "a.png"));
    {
        WindowContext& ctx = *window_context(w);
        ctx.state.loaded_files->push_back(trip / "a.png");
        show_step(ctx, StepId::Output);
        EXPECT_EQ(row_subtitle(ctx.pages.output.root, "Output Location"), (trip / "out2").string());
    }
    gtk_window_close(w);
    testing::drain_main_loop();

    w = open_quiet_window();
    WindowContext& ctx = *window_context(w);
    ctx.state.loaded_files->push_back(trip / "a.png");
    show_step(ctx, StepId::Output);
    EXPECT_EQ(row_subtitle(ctx.pages.output.root, "Output Location"), (trip / "out2").string());
    testing::wait_until_still(GTK_WIDGET(w));
    snapshot(GTK_WIDGET(w), "kept-subfolder-output.png");
    ASSERT_TRUE(run_to_results(w));
    EXPECT_TRUE(fs::exists(trip / "out2" / "a.png"));
    EXPECT_FALSE(fs::exists(trip / "processed"));
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history && !history->empty());
    EXPECT_EQ(history->back().output_dir, (trip / "out2").string());
}

}  // namespace
}  // namespace zintavel::gtk
