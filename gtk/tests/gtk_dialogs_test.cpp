// The settings, history and help dialogs through the real window: what they
// show, what lands in config.json and history.json, and pictures of each.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "gtk_dialogs_support.hpp"
#include "storage/config_store.hpp"
#include "storage/history_store.hpp"
#include "storage/undo.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::GtkDialogTest;

// Reads the whole file unchanged so a test can compare it byte for byte with what it wrote.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GtkSettingsDialog : public GtkDialogTest {
  protected:
    GtkWidget* open_settings(GtkWindow* w) {
        act(w, "show-settings");
        GtkWidget* dialog = nullptr;
        // The lambda stores the dialog as it polls; the mapped wait runs only once it is found,
        // and EXPECT rather than ASSERT leaves the null check to each caller.
        EXPECT_TRUE(
            testing::pump_until([&] { return (dialog = toplevel("Settings")) != nullptr; }));
        if (dialog) {
            EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
        }
        testing::drain_main_loop();
        return dialog;
    }
    static void close(GtkWidget* dialog) {
        // Tests read config.json right after closing, so draining lets the dialog's close-time
        // work finish first.
        gtk_window_close(GTK_WINDOW(dialog));
        testing::drain_main_loop();
    }
    static void set_switch(GtkWidget* dialog, const char* title, bool on) {
        GtkWidget* row = testing::find_row(dialog, title);
        ASSERT_NE(row, nullptr) << title;
        compat::switch_row_set_active(row, on);
    }
    static void select(GtkWidget* dialog, const char* title, guint item) {
        GtkWidget* row = testing::find_row(dialog, title);
        ASSERT_NE(row, nullptr) << title;
        // item is a zero-based position in the combo's list.
        adw_combo_row_set_selected(ADW_COMBO_ROW(row), item);
    }
};

// Seeds config.json, checks that the controls show it, edits several controls, then checks what
// closing the dialog saves.
TEST_F(GtkSettingsDialog, RoundTripThroughConfigFile) {
    config::AppConfig stored;
    stored.first_run_complete = true;
    stored.thread_count = config::ThreadCount::Manual{3};
    stored.overwrite_behavior = config::OverwriteBehavior::Skip;
    stored.history_max_entries = 12;
    stored.watch_folders = {{home_ / "In & Out", "Blog Photos", false, true}};
    ASSERT_TRUE(storage::ConfigStore().save(stored));
    GtkWindow* w = open_window();
    GtkWidget* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    // Controls show the stored values; Manual(3) shows as "4".
    EXPECT_EQ(
        adw_combo_row_get_selected(ADW_COMBO_ROW(testing::find_row(dialog, "Processing threads"))),
        3u);
    // The seeded Skip behavior is expected at position 3 of this combo.
    EXPECT_EQ(adw_combo_row_get_selected(
                  ADW_COMBO_ROW(testing::find_row(dialog, "Default overwrite behavior"))),
              3u);
    // A folder name holding markup characters shows verbatim.
    EXPECT_NE(testing::find_row(dialog, "In & Out"), nullptr);
    snapshot(dialog, "settings-general.png");

    // Position 1 of each combo is saved as PauseOnError and Detailed, as the checks below expect.
    select(dialog, "On error", 1);
    select(dialog, "Detail level", 1);
    set_switch(dialog, "Completion sound", true);
    set_switch(dialog, "Desktop notification", false);
    GtkWidget* subfolder = testing::find_row(dialog, "Default output subfolder");
    ASSERT_NE(subfolder, nullptr);
    gtk_editable_set_text(GTK_EDITABLE(subfolder), "done");
    close(dialog);

    const auto saved = storage::ConfigStore().load();
    ASSERT_TRUE(saved);
    // The untouched thread combo is still written back: position 3 saves as Manual{4}, not the
    // seeded Manual{3}.
    EXPECT_EQ(saved->thread_count, config::ThreadCount::Manual{4});
    EXPECT_EQ(saved->overwrite_behavior, config::OverwriteBehavior::Skip);
    EXPECT_EQ(saved->error_behavior, config::ErrorBehavior::PauseOnError);
    EXPECT_EQ(saved->skill_level, config::SkillLevel::Detailed);
    EXPECT_TRUE(saved->play_completion_sound);
    EXPECT_FALSE(saved->notify_on_completion);
    EXPECT_EQ(saved->output_subfolder, "done");
    EXPECT_TRUE(saved->tutorial_complete);
    // The history limit and watch folders have no control changed here and must survive the save
    // unchanged.
    EXPECT_EQ(saved->history_max_entries, 12u);
    EXPECT_EQ(saved->watch_folders, stored.watch_folders);

    // Reset welcome and Reset to Defaults, then close.
    dialog = open_settings(w);
    // "Reset" runs before "Reset to Defaults"; the checks below expect both flags cleared, the
    // watch folders emptied and the defaults restored.
    testing::click_button(dialog, "Reset");
    testing::click_button(dialog, "Reset to Defaults");
    close(dialog);
    const auto reset = storage::ConfigStore().load();
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->first_run_complete);
    EXPECT_FALSE(reset->tutorial_complete);
    EXPECT_TRUE(reset->watch_folders.empty());
    EXPECT_EQ(reset->output_subfolder, "processed");
    EXPECT_EQ(reset->thread_count, config::ThreadCount::Auto{});
    EXPECT_TRUE(reset->notify_on_completion);
}

