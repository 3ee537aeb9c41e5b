// The settings, history and help dialogs through the real window: what they
// show, what lands in config.json and history.json, and pictures of each.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "gtk_dialogs_support.hpp"
#include "storage/config_store.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::GtkDialogTest;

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
        EXPECT_TRUE(
            testing::pump_until([&] { return (dialog = toplevel("Settings")) != nullptr; }));
        testing::pump_for(100ms);
        return dialog;
    }
    static void close(GtkWidget* dialog) {
        gtk_window_close(GTK_WINDOW(dialog));
        testing::pump_for(50ms);
    }
    static void set_switch(GtkWidget* dialog, const char* title, bool on) {
        GtkWidget* row = testing::find_row(dialog, title);
        ASSERT_NE(row, nullptr) << title;
        compat::switch_row_set_active(row, on);
    }
    static void select(GtkWidget* dialog, const char* title, guint item) {
        GtkWidget* row = testing::find_row(dialog, title);
        ASSERT_NE(row, nullptr) << title;
        adw_combo_row_set_selected(ADW_COMBO_ROW(row), item);
    }
};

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
    EXPECT_EQ(adw_combo_row_get_selected(
                  ADW_COMBO_ROW(testing::find_row(dialog, "Default overwrite behavior"))),
              3u);
    // A folder name holding markup characters shows verbatim.
    EXPECT_NE(testing::find_row(dialog, "In & Out"), nullptr);
    snapshot(dialog, "settings-general.png");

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
    EXPECT_EQ(saved->thread_count, config::ThreadCount::Manual{4});
    EXPECT_EQ(saved->overwrite_behavior, config::OverwriteBehavior::Skip);
    EXPECT_EQ(saved->error_behavior, config::ErrorBehavior::PauseOnError);
    EXPECT_EQ(saved->skill_level, config::SkillLevel::Detailed);
    EXPECT_TRUE(saved->play_completion_sound);
    EXPECT_FALSE(saved->notify_on_completion);
    EXPECT_EQ(saved->output_subfolder, "done");
    EXPECT_TRUE(saved->tutorial_complete);
    EXPECT_EQ(saved->history_max_entries, 12u);
    EXPECT_EQ(saved->watch_folders, stored.watch_folders);

    // Reset welcome and Reset to Defaults, then close.
    dialog = open_settings(w);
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
    write_config_file("config.json", broken);
    GtkWidget* dialog = open_settings(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(testing::find_row(dialog, "Settings file could not be read"), nullptr);
    snapshot(dialog, "settings-unreadable.png");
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
    for (int round = 0; round < 2; ++round) {
        GtkWidget* dialog = open_settings(w);
        ASSERT_NE(dialog, nullptr);
        set_switch(dialog, "High contrast", true);
        set_switch(dialog, "Large text", true);
        set_switch(dialog, "Reduced motion", true);
        EXPECT_EQ(theme(), "HighContrast");
        if (dpi_before > 0) {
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
    EXPECT_TRUE(animations);
    close(dialog);
    const auto saved = storage::ConfigStore().load();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->high_contrast);
    EXPECT_FALSE(saved->large_text);
}

}  // namespace
}  // namespace zintavel::gtk
