/*
 * Installs and removes this program's entries for four Linux file managers: a Nautilus Python
 * extension, Nemo action files, actions merged into Thunar's uca.xml and a Dolphin service menu.
 * Every path is derived from an FmEnvironment, whose callbacks supply environment variables, the
 * running executable, the account home and the presets folder; system() wires the real ones. The
 * fm helpers resolve the XDG folders, the binaries the entries launch and the preset names, and
 * FileManager's install, uninstall and is_installed build on them. Thunar's single shared file is
 * read, has our actions merged in or stripped out, and is written through any symbolic link, so
 * the user's own actions survive.
 */
#include "desktop/fm_integration.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/text.hpp"
#include "desktop/fm_templates.hpp"
#include "desktop/fm_thunar.hpp"
#include "records/preset.hpp"
#include "storage/atomic_write.hpp"
#include "storage/config_dir.hpp"
#include "storage/file_io.hpp"
#include "storage/preset_store.hpp"
#include "storage/store_io.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// Unset, empty and non-UTF-8 values all count as absent, so callers fall back to their defaults.
std::optional<std::string> system_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

// Reads the running program's path from the Linux /proc link. Returns none when the link cannot be
// read.
std::optional<fs::path> system_current_exe() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

std::optional<std::string> system_user_home() {
    auto home = storage::account_home();
    if (!home) return std::nullopt;
    return utf8_lossy(*home);
}

// Falls back from HOME to the account's home directory and then to /tmp, so a path can always be
// built.
std::string home_text(const FmEnvironment& env) {
    if (auto home = env.var("HOME")) return *home;
    if (auto home = env.user_home()) return *home;
    return "/tmp";
}

