// The real main window under a display server: start-up from the saved
// session and settings, navigation through the window's actions, the step
// indicator, the Output summary and the close handler's session write.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/app.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "gtk_test_support.hpp"
#include "image_fixtures.hpp"
#include "state/texts/user_files.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;

// Runs the full window built by build_ui. Helpers reach into its WindowContext to read state and
// widgets that the user would only see.
class GtkMainWindow : public GtkWindowTest {
  protected:
    // Waits until the window has a real width, meaning it is laid out. It then drains pending
    // main-loop work so start-up tasks are done before any check.
    GtkWindow* open_window() {
        GtkWindow* w = build_ui(testing::test_application());
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
        testing::drain_main_loop();
        return w;
    }
    static const WindowContext& ui_of(GtkWindow* w) { return *window_context(w); }
    // Activates actions through the group stored on the window under kWinGroupKey. This is the
    // same path the keyboard shortcuts and buttons use.
    static void act(GtkWindow* w, const char* action, GVariant* param = nullptr) {
        GActionGroup* group =
            static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        g_action_group_activate_action(group, action, param);
    }
    static std::string subtitle(const WindowContext& ui) {
        return adw_window_title_get_subtitle(ADW_WINDOW_TITLE(ui.title));
    }
    // One label per dot in indicator order. Comparing these lists shows which steps are currently
    // visible.
    static std::vector<std::string> dot_names(const WindowContext& ui) {
        std::vector<std::string> out;
        for (const auto& dot : ui.step_indicator->dots())
            out.emplace_back(gtk_label_get_text(GTK_LABEL(dot.label)));
        return out;
    }
    // Reads the titles of the direct children of the Output page's summary list, in the order they
    // are shown.
    static std::vector<std::string> summary_titles(const WindowContext& ui) {
        std::vector<std::string> out;
        GtkWidget* list = find_widget_by_name(ui.pages.output.root, "ops-summary-list");
        for (GtkWidget* row = gtk_widget_get_first_child(list); row;
             row = gtk_widget_get_next_sibling(row))
            out.push_back(compat::row_get_title(row));
        return out;
    }
    static void save_settings(const config::AppConfig& c) {
        ASSERT_TRUE(storage::ConfigStore().save(c).has_value());
    }
    static void save_session(const storage::SessionState& s) {
        ASSERT_TRUE(storage::SessionStore().save(s).has_value());
    }
};

// A first start with no settings or session on disk.
TEST_F(GtkMainWindow, StartsWithoutSessionAndRecordsVersion) {
    GtkWindow* w = open_window();
    int width = 0, height = 0;
    gtk_window_get_default_size(w, &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 700);
    EXPECT_STREQ(gtk_window_get_title(w), "Zintavel");
    const auto& ui = ui_of(w);
    EXPECT_EQ(subtitle(ui), "Batch Image Processor");
    EXPECT_EQ(dot_names(ui).size(), 10u);
    // Only the current dot can be clicked on a fresh window.
    const auto& dots = ui.step_indicator->dots();
    // The first dot is the current one; dots ahead of it stay insensitive until visited.
    EXPECT_TRUE(gtk_widget_get_sensitive(dots[0].button));
    EXPECT_FALSE(gtk_widget_get_sensitive(dots[1].button));
    EXPECT_FALSE(gtk_widget_get_visible(ui.back_button));
    EXPECT_FALSE(gtk_widget_get_visible(ui.queue_toggle));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Next");
    // A first start leaves a session holding only the version.
    const auto session = load_session_or_empty();
    EXPECT_EQ(session.last_seen_version, "0.1.0");
    EXPECT_EQ(session.window_width, std::nullopt);
    // Each of these named widgets must exist somewhere in the window tree.
    for (const char* name : {"tour-content", "tour-step-indicator", "tour-next-button",
                             "tour-menu-button", "tour-help-button"})
        EXPECT_NE(find_widget_by_name(GTK_WIDGET(w), name), nullptr) << name;
}

