/*
 * Converts between the stored AppConfig and the settings dialog's control positions, and edits the
 * watch-folder list. settings_form_from turns each stored field into a drop-down index or switch
 * state. settings_from_form applies those positions over a loaded AppConfig, so fields the dialog
 * lacks carry over unchanged. Thread counts pass through the thread_item_of and thread_count_of
 * pair. Watch-list setters change only the first entry with a matching path, while removal drops
 * every match.
 */
#include "state/forms/settings_form.hpp"

#include <algorithm>

namespace zintavel::gtk {

// Auto is item 0. A manual count maps to a listed item: 0, 3 and 4 show as "4", and anything from
// 5 up shows as "8" (Manual{6} shows item 4).
size_t thread_item_of(const config::ThreadCount& count) {
    const auto* manual = count.get_if<config::ThreadCount::Manual>();
    if (!manual) return 0;
    switch (manual->count) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 0:
        case 3:
        case 4:
            return 3;
        default:
            return 4;
    }
}

// Item 0 and any index past the list give Auto. A round trip therefore normalises counts, for
// example Manual{3} comes back as Manual{4}.
config::ThreadCount thread_count_of(size_t item) {
    switch (item) {
        case 1:
            return config::ThreadCount::Manual{1};
        case 2:
            return config::ThreadCount::Manual{2};
        case 3:
            return config::ThreadCount::Manual{4};
        case 4:
            return config::ThreadCount::Manual{8};
        default:
            return config::ThreadCount::Auto{};
    }
}

SettingsForm settings_form_from(const config::AppConfig& stored) {
    SettingsForm form;
    // Location is 1 whenever a fixed path is stored, even an empty one.
    form.location = stored.output_fixed_path ? 1 : 0;
    form.subfolder = stored.output_subfolder;
    form.fixed_folder = stored.output_fixed_path;
    // The enum's numeric value is used directly as the item index. settings_from_form reads it
    // back through its kOverwrite table, so the two orders must agree.
    form.overwrite = static_cast<size_t>(static_cast<uint8_t>(stored.overwrite_behavior));
    form.remember = stored.remember_settings;
    form.detail = stored.skill_level == config::SkillLevel::Detailed ? 1 : 0;
    form.threads = thread_item_of(stored.thread_count);
    form.on_error = stored.error_behavior == config::ErrorBehavior::PauseOnError ? 1 : 0;
    form.high_contrast = stored.high_contrast;
    form.large_text = stored.large_text;
    form.reduced_motion = stored.reduced_motion;
    form.notify = stored.notify_on_completion;
    form.sound = stored.play_completion_sound;
    form.auto_open = stored.auto_open_output;
    form.watch_folders = stored.watch_folders;
    return form;
}

config::AppConfig settings_from_form(const SettingsForm& form, const config::AppConfig& loaded) {
    config::AppConfig out = loaded;
    // Saving without the reset mark sets both flags true, even if the loaded config had them
    // false.
    out.first_run_complete = !form.reset_welcome;
    out.tutorial_complete = !form.reset_welcome;
    out.output_subfolder = form.subfolder;
    // Any location other than 1 drops the fixed folder, so it is forgotten on save.
    out.output_fixed_path = form.location == 1 ? form.fixed_folder : std::nullopt;
    static constexpr std::array<config::OverwriteBehavior, 4> kOverwrite = {
        config::OverwriteBehavior::Ask, config::OverwriteBehavior::AutoRename,
        config::OverwriteBehavior::Overwrite, config::OverwriteBehavior::Skip};
    // An out-of-range index falls back to Ask.
    out.overwrite_behavior =
        form.overwrite < kOverwrite.size() ? kOverwrite[form.overwrite] : kOverwrite[0];
    out.remember_settings = form.remember;
    out.skill_level = form.detail == 1 ? config::SkillLevel::Detailed : config::SkillLevel::Simple;
    out.thread_count = thread_count_of(form.threads);
    out.error_behavior = form.on_error == 1 ? config::ErrorBehavior::PauseOnError
                                            : config::ErrorBehavior::SkipAndContinue;
    out.notify_on_completion = form.notify;
    out.play_completion_sound = form.sound;
    out.auto_open_output = form.auto_open;
    out.high_contrast = form.high_contrast;
    out.large_text = form.large_text;
    out.reduced_motion = form.reduced_motion;
    out.watch_folders = form.watch_folders;
    return out;
}

// Every field, the watch list included, takes the default AppConfig's value; only reset_welcome
// survives.
SettingsForm reset_form_to_defaults(const SettingsForm& form) {
    SettingsForm reset = settings_form_from(config::AppConfig{});
    reset.reset_welcome = form.reset_welcome;
    return reset;
}

namespace {

// Returns the first entry whose path compares equal, or null. The pointer is valid only until the
// vector is resized.
watcher::WatchFolder* first_with_path(std::vector<watcher::WatchFolder>& list,
                                      const std::filesystem::path& path) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const watcher::WatchFolder& w) { return w.path == path; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

// With no matching entry the call does nothing.
void set_watch_active(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                      bool active) {
    if (auto* w = first_with_path(list, path)) w->active = active;
}

void set_watch_preset(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                      std::string preset) {
    if (auto* w = first_with_path(list, path)) w->preset_name = std::move(preset);
}

void set_watch_recursive(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                         bool recursive) {
    if (auto* w = first_with_path(list, path)) w->recursive = recursive;
}

void remove_watch_folder(std::vector<watcher::WatchFolder>& list,
                         const std::filesystem::path& path) {
    // Unlike the setters, this removes every entry with the path, not just the first.
    std::erase_if(list, [&](const watcher::WatchFolder& w) { return w.path == path; });
}

std::string watch_folder_title(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    // A path ending in a separator has an empty filename, so "/home/pics/" falls back to the
    // parent's "pics". "/" yields nothing either way and is returned whole.
    if (name.empty()) name = path.parent_path().filename();
    return name.empty() ? path.string() : name.string();
}

std::vector<FileManager> detected_file_managers(const std::vector<std::string>& app_ids) {
    // Nemo installs nemo.desktop; later packaging may use the reverse-domain id.
    struct Probe {
        FileManager manager;
        std::vector<std::string_view> fragments;
    };
    static const std::array<Probe, 4> kProbes = {{
        {FileManager::Nautilus, {"org.gnome.Nautilus"}},
        {FileManager::Nemo, {"nemo.desktop", "org.nemo.Nemo"}},
        {FileManager::Thunar, {"thunar"}},
        {FileManager::Dolphin, {"org.kde.dolphin"}},
    }};
    std::vector<FileManager> found;
    // Results follow kProbes order, with one entry per manager however many ids match. Matching is
    // a case-sensitive substring test of each fragment against each id.
    for (const auto& probe : kProbes) {
        const bool present = std::any_of(app_ids.begin(), app_ids.end(), [&](const auto& id) {
            return std::any_of(probe.fragments.begin(), probe.fragments.end(),
                               [&](std::string_view f) { return id.find(f) != std::string::npos; });
        });
        if (present) found.push_back(probe.manager);
    }
    return found;
}

}  // namespace zintavel::gtk
