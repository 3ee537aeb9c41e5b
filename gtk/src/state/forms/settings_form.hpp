// The settings dialog's values as plain data: what each control shows for a
// stored AppConfig and the AppConfig its positions make, the watch-folder
// list edits, and which file managers count as present.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/fm_integration.hpp"
#include "records/config.hpp"

namespace zintavel::gtk {

// Drop-down items, in the order the dialog lists them.
inline constexpr std::array<std::string_view, 2> kLocationItems = {"Subfolder next to originals",
                                                                   "Fixed output folder"};
inline constexpr std::array<std::string_view, 4> kOverwriteItems = {
    "Ask before overwriting", "Auto-rename with suffix", "Always overwrite", "Skip existing files"};
inline constexpr std::array<std::string_view, 2> kDetailItems = {"Simple", "Detailed"};
inline constexpr std::array<std::string_view, 5> kThreadItems = {"Auto", "1", "2", "4", "8"};
inline constexpr std::array<std::string_view, 2> kErrorItems = {"Skip and continue",
                                                                "Pause on error"};

// One position per control. Drop-down positions past the last item read as
// the first item's meaning where the stored value needs one.
struct SettingsForm {
    size_t location = 0;  // 1: the fixed folder
    std::string subfolder;
    std::optional<std::string> fixed_folder;
    size_t overwrite = 0;
    bool remember = true;
    size_t detail = 0;
    size_t threads = 0;
    size_t on_error = 0;
    bool high_contrast = false;
    bool large_text = false;
    bool reduced_motion = false;
    bool notify = true;
    bool sound = false;
    bool auto_open = false;
    std::vector<watcher::WatchFolder> watch_folders;
    bool reset_welcome = false;

    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

size_t thread_item_of(const config::ThreadCount& count);
config::ThreadCount thread_count_of(size_t item);

SettingsForm settings_form_from(const config::AppConfig& stored);
// The settings to save: `loaded` with every control's value applied. The
// history limits come from `loaded`, which the dialog does not show.
config::AppConfig settings_from_form(const SettingsForm& form, const config::AppConfig& loaded);
// "Reset to Defaults": the defaults' values, keeping the reset-welcome mark.
SettingsForm reset_form_to_defaults(const SettingsForm& form);

// Watch-list edits, addressed by path (compared component by component).
void set_watch_active(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                      bool active);
void set_watch_preset(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                      std::string preset);
void set_watch_recursive(std::vector<watcher::WatchFolder>& list, const std::filesystem::path& path,
                         bool recursive);
void remove_watch_folder(std::vector<watcher::WatchFolder>& list,
                         const std::filesystem::path& path);
// The row title of a watch folder: its last component, else the whole path.
std::string watch_folder_title(const std::filesystem::path& path);

// The file managers whose desktop application is among `app_ids` (GIO's
// application ids, such as "nemo.desktop"), in the order of FileManager::all().
std::vector<FileManager> detected_file_managers(const std::vector<std::string>& app_ids);

}  // namespace zintavel::gtk