// Runs twice on one saved session. Once with settings remembered and once without: the window
// width always follows the session, the job options only when remembering.
TEST_F(GtkMainWindow, SizeAndSeedingFromSession) {
    storage::SessionState s;
    s.window_width = 1100;  // the test screen is 1280 wide
    s.convert_enabled = true;
    s.convert_format = "Png";
    s.rename_enabled = true;
    save_session(s);
    for (bool remember : {false, true}) {
        config::AppConfig settings;
        settings.remember_settings = remember;
        save_settings(settings);
        GtkWindow* w = open_window();
        int width = 0, height = 0;
        gtk_window_get_default_size(w, &width, &height);
        EXPECT_EQ(width, 1100);
        // The session has no height, so the default 700 stays.
        EXPECT_EQ(height, 700);
        const JobConfig& c = *ui_of(w).state.job_config;
        // With remember off, the session's enabled flags and format are ignored and JobConfig
        // keeps its defaults.
        EXPECT_EQ(c.convert_enabled, remember);
        EXPECT_EQ(c.rename_enabled, remember);
        EXPECT_EQ(c.convert_format.has_value(), remember);
        // Destroyed before the next round, so each pass builds a fresh window that reads the
        // settings just saved.
        gtk_window_destroy(w);
    }
}

TEST_F(GtkMainWindow, WatchPanelListsActiveFolders) {
    config::AppConfig settings;
    // Only the first folder, whose last flag is true, should get a row. The second entry is left
    // out of the panel.
    settings.watch_folders = {{"/photos/In & Out", "Web <Optimization>", false, true},
                              {"/photos/paused", "Blog Photos", false, false}};
    save_settings(settings);
    GtkWindow* w = open_window();
    GtkWidget* list = find_widget_by_name(GTK_WIDGET(w), "watch-folder-list");
    ASSERT_NE(list, nullptr);
    GtkWidget* row = gtk_widget_get_first_child(list);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(gtk_widget_get_next_sibling(row), nullptr);
    // The row title is the folder's last path part. The subtitle shows the text containing < and >
    // literally, not as markup.
    EXPECT_EQ(compat::row_get_title(row), "In & Out");
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row)), "Web <Optimization>");
    EXPECT_TRUE(gtk_widget_get_visible(list));
    // With at least one row, the empty-state label is hidden and the list shown.
    EXPECT_FALSE(gtk_widget_get_visible(find_widget_by_name(GTK_WIDGET(w), "watch-empty-label")));
}

TEST_F(GtkMainWindow, NavigationCanBeDisabledWhileABatchRuns) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    // The switch is passed the Next button, yet it gates the next-step action itself, so the
    // keyboard path is blocked too.
    set_nav_actions_enabled(ui.next_button, false);
    act(w, "next-step");
    EXPECT_EQ(ui.state.wizard->current_step, 0u);
    set_nav_actions_enabled(ui.next_button, true);
    act(w, "next-step");
    EXPECT_EQ(ui.state.wizard->current_step, 1u);
}

// The session records both a size and a maximised state.
TEST_F(GtkMainWindow, OpensMaximisedWhenRecorded) {
    storage::SessionState s;
    s.window_maximized = true;
    s.window_width = 1000;
    s.window_height = 600;
    save_session(s);
    GtkWindow* w = open_window();
    ASSERT_TRUE(testing::pump_until([&] { return gtk_window_is_maximized(w); }));
    // Closing keeps the size recorded before maximising.
    gtk_window_close(w);
    testing::drain_main_loop();
    const auto after = load_session_or_empty();
    EXPECT_TRUE(after.window_maximized);
    // The maximised size is not written back; the pre-maximise 1000 × 600 survives the close.
    EXPECT_EQ(after.window_width, 1000);
    EXPECT_EQ(after.window_height, 600);
}

