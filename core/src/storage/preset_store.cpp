/*
 * Keeps presets as one JSON file per name in a folder. preset_path maps a name to its file, and
 * scan reads every file with a json extension through read_text and Preset::from_json. load, save
 * and remove each map a name and refuse a path holding a NUL byte before touching the disk. Every
 * public method runs inside guarded, so thrown exceptions come back as Io errors. Saves and
 * exports go through write_text, which replaces the file atomically.
 */
#include "storage/preset_store.hpp"

#include <unistd.h>

#include <algorithm>

#include "base/text.hpp"
#include "storage/config_dir.hpp"
#include "storage/store_io.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

ZintavelError not_found(std::string_view name) {
    return ZintavelError::Preset{"Preset '" + std::string(name) + "' not found"};
}

ZintavelError preset_error(std::string text) {
    return ZintavelError::Preset{std::move(text)};
}

// The extension rule of the listing: the text after the last dot, a dot at
// the very start of the name not counting.
bool has_json_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    // rfind takes the last dot, so "a.b.json" is tested on "json"; ".json" alone has its dot at 0
    // and is refused, and the size test refuses "a.jsonx", whose first four characters after the
    // dot would match.
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, 4, "json") == 0 &&
           name.size() == dot + 5;
}

// One preset file: a regular file of at most 1 MiB holding one preset. A
// parse failure names the file.
Result<Preset> read_preset(const fs::path& path) {
    // read_text refuses anything but a regular file of at most 1 MiB holding valid UTF-8, with an
    // Io error naming the file.
    auto text = read_text(path, kSettingsFileLimit);
    if (!text) return std::unexpected(text.error());
    auto preset = Preset::from_json(*text);
    if (!preset) return std::unexpected(preset_error(display_path(path) + ": " + preset.error()));
    return std::move(*preset);
}

Result<std::string> serialise(const Preset& preset) {
    auto text = preset.to_json();
    if (!text) return std::unexpected(preset_error(text.error()));
    return std::move(*text);
}

}  // namespace

PresetStore::PresetStore() : folder_(default_config_dir() / "presets") {}

fs::path PresetStore::preset_path(std::string_view name) const {
    std::string file(name);
    // Different names can share a file: "a/b" and "a:b" both map to a_b.json, so saving one
    // replaces the other.
    for (char& c : file)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    return folder_ / (file + ".json");
}

Result<std::vector<Preset>> PresetStore::list() const {
    auto scanned = scan();
    if (!scanned) return std::unexpected(scanned.error());
    return std::move(scanned->presets);
}

Result<PresetScan> PresetStore::scan() const {
    return guarded([&]() -> Result<PresetScan> {
        PresetScan out;
        // A missing folder is an empty scan, not an error; nothing is created.
        if (!has_status(folder_)) return out;
        std::error_code ec;
        fs::directory_iterator it(folder_, ec);
        if (ec) return std::unexpected(ZintavelError::io(ec));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path path = it->path();
            if (!has_json_extension(path)) continue;
            auto preset = read_preset(path);
            // One bad file goes to problems and the scan carries on with the rest.
            if (preset)
                out.presets.push_back(std::move(*preset));
            else
                out.problems.emplace_back(path, std::move(preset.error()));
        }
        // A listing error met during increment discards everything read so far; otherwise the sort
        // below is stable, so presets with equal names keep directory order.
        if (ec) return std::unexpected(ZintavelError::io(ec));
        // std::string compares bytes as unsigned char, so non-ASCII names sort last.
        std::stable_sort(out.presets.begin(), out.presets.end(),
                         [](const Preset& a, const Preset& b) { return a.name < b.name; });
        return out;
    });
}

Result<Preset> PresetStore::load(std::string_view name) const {
    return guarded([&]() -> Result<Preset> {
        const fs::path path = preset_path(name);
        if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
        // has_status follows links, so a dangling link also reads as not found.
        if (!has_status(path)) return std::unexpected(not_found(name));
        return read_preset(path);
    });
}

Result<void> PresetStore::save(const Preset& preset) const {
    return guarded([&]() -> Result<void> {
        const fs::path path = preset_path(preset.name);
        // The name is checked before ensure_dir, so a refused name creates no folder.
        if (auto ok = check_path(path); !ok) return ok;
        if (auto ok = ensure_dir(folder_); !ok) return ok;
        auto text = serialise(preset);
        if (!text) return std::unexpected(text.error());
        // false because ensure_dir has just made the folder.
        return write_text(path, *text, false);
    });
}

Result<void> PresetStore::remove(std::string_view name) const {
    return guarded([&]() -> Result<void> {
        const fs::path path = preset_path(name);
        if (auto ok = check_path(path); !ok) return ok;
        if (!has_status(path)) return std::unexpected(not_found(name));
        // unlink removes a symbolic link itself, never the file it leads to.
        if (::unlink(path.c_str()) != 0) return std::unexpected(ZintavelError::last_os_error());
        return {};
    });
}

Result<void> PresetStore::export_to_file(const Preset& preset, const fs::path& path) const {
    return guarded([&]() -> Result<void> {
        if (auto ok = check_path(path); !ok) return ok;
        auto text = serialise(preset);
        if (!text) return std::unexpected(text.error());
        // No folder is created here, so a missing parent makes the write fail.
        return write_text(path, *text, false);
    });
}

Result<Preset> PresetStore::import_from_file(const fs::path& path) const {
    return guarded([&]() -> Result<Preset> {
        auto preset = read_preset(path);
        // Only a successfully read preset is marked custom; errors pass through unchanged.
        if (preset) preset->is_custom = true;
        return preset;
    });
}

}  // namespace zintavel::storage
