// The user's own presets, one JSON file each in the `presets` folder of the
// configuration directory, and single-preset export and import files.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "records/preset.hpp"

namespace zintavel::storage {

// The presets of the folder and the files that could not be used.
struct PresetScan {
    std::vector<Preset> presets;
    // A ".json" file that cannot be read or does not hold a preset, with why.
    std::vector<std::pair<std::filesystem::path, ZintavelError>> problems;
};

class PresetStore {
  public:
    // The store for the presets folder; creates nothing.
    PresetStore();
    explicit PresetStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The file of a name: each of " * / : < > ? \ | becomes "_", then ".json".
    std::filesystem::path preset_path(std::string_view name) const;

    // Every readable preset of a ".json" file, sorted by name bytes; files
    // that cannot be read or do not parse are skipped. Fails only when the
    // folder cannot be listed.
    Result<std::vector<Preset>> list() const;
    // The same, with the files that were skipped and why.
    Result<PresetScan> scan() const;
    Result<Preset> load(std::string_view name) const;
    // Replaces any file of the same name.
    Result<void> save(const Preset& preset) const;
    Result<void> remove(std::string_view name) const;
    // Writes the preset to `path`; its folder must exist.
    Result<void> export_to_file(const Preset& preset, const std::filesystem::path& path) const;
    // Reads a preset from `path` and marks it custom; saves nothing.
    Result<Preset> import_from_file(const std::filesystem::path& path) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace zintavel::storage