// A session.json the window cannot use was once replaced silently by a
// fresh file, and a linked one by a regular file; a config.json linked to a
// file elsewhere made every settings save fail without a word. Now each is
// reported once and left as it is.
TEST_F(GtkMainWindow, UnusableUserFilesAreReportedOnceAndLeftAlone) {
    // The file a symlink case points to. It lives outside the config folder, so following the link
    // would leave config_dir untouched.
    const auto elsewhere = home_ / "kept" / "file.json";
    struct Case {
        const char* what;
        const char* file;
        const char* content;  // of the file, or of the file it links to
        bool link;
        const char* said;
    } cases[] = {
        {"corrupt session", "session.json", "{\"current_step\": ", false, kSessionUnreadableText},
        {"session not UTF-8", "session.json", "{\"last_input_dir\": \"\xff\"}", false,
         kSessionUnreadableText},
        {"linked session", "session.json", "{\"window_width\": 1000}", true, kSessionLinkText},
        {"linked settings", "config.json", "{\"first_run_complete\": true}", true,
         kSettingsLinkText},
    };
    // Reads raw bytes, so the invalid UTF-8 case compares exactly.
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = config_dir() / c.file;
        // Each case starts from an empty config folder holding only its own file, or its own link.
        std::filesystem::remove_all(config_dir());
        std::filesystem::create_directories(config_dir());
        std::filesystem::create_directories(elsewhere.parent_path());
        std::ofstream(c.link ? elsewhere : path) << c.content;
        if (c.link) std::filesystem::create_symlink(elsewhere, path);
        // Read through the link when there is one, so the target's content is what must stay
        // unchanged.
        const std::string before = read(path);
        GtkWindow* w = open_window();
        const auto& ui = ui_of(w);
        // Counts labels in the toast overlay with exactly the expected text. A toast shown twice
        // would count 2.
        const auto times_said = [&] {
            int n = 0;
            walk_widgets(ui.toast_overlay, [&](GtkWidget* x) {
                if (GTK_IS_LABEL(x) && c.said == std::string_view(gtk_label_get_text(GTK_LABEL(x))))
                    ++n;
            });
            return n;
        };
        EXPECT_TRUE(testing::pump_until([&] { return times_said() > 0; }));
        EXPECT_EQ(times_said(), 1);
        // A new size gives the close handler something to save, so any write to the session file
        // would change its bytes.
        gtk_window_set_default_size(w, 1111, 777);
        gtk_window_close(w);  // saves the session, or not, at once
        // A settings save is refused as before, only no longer unsaid.
        if (std::string_view(c.file) == "config.json") {
            // With config.json linked elsewhere, a direct save through ConfigStore must still
            // fail.
            EXPECT_FALSE(storage::ConfigStore().save(config::AppConfig{}).has_value());
        }
        EXPECT_EQ(read(path), before);
        // A link must remain a link, and a plain file must not turn into one.
        EXPECT_EQ(std::filesystem::is_symlink(path), c.link);
    }
}

