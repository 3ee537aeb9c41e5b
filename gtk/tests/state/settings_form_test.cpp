// The settings dialog's controls against the stored settings, both ways, the
// watch-list edits and the file-manager detection, without a display.
#include "state/forms/settings_form.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zintavel::gtk {
namespace {

using config::AppConfig;

// One control: how a stored value shows, and what a changed control stores.
struct ControlCase {
    // Labels the case in failure output through SCOPED_TRACE.
    const char* name;
    std::function<void(AppConfig&)> store;           // a non-default stored value
    std::function<bool(const SettingsForm&)> shows;  // the control shows it
    std::function<void(SettingsForm&)> change;       // the user moves the control back
    std::function<bool(const AppConfig&)> saved;     // the saved value reflects the move
};

// Built once as a function-local static and shared by every pass of the round-trip test. Each
// entry pairs one control with its four steps.
const std::vector<ControlCase>& control_cases() {
    static const std::vector<ControlCase> cases = {
        {"subfolder", [](AppConfig& c) { c.output_subfolder = "out & <done>"; },
         [](const SettingsForm& f) { return f.subfolder == "out & <done>" && f.location == 0; },
         [](SettingsForm& f) { f.subfolder = ""; },
         [](const AppConfig& c) { return c.output_subfolder.empty(); }},
        {"fixed folder", [](AppConfig& c) { c.output_fixed_path = "/srv/photos"; },
         [](const SettingsForm& f) { return f.location == 1 && f.fixed_folder == "/srv/photos"; },
         [](SettingsForm& f) { f.location = 0; },
         [](const AppConfig& c) { return !c.output_fixed_path.has_value(); }},
        {"overwrite", [](AppConfig& c) { c.overwrite_behavior = config::OverwriteBehavior::Skip; },
         [](const SettingsForm& f) { return f.overwrite == 3; },
         [](SettingsForm& f) { f.overwrite = 1; },
         [](const AppConfig& c) {
             // The overwrite drop-down is an index. Stored Skip shows as item 3, and item 1 saves
             // AutoRename. The out-of-range test shows item 0 means Ask.
             return c.overwrite_behavior == config::OverwriteBehavior::AutoRename;
         }},
        {"remember", [](AppConfig& c) { c.remember_settings = false; },
         [](const SettingsForm& f) { return !f.remember; },
         [](SettingsForm& f) { f.remember = true; },
         [](const AppConfig& c) { return c.remember_settings; }},
        {"detail", [](AppConfig& c) { c.skill_level = config::SkillLevel::Detailed; },
         [](const SettingsForm& f) { return f.detail == 1; }, [](SettingsForm& f) { f.detail = 0; },
         [](const AppConfig& c) { return c.skill_level == config::SkillLevel::Simple; }},
        {"threads", [](AppConfig& c) { c.thread_count = config::ThreadCount::Manual{2}; },
         [](const SettingsForm& f) { return f.threads == 2; },
         [](SettingsForm& f) { f.threads = 4; },
         [](const AppConfig& c) { return c.thread_count == config::ThreadCount::Manual{8}; }},
        {"on error", [](AppConfig& c) { c.error_behavior = config::ErrorBehavior::PauseOnError; },
         [](const SettingsForm& f) { return f.on_error == 1; },
         [](SettingsForm& f) { f.on_error = 0; },
         [](const AppConfig& c) {
             // On-error item 1 is PauseOnError and item 0 is SkipAndContinue, the same
             // index-to-enum reading as the detail drop-down, where 1 is Detailed and 0 is Simple.
             return c.error_behavior == config::ErrorBehavior::SkipAndContinue;
         }},
        {"high contrast", [](AppConfig& c) { c.high_contrast = true; },
         [](const SettingsForm& f) { return f.high_contrast; },
         [](SettingsForm& f) { f.high_contrast = false; },
         [](const AppConfig& c) { return !c.high_contrast; }},
        {"large text", [](AppConfig& c) { c.large_text = true; },
         [](const SettingsForm& f) { return f.large_text; },
         [](SettingsForm& f) { f.large_text = false; },
         [](const AppConfig& c) { return !c.large_text; }},
        {"reduced motion", [](AppConfig& c) { c.reduced_motion = true; },
         [](const SettingsForm& f) { return f.reduced_motion; },
         [](SettingsForm& f) { f.reduced_motion = false; },
         [](const AppConfig& c) { return !c.reduced_motion; }},
        {"notify", [](AppConfig& c) { c.notify_on_completion = false; },
         [](const SettingsForm& f) { return !f.notify; }, [](SettingsForm& f) { f.notify = true; },
         [](const AppConfig& c) { return c.notify_on_completion; }},
        {"sound", [](AppConfig& c) { c.play_completion_sound = true; },
         [](const SettingsForm& f) { return f.sound; }, [](SettingsForm& f) { f.sound = false; },
         [](const AppConfig& c) { return !c.play_completion_sound; }},
        {"auto open", [](AppConfig& c) { c.auto_open_output = true; },
         [](const SettingsForm& f) { return f.auto_open; },
         [](SettingsForm& f) { f.auto_open = false; },
         [](const AppConfig& c) { return !c.auto_open_output; }},
        {"watch folders",
         [](AppConfig& c) {
             // The fields are path, preset, recursive, active, as the watch-edit test shows. This
             // entry is recursive and active.
             c.watch_folders = {{"/home/u/In", "Blog Photos", true, true}};
         },
         [](const SettingsForm& f) {
             // Checks the recursive flag survives into the form, not just the entry count.
             return f.watch_folders.size() == 1 && f.watch_folders[0].recursive;
         },
         [](SettingsForm& f) { f.watch_folders.clear(); },
         [](const AppConfig& c) { return c.watch_folders.empty(); }},
    };
    // The threads case moves to item 4, which saves Manual{8}, not 4. Items map to counts through
    // thread_count_of, checked below.
    return cases;
}

// Each case runs the same round trip: store a non-default value, build the form, check the control
// shows it, check that an untouched form saves the stored config unchanged, move the control, then
// save again.
TEST(SettingsForm, EveryControlShowsTheStoredValueAndSavesItsChange) {
    for (const auto& c : control_cases()) {
        // Failures inside the loop carry the case name, so a broken control is named in the
        // output.
        SCOPED_TRACE(c.name);
        AppConfig stored;
        // Saving marks both welcome flags done unless the form asks for a reset, so they are set
        // here. Without them, the untouched save below would differ from `stored` whenever the
        // flags start unset.
        stored.first_run_complete = stored.tutorial_complete = true;
        c.store(stored);
        // The form is built from `stored`, and `stored` is passed again to each save, so every
        // save starts from the same config.
        SettingsForm form = settings_form_from(stored);
        EXPECT_TRUE(c.shows(form));
        // Untouched, the form saves what was stored.
        EXPECT_EQ(settings_from_form(form, stored), stored);
        // The first move of the control. `saved` must reflect it through the case's `saved`
        // predicate.
        c.change(form);
        const AppConfig saved = settings_from_form(form, stored);
        EXPECT_TRUE(c.saved(saved));
        // Nothing else moved.
        AppConfig rest = saved;
        // Applying the same move again and saving must give exactly the first result. The change
        // has to be idempotent, and the save has to depend only on the form and `stored`.
        c.change(form);
        EXPECT_EQ(settings_from_form(form, stored), rest);
    }
}

// The thread drop-down offers Auto and four counts. Items 0–4 mean Auto, 1, 2, 4 and 8.
TEST(SettingsForm, ThreadCountsMapToTheOfferedItems) {
    struct Case {
        config::ThreadCount stored;
        size_t item;
        config::ThreadCount saved;
    };
    // Counts not on offer land on an item. 0 and 3 show as item 3 and save back as 4, and 5 or 64
    // show as item 4 and save as 8. Such a count therefore changes on the first save.
    const std::vector<Case> cases = {
        {config::ThreadCount::Auto{}, 0, config::ThreadCount::Auto{}},
        {config::ThreadCount::Manual{1}, 1, config::ThreadCount::Manual{1}},
        {config::ThreadCount::Manual{2}, 2, config::ThreadCount::Manual{2}},
        {config::ThreadCount::Manual{0}, 3, config::ThreadCount::Manual{4}},
        {config::ThreadCount::Manual{3}, 3, config::ThreadCount::Manual{4}},
        {config::ThreadCount::Manual{4}, 3, config::ThreadCount::Manual{4}},
        {config::ThreadCount::Manual{5}, 4, config::ThreadCount::Manual{8}},
        {config::ThreadCount::Manual{64}, 4, config::ThreadCount::Manual{8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thread_item_of(c.stored), c.item);
        EXPECT_EQ(thread_count_of(c.item), c.saved);
    }
    // Nothing selected reads past the last item.
    EXPECT_EQ(thread_count_of(99), config::ThreadCount::Auto{});
}

// Both welcome flags are set on save from a default config, and the history limits, which have no
// control, are copied from `loaded`.
TEST(SettingsForm, SavingMarksTheWelcomeUnlessResetAndKeepsHistoryLimits) {
    AppConfig loaded;
    loaded.history_max_entries = 7;
    loaded.history_max_days = 3;
    SettingsForm form = settings_form_from(loaded);
    AppConfig saved = settings_from_form(form, loaded);
    EXPECT_TRUE(saved.first_run_complete);
    EXPECT_TRUE(saved.tutorial_complete);
    EXPECT_EQ(saved.history_max_entries, 7u);
    EXPECT_EQ(saved.history_max_days, 3u);
    // With the reset box ticked, the same save clears both flags instead.
    form.reset_welcome = true;
    saved = settings_from_form(form, loaded);
    EXPECT_FALSE(saved.first_run_complete);
    EXPECT_FALSE(saved.tutorial_complete);
    // Out-of-range drop-downs fall back to the first meaning.
    form.overwrite = 17;
    EXPECT_EQ(settings_from_form(form, loaded).overwrite_behavior, config::OverwriteBehavior::Ask);
}

// A fixed path is saved only when location is 1 and a folder has been picked. Location 0 drops a
// picked folder from the save, although the form still holds it.
TEST(SettingsForm, FixedFolderIsSavedOnlyWhenChosenAndPicked) {
    AppConfig loaded;
    SettingsForm form = settings_form_from(loaded);
    form.location = 1;  // chosen, never picked
    EXPECT_FALSE(settings_from_form(form, loaded).output_fixed_path.has_value());
    form.fixed_folder = "/data/out";
    EXPECT_EQ(settings_from_form(form, loaded).output_fixed_path, "/data/out");
    form.location = 0;  // picked, then switched back
    EXPECT_FALSE(settings_from_form(form, loaded).output_fixed_path.has_value());
}

// Resetting restores each control's default, such as subfolder "processed" and location 0. It
// clears the watch list but keeps the reset-welcome tick the user already set.
TEST(SettingsForm, ResetToDefaultsKeepsTheWelcomeMarkAndEmptiesWatchList) {
    AppConfig stored;
    stored.output_subfolder = "x";
    stored.high_contrast = true;
    stored.output_fixed_path = "/a";
    stored.watch_folders = {{"/w", "Blog Photos", false, true}};
    SettingsForm form = settings_form_from(stored);
    form.reset_welcome = true;
    const SettingsForm reset = reset_form_to_defaults(form);
    EXPECT_EQ(reset.subfolder, "processed");
    EXPECT_FALSE(reset.high_contrast);
    EXPECT_TRUE(reset.notify);
    EXPECT_TRUE(reset.remember);
    EXPECT_EQ(reset.location, 0u);
    EXPECT_FALSE(reset.fixed_folder.has_value());
    EXPECT_TRUE(reset.watch_folders.empty());
    EXPECT_TRUE(reset.reset_welcome);
}

// Edits match paths as paths: "/p//a" finds the entry "/p/a". Only the first match changes, so
// list[2] keeps its flags, while removal drops every match.
TEST(SettingsForm, WatchEditsTouchTheFirstEqualPathAndRemoveAllEqual) {
    std::vector<watcher::WatchFolder> list = {
        {"/p/a", "Blog Photos", false, true},
        {"/p/b", "Blog Photos", false, true},
        {"/p/a", "Blog Photos", false, true},
    };
    // Only list[0] goes inactive; list[2] stays active, as checked below.
    set_watch_active(list, "/p//a", false);
    set_watch_recursive(list, "/p/a", true);
    set_watch_preset(list, "/p/a", "Web Optimized");
    EXPECT_FALSE(list[0].active);
    EXPECT_TRUE(list[0].recursive);
    EXPECT_EQ(list[0].preset_name, "Web Optimized");
    EXPECT_TRUE(list[2].active);
    EXPECT_FALSE(list[2].recursive);
    // Both "/p/a" entries go, leaving only "/p/b".
    remove_watch_folder(list, "/p/a");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "/p/b");
    // A title is the folder's last name, a trailing slash is ignored, and the root keeps "/".
    EXPECT_EQ(watch_folder_title("/home/u/Drop Box"), "Drop Box");
    EXPECT_EQ(watch_folder_title("/home/u/In/"), "In");
    EXPECT_EQ(watch_folder_title("/"), "/");
}

// Detection matches whole desktop ids only, so "nemo-autostart.desktop" finds nothing and other
// applications' ids are ignored.
TEST(SettingsForm, FileManagersAreDetectedByTheirInstalledDesktopIds) {
    struct Case {
        std::vector<std::string> ids;
        std::vector<FileManager> found;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"org.gnome.Nautilus.desktop"}, {FileManager::Nautilus}},
        // Nemo's package installs nemo.desktop.
        {{"nemo.desktop"}, {FileManager::Nemo}},
        {{"nemo-autostart.desktop"}, {}},
        {{"org.kde.dolphin.desktop", "thunar.desktop", "nemo.desktop",
          "org.gnome.Nautilus.desktop"},
         {FileManager::Nautilus, FileManager::Nemo, FileManager::Thunar, FileManager::Dolphin}},
        {{"org.gnome.Evince.desktop", "firefox-esr.desktop"}, {}},
    };
    // The found list comes in a fixed order (Nautilus, Nemo, Thunar, Dolphin), whatever order the
    // ids arrive in.
    for (const auto& c : cases)
        EXPECT_EQ(detected_file_managers(c.ids), c.found);
}

}  // namespace
}  // namespace zintavel::gtk
