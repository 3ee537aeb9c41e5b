// Context-menu entries in the Nautilus, Nemo, Thunar and Dolphin file
// managers: where they live, which programs they start, which presets they
// offer, and their test, installation and removal. Whether a file manager
// counts as installed is read from disk each time; nothing is cached.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace zintavel {

// What the integration reads of the outside world; tests replace pieces.
struct FmEnvironment {
    // A variable's value when it is set, not empty and valid UTF-8.
    std::function<std::optional<std::string>(const char*)> var;
    // The running program's path, when the platform tells it.
    std::function<std::optional<std::filesystem::path>()> current_exe;
    // The home directory from the user database.
    std::function<std::optional<std::string>()> user_home;
    // The folder of the user's presets.
    std::function<std::filesystem::path()> presets_dir;

    // The real environment of this process.
    static FmEnvironment system();
};

struct FileManagerValues {
    enum Value : uint8_t { Nautilus, Nemo, Thunar, Dolphin };
    static constexpr size_t kCount = 4;
};

class FileManager : public PlainEnum<FileManager, FileManagerValues> {
  public:
    using PlainEnum::PlainEnum;

    static constexpr std::array<FileManager, kCount> all() {
        return {Nautilus, Nemo, Thunar, Dolphin};
    }
    // The name shown to users: "Nautilus", "Nemo", "Thunar", "Dolphin".
    std::string_view name() const;

    // The folder holding this file manager's entries.
    std::filesystem::path entry_dir(const FmEnvironment& env = FmEnvironment::system()) const;
    // The file whose presence (for Thunar: our open action inside it) marks
    // the entries as installed.
    std::filesystem::path main_entry_file(const FmEnvironment& env = FmEnvironment::system()) const;

    bool is_installed(const FmEnvironment& env = FmEnvironment::system()) const;
    // Writes the entries for the current commands and presets, replacing
    // earlier ones.
    Result<void> install(const FmEnvironment& env = FmEnvironment::system()) const;
    Result<void> uninstall(const FmEnvironment& env = FmEnvironment::system()) const;
};

namespace fm {

// $XDG_DATA_HOME, else "{home}/.local/share".
std::filesystem::path data_home(const FmEnvironment& env = FmEnvironment::system());
// $XDG_CONFIG_HOME, else "{home}/.config".
std::filesystem::path config_home(const FmEnvironment& env = FmEnvironment::system());

std::filesystem::path nautilus_extension_dir(const FmEnvironment& env = FmEnvironment::system());
std::filesystem::path nemo_action_dir(const FmEnvironment& env = FmEnvironment::system());
std::filesystem::path thunar_action_dir(const FmEnvironment& env = FmEnvironment::system());
std::filesystem::path dolphin_service_dir(const FmEnvironment& env = FmEnvironment::system());
// The system-wide uca.xml Thunar falls back on: the first Thunar/uca.xml in
// $XDG_CONFIG_DIRS (default /etc/xdg) that exists; none when there is none.
std::optional<std::filesystem::path> thunar_system_actions(
    const FmEnvironment& env = FmEnvironment::system());

// The command that runs the command-line program.
std::string zintavel_cli_bin(const FmEnvironment& env = FmEnvironment::system());
// The command that opens files in the desktop program.
std::string zintavel_gtk_bin(const FmEnvironment& env = FmEnvironment::system());
// The built-in preset names, then each user preset name not offered yet.
std::vector<std::string> get_preset_names(const FmEnvironment& env = FmEnvironment::system());

}  // namespace fm

}  // namespace zintavel