// Next, Back, goto-step and dot clicks only ever land on steps that are visible.
TEST_F(GtkMainWindow, NextBackAndGotoFollowVisibleSteps) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    JobConfig& c = *ui.state.job_config;
    c.metadata_enabled = false;  // visible: 0 1 2(Resize) 5(Compress) 9

    const size_t expected[] = {1, 2, 5, 9};
    for (size_t step : expected) {
        act(w, "next-step");
        EXPECT_EQ(ui.state.wizard->current_step, step);
        EXPECT_EQ(compat::navigation_view_get_visible_page(ui.nav_view),
                  ui.pages.at(*step_at(step)).root);
        // The navigation history grows by step index, not by pages shown. At step 5 it holds six
        // entries though only four pages were visited.
        EXPECT_EQ(compat::navigation_view_get_history(ui.nav_view).size(), step + 1);
        EXPECT_EQ(subtitle(ui),
                  compat::navigation_page_get_title(ui.pages.at(*step_at(step)).root));
    }
    EXPECT_EQ(dot_names(ui),
              (std::vector<std::string>{"Workflow", "Images", "Resize", "Compress", "Output"}));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Process");
    EXPECT_TRUE(gtk_widget_get_visible(ui.back_button));
    // The next-step action on the last visible step leaves the step unchanged; the Process label
    // alone marks the end.
    act(w, "next-step");  // nothing past the last step
    EXPECT_EQ(ui.state.wizard->current_step, 9u);

    act(w, "prev-step");
    EXPECT_EQ(ui.state.wizard->current_step, 5u);
    // Leaving the last step turns the button label back to Next.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Next");

    // Adjustments is neither visible nor visited; Resize is both.
    act(w, "goto-step", g_variant_new_int32(4));
    EXPECT_EQ(ui.state.wizard->current_step, 5u);
    // Dot 2 among the five visible ones is Resize. Clicking it jumps back directly.
    g_signal_emit_by_name(ui.step_indicator->dots()[2].button, "clicked");  // the Resize dot
    EXPECT_EQ(ui.state.wizard->current_step, 2u);
    act(w, "goto-step", g_variant_new_int32(0));
    EXPECT_EQ(ui.state.wizard->current_step, 2u);

    // Indicator looks: current, completed and the accessible texts.
    const auto& dots = ui.step_indicator->dots();
    // The current dot has the checked radio icon and an accented label. Visited dots before and
    // after it show the check mark.
    EXPECT_EQ(dot_icon_name(dots[2]), "radio-checked-symbolic");
    EXPECT_TRUE(gtk_widget_has_css_class(dots[2].label, "accent"));
    EXPECT_EQ(dot_icon_name(dots[1]), "emblem-ok-symbolic");
    EXPECT_EQ(dot_icon_name(dots[4]), "emblem-ok-symbolic");
    // The tooltip counts visible dots but names the shortcut by step index plus one. Compress is
    // the fourth dot and step 5, so "Step 4" and "Alt+6".
    EXPECT_STREQ(gtk_widget_get_tooltip_text(dots[3].button), "Step 4: Compress (Alt+6)");
    // The dot's button carries the name; its picture was read as "GtkImage".
    for (const auto& dot : dots) {
        // The icon is marked presentational so screen readers skip it and read only the button's
        // label.
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(dot.icon)),
                  GTK_ACCESSIBLE_ROLE_PRESENTATION);
        EXPECT_TRUE(accessible_label(dot.button).starts_with("Step "));
    }

    act(w, "prev-step");
    act(w, "prev-step");
    // Three presses from step 2 go 2 → 1 → 0, and the third stays at 0.
    act(w, "prev-step");  // Escape on step 0 does nothing
    EXPECT_EQ(ui.state.wizard->current_step, 0u);
    EXPECT_FALSE(gtk_widget_get_visible(ui.back_button));
    // Back at the first step, the indicator lists all ten steps again.
    EXPECT_EQ(dot_names(ui).size(), 10u);
}

// Back on Workflow after Add to Queue, Next once still described itself
// (its tooltip, which is what a screen reader reads) as "Start processing".
TEST_F(GtkMainWindow, AddToQueueLeavesNextSayingWhatItDoes) {
    // A preset applied plus one loaded image is enough to reach Output in two steps and queue a
    // batch.
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    const auto image = home_ / "images" / "a.png";
    ASSERT_TRUE(testing::write_test_image(image, 32, 24));
    *ui.state.loaded_files = {image};
    ui.state.job_config->preset_applied = true;
    act(w, "next-step");
    act(w, "next-step");
    ASSERT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Process");
    // Adding to the queue stores the batch and returns to the first step. Next must then show its
    // ordinary label and tooltip.
    act(w, "add-to-queue");
    ASSERT_EQ(ui.state.batch_queue->batches().size(), 1u);
    EXPECT_EQ(ui.state.wizard->current_step, 0u);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Next");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(ui.next_button), "Go to next step (Alt+Right)");
    EXPECT_FALSE(gtk_widget_get_visible(ui.back_button));
}

// With a preset applied, the option steps are skipped: Next goes from Images straight to step 9.
TEST_F(GtkMainWindow, PresetAppliedLeavesThreeDots) {
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    ui.state.job_config->preset_applied = true;
    act(w, "next-step");
    act(w, "next-step");
    EXPECT_EQ(ui.state.wizard->current_step, 9u);
    EXPECT_EQ(dot_names(ui), (std::vector<std::string>{"Workflow", "Images", "Output"}));
    // Output is the third dot but step 9, so its shortcut is Alt+10.
    EXPECT_STREQ(gtk_widget_get_tooltip_text(ui.step_indicator->dots()[2].button),
                 "Step 3: Output (Alt+10)");
    // The Next button on the last step asks for processing; with nothing
    // loaded that is a toast, and the step stays.
    g_signal_emit_by_name(ui.next_button, "clicked");
    // Next on the last step tries to process. With no files loaded it refuses and stays on step 9.
    EXPECT_EQ(ui.state.wizard->current_step, 9u);
}