// An unreadable config.json is reported in the dialog and left as it is.
TEST_F(GtkSettingsDialog, UnreadableConfigIsNotOverwritten) {
    GtkWindow* w = open_window();
    const std::string broken = "{ \"first_run_complete\": tru";
    // Written after the window opened, so the window started from valid settings and only the
    // dialog meets the broken file.
    write_config_file("config.json", broken);
    GtkWidget* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(testing::find_row(dialog, "Settings file could not be read"), nullptr);
    snapshot(dialog, "settings-unreadable.png");
    // A change made in the dialog must not lead to the broken file being overwritten.
    set_switch(dialog, "Completion sound", true);
    close(dialog);
    EXPECT_EQ(read_file(config_dir() / "config.json"), broken);
}

// The display overrides can be switched off again, and on twice enlarges once.
TEST_F(GtkSettingsDialog, DisplayOverridesSwitchOffAgain) {
    GtkWindow* w = open_window();
    GtkSettings* settings = gtk_settings_get_default();
    char* theme_before = nullptr;
    int dpi_before = 0;
    // The starting theme and DPI are kept so that switching off can be checked to restore them
    // exactly.
    g_object_get(settings, "gtk-theme-name", &theme_before, "gtk-xft-dpi", &dpi_before, nullptr);
    const std::string original_theme = theme_before ? theme_before : "";
    g_free(theme_before);
    const auto theme = [&] {
        char* t = nullptr;
        g_object_get(settings, "gtk-theme-name", &t, nullptr);
        std::string s = t ? t : "";
        g_free(t);
        return s;
    };
    const auto dpi = [&] {
        int d = 0;
        g_object_get(settings, "gtk-xft-dpi", &d, nullptr);
        return d;
    };
    // In the second round the stored switches are already on, and turning them on again must still
    // leave exactly one 5/4 step.
    for (int round = 0; round < 2; ++round) {
        GtkWidget* dialog = open_settings(w);
        ASSERT_NE(dialog, nullptr);
        set_switch(dialog, "High contrast", true);
        set_switch(dialog, "Large text", true);
        set_switch(dialog, "Reduced motion", true);
        EXPECT_EQ(theme(), "HighContrast");
        if (dpi_before > 0) {
            // gtk-xft-dpi counts 1024ths of a dot per inch: 98304 (96 dpi) becomes 98304 * 5 / 4 =
            // 122880. Zero means no setting to scale, so it is not checked.
            EXPECT_EQ(dpi(), dpi_before * 5 / 4);
        }
        close(dialog);
    }
    GtkWidget* dialog = open_settings(w);
    set_switch(dialog, "High contrast", false);
    set_switch(dialog, "Large text", false);
    set_switch(dialog, "Reduced motion", false);
    EXPECT_EQ(theme(), original_theme);
    EXPECT_EQ(dpi(), dpi_before);
    gboolean animations = FALSE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    // With Reduced motion off, animations are expected on, whatever they were at the start.
    EXPECT_TRUE(animations);
    close(dialog);
    const auto saved = storage::ConfigStore().load();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->high_contrast);
    EXPECT_FALSE(saved->large_text);
}