// Any entry whose metadata can be read, following symbolic links.
bool entry_exists(const fs::path& p) {
    // A dangling link counts as absent, because stat follows it.
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

ZintavelError io_error(const std::error_code& ec) {
    return ZintavelError::io(ec);
}

Result<void> write_file(const fs::path& path, std::string_view text) {
    if (auto ec = storage::atomic_write(path, text)) return std::unexpected(io_error(ec));
    return {};
}

Result<void> remove_if_present(const fs::path& path) {
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(ZintavelError::last_os_error());
    return {};
}

fm::EntryInputs inputs(const FmEnvironment& env) {
    return {fm::zintavel_gtk_bin(env), fm::zintavel_cli_bin(env), fm::get_preset_names(env)};
}

fs::path thunar_uca(const FmEnvironment& env) {
    return fm::thunar_action_dir(env) / "uca.xml";
}

ZintavelError uca_error(const fs::path& path, const std::string& why) {
    return ZintavelError::io_text(display_path(path) + " is not a usable actions file: " + why);
}

// What Thunar reads when the user has no actions file: the system's default
// one, else an empty list.
std::string thunar_default(const FmEnvironment& env) {
    // The system file is used only when it reads and uca_without_ours accepts it. It is then
    // returned as read, not stripped.
    if (auto system = fm::thunar_system_actions(env)) {
        auto sys_text = storage::read_file(*system);
        if (sys_text && fm::uca_without_ours(*sys_text)) return std::move(*sys_text);
    }
    return std::string(fm::kEmptyUca);
}

// The document our actions are merged into: the user's uca.xml, else the
// default.
Result<std::string> thunar_base(const FmEnvironment& env) {
    const fs::path user = thunar_uca(env);
    auto text = storage::read_file(user);
    // An empty file holds nothing of the user's to keep.
    if (text && text->find_first_not_of(" \t\r\n") != std::string::npos) return std::move(*text);
    // Any read failure other than a missing file stops the install rather than replacing the
    // user's file.
    if (!text && text.error() != std::errc::no_such_file_or_directory)
        return std::unexpected(io_error(text.error()));
    return thunar_default(env);
}

// Replaces the actions file; when it is a symbolic link (as dotfile managers
// keep it) the file the link leads to is replaced and the link stays.
Result<void> write_uca(const fs::path& path, std::string_view text) {
    auto target = storage::link_end(path);
    if (!target) return std::unexpected(target.error());
    return write_file(*target, text);
}

bool is_link(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Removes the Nemo preset actions of earlier installs, known by their file
// names, except the ones named in `keep`; a file that cannot be removed
// stays.
Result<void> remove_nemo_presets(const fs::path& dir, const std::vector<std::string>& keep) {
    std::error_code ec;
    // A missing folder means there is nothing to remove. A failed existence check falls through to
    // the iterator, which reports the error.
    if (!fs::exists(dir, ec) && !ec) return {};
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(io_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while iterating ends the sweep but still counts as success, just as a failed
        // removal does.
        if (ec) break;
        const std::string name = it->path().filename().native();
        if (!name.starts_with("zintavel-preset-") || !name.ends_with(".nemo_action")) continue;
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
    }
    return {};
}

}  // namespace

FmEnvironment FmEnvironment::system() {
    // The real callbacks: environment lookup, /proc/self/exe, the account home, and the presets
    // folder under the default config folder.
    return {system_var, system_current_exe, system_user_home,
            [] { return storage::default_config_dir() / "presets"; }};
}

std::string_view FileManager::name() const {
    static constexpr std::array<std::string_view, kCount> kNames = {"Nautilus", "Nemo", "Thunar",
                                                                    "Dolphin"};
    // kNames is indexed by the enumerator, so its order must follow the enum's.
    return kNames[*this];
}

fs::path FileManager::entry_dir(const FmEnvironment& env) const {
    switch (*this) {
        case Nautilus:
            return fm::nautilus_extension_dir(env);
        case Nemo:
            return fm::nemo_action_dir(env);
        case Thunar:
            return fm::thunar_action_dir(env);
        case Dolphin:
            return fm::dolphin_service_dir(env);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

fs::path FileManager::main_entry_file(const FmEnvironment& env) const {
    switch (*this) {
        case Nautilus:
            return entry_dir(env) / "zintavel-integration.py";
        case Nemo:
            return entry_dir(env) / "zintavel-open.nemo_action";
        // Thunar loads custom actions from this one file only.
        case Thunar:
            return entry_dir(env) / "uca.xml";
        case Dolphin:
            return entry_dir(env) / "zintavel.desktop";
    }
    return {};
}

bool FileManager::is_installed(const FmEnvironment& env) const {
    const fs::path main = main_entry_file(env);
    // Thunar's uca.xml can exist holding only the user's own actions. It therefore counts as
    // installed only when it contains the open action's id.
    if (*this != Thunar) return entry_exists(main);
    auto text = storage::read_file(main);
    return text && fm::uca_has_action(*text, fm::kThunarOpenId);
}

Result<void> FileManager::install(const FmEnvironment& env) const {
    const fs::path dir = entry_dir(env);
    // Every branch writes into this folder, so it is created first.
    if (auto ok = storage::ensure_dir(dir); !ok) return ok;
    const fs::path main = main_entry_file(env);
    switch (*this) {
        case Nautilus:
            return write_file(main, fm::nautilus_extension(inputs(env)));
        case Nemo: {
            // The open action is built with no presets. The preset names are loaded only for the
            // per-preset files.
            fm::EntryInputs in{fm::zintavel_gtk_bin(env), fm::zintavel_cli_bin(env), {}};
            if (auto ok = write_file(main, fm::nemo_open_action(in)); !ok) return ok;
            in.preset_names = fm::get_preset_names(env);
            const auto files = fm::nemo_preset_file_names(in);
            // Pairs files[i] with preset_names[i], so the two lists must line up. A failed write
            // returns at once and leaves the earlier files in place.
            for (size_t i = 0; i < files.size(); ++i) {
                auto ok =
                    write_file(dir / files[i], fm::nemo_preset_action(in, in.preset_names[i]));
                if (!ok) return ok;
            }
            // A deleted preset's entry would fail when chosen.
            return remove_nemo_presets(dir, files);
        }
        case Thunar: {
            auto base = thunar_base(env);
            if (!base) return std::unexpected(base.error());
            // Merges into the user's file or the default so that other actions survive. A merge
            // failure is reported with the file's path.
            auto merged = fm::uca_with_ours(*base, fm::thunar_action_blocks(inputs(env)));
            if (!merged) return std::unexpected(uca_error(main, merged.error()));
            return write_uca(main, *merged);
        }
        case Dolphin: {
            if (auto ok = write_file(main, fm::dolphin_service_menu(inputs(env))); !ok) return ok;
            // Current KDE versions only run service menus that are executable.
            std::error_code ec;
            // Adds execute bits for owner, group and others while keeping the existing permission
            // bits.
            fs::permissions(main,
                            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
            if (ec) return std::unexpected(io_error(ec));
            return {};
        }
    }
    return {};
}

Result<void> FileManager::uninstall(const FmEnvironment& env) const {
    const fs::path main = main_entry_file(env);
    switch (*this) {
        case Nautilus:
        case Dolphin:
            // These managers use a single file, and removing one that is absent succeeds.
            return remove_if_present(main);
        case Thunar: {
            auto text = storage::read_file(main);
            if (!text) {
                if (text.error() == std::errc::no_such_file_or_directory) return {};
                return std::unexpected(io_error(text.error()));
            }
            auto without = fm::uca_without_ours(*text);
            if (!without) return std::unexpected(uca_error(main, without.error()));
            // The file holds no actions of ours, so nothing is written.
            if (*without == *text) return {};
            // A file left saying only what Thunar reads without it is the
            // copy install made when the user had none.
            if (!is_link(main) && *without == thunar_default(env)) return remove_if_present(main);
            return write_uca(main, *without);
        }
        case Nemo: {
            if (auto ok = remove_if_present(main); !ok) return ok;
            // An empty keep list removes every preset action file.
            return remove_nemo_presets(entry_dir(env), {});
        }
    }
    return {};
}

namespace fm {

fs::path data_home(const FmEnvironment& env) {
    // Without XDG_DATA_HOME, the XDG default of the home folder plus /.local/share is used.
    if (auto v = env.var("XDG_DATA_HOME")) return *v;
    return home_text(env) + "/.local/share";
}

fs::path config_home(const FmEnvironment& env) {
    if (auto v = env.var("XDG_CONFIG_HOME")) return *v;
    return home_text(env) + "/.config";
}

fs::path nautilus_extension_dir(const FmEnvironment& env) {
    return data_home(env) / "nautilus-python" / "extensions";
}
fs::path nemo_action_dir(const FmEnvironment& env) {
    return data_home(env) / "nemo" / "actions";
}
fs::path thunar_action_dir(const FmEnvironment& env) {
    return config_home(env) / "Thunar";
}
fs::path dolphin_service_dir(const FmEnvironment& env) {
    return data_home(env) / "kio" / "servicemenus";
}

std::optional<fs::path> thunar_system_actions(const FmEnvironment& env) {
    // A colon-separated list, defaulting to /etc/xdg when unset. The first folder that holds
    // Thunar/uca.xml wins.
    const std::string dirs = env.var("XDG_CONFIG_DIRS").value_or("/etc/xdg");
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Empty entries, as in "/a::/b" or after a trailing colon, are skipped. The start <= size
        // loop condition lets the last entry be read.
        if (!dir.empty()) {
            fs::path p = fs::path(dir) / "Thunar" / "uca.xml";
            if (entry_exists(p)) return p;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string zintavel_cli_bin(const FmEnvironment& env) {
    // Inside an AppImage, the image file itself is the command.
    if (auto app = env.var("APPIMAGE")) return *app;
    if (auto exe = env.current_exe()) {
        // An executable path with no parent part falls back to /usr/bin.
        const fs::path parent = exe->has_parent_path() ? exe->parent_path() : fs::path("/usr/bin");
        const fs::path candidate = parent / "zintavel";
        if (entry_exists(candidate)) return display_path(candidate);
    }
    // A bare name, left to the PATH search.
    return "zintavel";
}

std::string zintavel_gtk_bin(const FmEnvironment& env) {
    if (auto app = env.var("APPIMAGE")) return *app;
    auto exe = env.current_exe();
    if (!exe) return "zintavel-gtk";
    const fs::path parent = exe->has_parent_path() ? exe->parent_path() : fs::path("/usr/bin");
    const fs::path candidate = parent / "zintavel-gtk";
    if (entry_exists(candidate)) return display_path(candidate);
    // Without a zintavel-gtk sibling, the running program itself is used. The command-line binary
    // instead falls back to a bare name.
    return display_path(*exe);
}

std::vector<std::string> get_preset_names(const FmEnvironment& env) {
    std::vector<std::string> names;
    // Builtin names come first. If the user listing fails, they are still returned.
    for (const auto& p : Preset::all_builtins())
        names.push_back(p.name);
    auto user = storage::PresetStore(env.presets_dir()).list();
    if (!user) return names;
    for (const auto& p : *user) {
        // No program argument can hold a NUL byte.
        if (!p.is_custom || p.name.find('\0') != std::string::npos) continue;
        // A custom preset whose name is already listed is dropped, so each name appears once.
        if (std::find(names.begin(), names.end(), p.name) == names.end()) names.push_back(p.name);
    }
    return names;
}

}  // namespace fm

}  // namespace zintavel