TEST_F(GtkMainWindow, OutputSummaryListsOperationsAndImages) {
    const auto dir = home_ / "images";
    std::filesystem::create_directories(dir);
    // a.jpg is 2048 bytes, shown as 2.0 KB. b.jpg exists only to be excluded.
    std::ofstream(dir / "a.jpg") << std::string(2048, 'x');
    std::ofstream(dir / "b.jpg") << "x";
    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    *ui.state.loaded_files = {dir / "a.jpg", dir / "b.jpg"};
    // Excluded files stay loaded but do not count as images to process.
    ui.state.excluded_files->insert(dir / "b.jpg");
    ui.state.job_config->resize_enabled = false;
    ui.state.job_config->adjustments_enabled = true;
    ui.state.job_config->brightness = -10;
    // With resize off and adjustments on, six presses reach Output at step 9.
    for (int i = 0; i < 6; ++i)
        act(w, "next-step");
    ASSERT_EQ(ui.state.wizard->current_step, 9u);
    // Only enabled operations are listed, in this order. Compress and metadata appear with their
    // default settings.
    EXPECT_EQ(
        summary_titles(ui),
        (std::vector<std::string>{"Compress (Medium)", "Strip all metadata", "Brightness -10"}));
    std::string count;
    walk_widgets(ui.pages.output.root, [&](GtkWidget* wd) {
        if (ADW_IS_ACTION_ROW(wd) && compat::row_get_title(wd) == "Images to process")
            count = adw_action_row_get_subtitle(ADW_ACTION_ROW(wd));
    });
    // One image remains after the exclusion, and the size shown is its alone: 2048 / 1024 = 2.0
    // KB, in the singular.
    EXPECT_EQ(count, "1 image (2.0 KB)");

    *ui.state.job_config = JobConfig{};
    ui.state.job_config->resize_enabled = ui.state.job_config->compress_enabled =
        ui.state.job_config->metadata_enabled = false;
    // Stepping back and forward again rebuilds the summary from the new JobConfig.
    act(w, "prev-step");
    act(w, "next-step");
    // An empty summary shows a single placeholder row.
    EXPECT_EQ(summary_titles(ui), (std::vector<std::string>{"No operations configured"}));
}

// Two closes: first with remembering off, then on. The second window is seeded from the session
// the first close left.
TEST_F(GtkMainWindow, CloseWritesTheSession) {
    config::AppConfig settings;
    settings.remember_settings = false;
    save_settings(settings);
    storage::SessionState before;
    before.rename_enabled = true;
    before.last_seen_version = "0.1.0";
    save_session(before);

    GtkWindow* w = open_window();
    const auto& ui = ui_of(w);
    gtk_window_set_default_size(w, 1111, 777);
    ui.state.job_config->rename_enabled = false;
    ui.state.track_section_expanded("rename-advanced", true);
    // A folder by this name made outside the window. The close must not remove it.
    std::filesystem::create_directories(std::filesystem::temp_directory_path() /
                                        "zintavel-clipboard");
    gtk_window_close(w);
    testing::drain_main_loop();

    const auto after = load_session_or_empty();
    EXPECT_EQ(after.window_width, 1111);
    EXPECT_EQ(after.window_height, 777);
    EXPECT_FALSE(after.window_maximized);
    // With remember off, the close leaves the job fields in the session as they were, so the true
    // saved earlier survives.
    EXPECT_EQ(after.rename_enabled, true);  // not remembering: untouched
    // Expanded sections are saved whether or not settings are remembered.
    EXPECT_EQ(after.expanded_sections, (std::map<std::string, bool>{{"rename-advanced", true}}));
    // A folder of that name the window did not make is someone else's: kept.
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::temp_directory_path() / "zintavel-clipboard"));
    // Removed here so it does not linger for later tests.
    std::filesystem::remove(std::filesystem::temp_directory_path() / "zintavel-clipboard");

    settings.remember_settings = true;
    save_settings(settings);
    w = open_window();
    // Remembering now, the rename flag left true in the session is loaded into JobConfig.
    EXPECT_TRUE(window_context(w)->state.job_config->rename_enabled);  // seeded
    window_context(w)->state.job_config->rename_enabled = false;
    window_context(w)->state.job_config->convert_format = ImageFormat::Gif;
    gtk_window_close(w);
    testing::drain_main_loop();
    const auto remembered = load_session_or_empty();
    EXPECT_EQ(remembered.rename_enabled, false);
    // The format is stored by name, so ImageFormat::Gif becomes "Gif".
    EXPECT_EQ(remembered.convert_format, "Gif");
}