class GtkHistoryDialog : public GtkDialogTest {
  protected:
    GtkWidget* open_history(GtkWindow* w) {
        act(w, "show-history");
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(testing::pump_until(
            [&] { return (dialog = toplevel("Processing History")) != nullptr; }));
        if (dialog) {
            EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
        }
        testing::drain_main_loop();
        return dialog;
    }
    // History buttons are looked up by tooltip rather than by label.
    static GtkWidget* button_with_tooltip(GtkWidget* root, const char* tooltip) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* b) {
            const char* t = gtk_widget_get_tooltip_text(b);
            if (!found && GTK_IS_BUTTON(b) && t && std::string_view(t) == tooltip) found = b;
        });
        return found;
    }
    // Each history entry shows as one expander row, in walk order.
    static std::vector<GtkWidget*> entry_rows(GtkWidget* dialog) {
        std::vector<GtkWidget*> rows;
        walk_widgets(dialog, [&](GtkWidget* w) {
            if (ADW_IS_EXPANDER_ROW(w)) rows.push_back(w);
        });
        return rows;
    }
};

TEST_F(GtkHistoryDialog, ListsOpensUndoesAndClears) {
    const fs::path out = home_ / "out";
    fs::create_directories(out);
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        std::ofstream(out / name) << "pixels of " << name;
        files.push_back((out / name).string());
    }
    storage::HistoryEntry done;
    done.timestamp = "1700000000";
    done.input_dir = (home_ / "in").string();
    done.output_dir = out.string();
    done.preset_name = "<b>Web</b> & Co";
    done.total = 3;
    done.succeeded = 3;
    done.total_input_bytes = 3000;
    done.total_output_bytes = 1500;
    done.elapsed_ms = 2500;
    // Records the three files as the batch's outputs before c.jpg is changed below.
    storage::record_outputs(done, files);
    storage::HistoryEntry older;
    older.timestamp = "1600000000";
    older.input_dir = "/nowhere";
    older.total = 10;
    older.succeeded = 8;
    older.failed = 2;
    ASSERT_TRUE(storage::HistoryStore().write_all({older, done}));
    // Changed after the batch: undo must leave it.
    std::ofstream(out / "c.jpg", std::ios::app) << " edited";

    GtkWindow* w = open_window();
    std::vector<fs::path> opened;
    // Replaces the desktop service with a recorder, so opening a folder only notes its path.
    window_context(w)->services.desktop.open_folder = [&](const fs::path& p) {
        opened.push_back(p);
    };
    GtkWidget* dialog = open_history(w);
    ASSERT_NE(dialog, nullptr);
    auto rows = entry_rows(dialog);
    ASSERT_EQ(rows.size(), 2u);
    // Newest first; the preset name shows verbatim.
    EXPECT_EQ(compat::row_get_title(rows[0]), "<b>Web</b> & Co");
    // The older entry has no preset name, so it shows under the fallback title.
    EXPECT_EQ(compat::row_get_title(rows[1]), "Custom workflow");
    // Only the entry with failed files gets an Errors row.
    EXPECT_NE(testing::find_row(rows[1], "Errors"), nullptr);
    EXPECT_EQ(testing::find_row(rows[0], "Errors"), nullptr);
    // Both rows are expanded so that their child rows appear in the snapshot.
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(rows[0]), TRUE);
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(rows[1]), TRUE);
    snapshot(dialog, "history-dialog.png");

    // The entry without an output folder opens nothing.
    GtkWidget* open_older = button_with_tooltip(rows[1], "Open output folder");
    ASSERT_NE(open_older, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(open_older));
    // Activating the older entry's Output row must record nothing; the check at the end of this
    // block would otherwise see a third path.
    g_signal_emit_by_name(testing::find_row(rows[1], "Output"), "activated");
    EXPECT_EQ(button_with_tooltip(rows[1], "Undo - move outputs to trash"), nullptr);
    // The recorded folder is what opens.
    g_signal_emit_by_name(button_with_tooltip(rows[0], "Open output folder"), "clicked");
    g_signal_emit_by_name(testing::find_row(rows[0], "Output"), "activated");
    // One path comes from the button and one from the row, and both are the recorded output
    // folder.
    EXPECT_EQ(opened, (std::vector<fs::path>{out, out}));

    GtkWidget* undo = button_with_tooltip(rows[0], "Undo - move outputs to trash");
    ASSERT_NE(undo, nullptr);
    g_signal_emit_by_name(undo, "clicked");
    EXPECT_FALSE(fs::exists(out / "a.jpg"));
    EXPECT_FALSE(fs::exists(out / "b.jpg"));
    // c.jpg was changed after the batch, so undo keeps it while trashing the other two files.
    EXPECT_TRUE(fs::exists(out / "c.jpg"));
    // Undo works once, then disables itself and reports its counts in the tooltip.
    EXPECT_FALSE(gtk_widget_get_sensitive(undo));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(undo),
                 "2 files moved to trash; 1 changed since the batch left alone");
    // The history itself is not changed by undo.
    EXPECT_EQ(storage::HistoryStore().list()->size(), 2u);

    GtkWidget* clear = testing::find_button(dialog, "Clear History");
    ASSERT_NE(clear, nullptr);
    g_signal_emit_by_name(clear, "clicked");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(clear)), "History Cleared");
    EXPECT_FALSE(gtk_widget_get_sensitive(clear));
    EXPECT_TRUE(storage::HistoryStore().list()->empty());
    gtk_window_close(GTK_WINDOW(dialog));
    // Waiting for the dialog to go keeps the next open_history from finding the old one.
    EXPECT_TRUE(testing::pump_until([&] { return toplevel("Processing History") == nullptr; }));

    dialog = open_history(w);
    const auto labels = testing::label_texts(dialog);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "No History Yet"), labels.end());
    snapshot(dialog, "history-empty.png");
}