// The window and its dialogs carry the application's icon, and GTK finds
// and draws it, in colour and symbolic, from the folders the build installs.
TEST_F(GtkMainWindow, ApplicationIconIsFoundAndDrawn) {
    GtkWindow* w = open_window();
    // Both the window and the default for new windows, which the dialogs use, take the application
    // id as icon name.
    EXPECT_STREQ(gtk_window_get_icon_name(w), kApplicationId);
    EXPECT_STREQ(gtk_window_get_default_icon_name(), kApplicationId);
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(w)));
    // Adds the icon folder the build installs, so the lookup below must find the icons there.
    gtk_icon_theme_add_search_path(theme, ZINTAVEL_GTK_ICONS);
    for (const std::string& name :
         {std::string(kApplicationId), std::string(kApplicationId) + "-symbolic"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(gtk_icon_theme_has_icon(theme, name.c_str()));
        // Looks the icon up at 64 px, scale 1, left to right. The file it resolves to must come
        // from that folder.
        GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, 64, 1,
                                                            GTK_TEXT_DIR_LTR, GtkIconLookupFlags{});
        // The returned GFile is a new reference, released below once the texture is loaded.
        GFile* file = gtk_icon_paintable_get_file(icon);
        ASSERT_NE(file, nullptr);
        char* path = g_file_get_path(file);
        EXPECT_TRUE(std::string(path).starts_with(ZINTAVEL_GTK_ICONS)) << path;
        g_free(path);
        // Drawn: the SVG loads into pixels.
        GdkTexture* texture = gdk_texture_new_from_file(file, nullptr);
        g_object_unref(file);
        ASSERT_NE(texture, nullptr);
        EXPECT_GT(gdk_texture_get_width(texture), 0);
        g_object_unref(texture);
        g_object_unref(icon);
    }
}

// Each shot advances a number of steps from where the previous one left off. With adjustments
// enabled, that gives the first page, Resize, Adjustments and Output.
TEST_F(GtkMainWindow, ScreenshotsOfTheWindow) {
    // Set ZINTAVEL_SCREENSHOT_DIR to keep the pictures for a look.
    GtkWindow* w = open_window();
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    const std::filesystem::path out_dir = dir ? std::filesystem::path(dir) : home_;
    const auto& ui = ui_of(w);
    ui.state.job_config->adjustments_enabled = true;
    const std::pair<int, const char*> shots[] = {{0, "main-window.png"},
                                                 {2, "resize-page.png"},
                                                 {1, "adjustments-page.png"},
                                                 {3, "output-page.png"}};
    for (const auto& [nexts, name] : shots) {
        for (int i = 0; i < nexts; ++i)
            act(w, "next-step");
        // Waits for the page transition to settle so the snapshot is not mid-animation.
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out_dir / name)) << name;
        // A file over 1000 bytes shows the snapshot held real content.
        EXPECT_GT(std::filesystem::file_size(out_dir / name), 1000u);
    }
    // Both side panels open.
    gtk_widget_set_visible(ui.queue_toggle, TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.queue_toggle), TRUE);
    // The watch-folder toggle is found as the queue toggle's next sibling.
    GtkWidget* watch_toggle = gtk_widget_get_next_sibling(ui.queue_toggle);
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(watch_toggle));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(watch_toggle), TRUE);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out_dir / "side-panels.png"));
    GtkWidget* flap = find_widget_by_type(GTK_WIDGET(w), ADW_TYPE_FLAP);
    // With both panels open, the sidebar of the AdwFlap must be between 250 and 300 pixels wide.
    const int sidebar_width = gtk_widget_get_width(adw_flap_get_flap(ADW_FLAP(flap)));
    EXPECT_GE(sidebar_width, 250);
    EXPECT_LE(sidebar_width, 300);
}

}  // namespace
}  // namespace zintavel::gtk