TEST_F(GtkHistoryDialog, UnreadableHistoryShowsTheError) {
    GtkWindow* w = open_window();
    // Truncated JSON, written after the window opened, so only the dialog reads it.
    write_config_file("history.json", "[{\"timestamp\": 5");
    GtkWidget* dialog = open_history(w);
    ASSERT_NE(dialog, nullptr);
    const auto labels = testing::label_texts(dialog);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Could not load history"), labels.end());
    EXPECT_TRUE(entry_rows(dialog).empty());
}

class GtkHelpWindows : public GtkDialogTest {};

TEST_F(GtkHelpWindows, EachOpensAndCloses) {
    GtkWindow* w = open_window();
    struct Case {
        std::function<void()> open;
        const char* title;
        const char* expected_label;
        const char* shot;
    };
    // Each case is an opener, the title to wait for, a label the dialog must contain, and an
    // optional picture name.
    const std::vector<Case> cases = {
        {[&] { act(w, "show-shortcuts"); }, "Keyboard Shortcuts", "Deselect all images",
         "help-shortcuts.png"},
        {[&] { act(w, "show-whats-new"); }, "What's New", "Zintavel 0.1.0", "help-whats-new.png"},
        {[&] { g_signal_emit_by_name(window_context(w)->help_button, "clicked"); },
         "Help: Workflow", "Workflow", "help-step.png"},
        {[&] { window_context(w)->services.show_step_help(*window_context(w), 9); }, "Help: Output",
         "Output", nullptr},
        {[&] { window_context(w)->services.show_step_help(*window_context(w), 10); }, "Help: Help",
         "No help available for this step.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(testing::pump_until([&] { return (dialog = toplevel(c.title)) != nullptr; }));
        const auto labels = testing::label_texts(dialog);
        EXPECT_NE(std::find(labels.begin(), labels.end(), c.expected_label), labels.end());
        if (c.shot) snapshot(dialog, c.shot);
        // Dialogs with a "Got it" button are closed through it, and the rest through
        // gtk_window_close.
        if (GtkWidget* got_it = testing::find_button(dialog, "Got it"))
            g_signal_emit_by_name(got_it, "clicked");
        else
            gtk_window_close(GTK_WINDOW(dialog));
        // Waiting until the title is gone keeps the next case from matching a stale dialog.
        EXPECT_TRUE(testing::pump_until([&] { return toplevel(c.title) == nullptr; }));
    }
    // Two openings are two dialogs, each complete.
    act(w, "show-shortcuts");
    act(w, "show-shortcuts");
    size_t shortcut_dialogs = 0, shortcut_labels = 0;
    // The counters are reset on each poll because pump_until may call this lambda several times.
    const auto count = [&] {
        shortcut_dialogs = shortcut_labels = 0;
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
            auto* tw = static_cast<GtkWidget*>(g_list_model_get_item(list, i));
            const char* t = gtk_window_get_title(GTK_WINDOW(tw));
            if (t && std::string_view(t) == "Keyboard Shortcuts") {
                ++shortcut_dialogs;
                walk_widgets(tw, [&](GtkWidget* x) {
                    if (GTK_IS_SHORTCUT_LABEL(x)) ++shortcut_labels;
                });
            }
            g_object_unref(tw);
        }
        return shortcut_dialogs >= 2;
    };
    EXPECT_TRUE(testing::pump_until(count));
    EXPECT_EQ(shortcut_dialogs, 2u);
    // 26 shortcut labels across both dialogs, so a second dialog missing some shortcuts would fall
    // short.
    EXPECT_EQ(shortcut_labels, 26u);
}

}  // namespace
}  // namespace zintavel::gtk
