// Presets in the wizard without widgets: a preset's settings written into
// the job settings and back, the one-line description of a workflow, the
// cards of the Workflow page, the choices of the save dialog, and the checks
// made before a preset file is saved or imported.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "records/preset.hpp"
#include "state/model/app_state.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::gtk {

// Writes every operation of the preset into `config`, each enable flag
// included: an operation the preset leaves out is switched off. Leaves
// `preset_applied` to the caller.
void apply_preset_to_config(JobConfig& config, const Preset& preset);

// The settings as a new user preset; an empty or blank description gives
// the summary of the settings.
Preset build_preset_from_config(const JobConfig& config, std::string name,
                                std::optional<std::string> description = std::nullopt,
                                std::optional<std::string> icon = std::nullopt,
                                std::optional<std::string> icon_color = std::nullopt);

// "Resize 1200px wide, Compress Medium, Metadata: StripAll", or
// "Custom workflow" when nothing is on.
std::string build_preset_description(const JobConfig& config);

// What one card of the Workflow page shows; a user card holds its own copy
// of the preset, so a later listing can never shift it onto another.
struct PresetCard {
    Preset preset;
    std::string accessible_label;  // "{name}: {description}"
};
std::vector<PresetCard> builtin_cards();
// The saved presets marked custom, in the store's order; none on error.
std::vector<PresetCard> user_cards(const Result<std::vector<Preset>>& listed);

// A dropped file is taken only with the extension "zintavel-preset", exact case.
bool is_preset_file(const std::filesystem::path& path);
// "{name}.zintavel-preset"
std::string export_file_name(std::string_view preset_name);

// The name of the saved preset whose file saving `name` would replace, if
// any (two names can share a file: "a/b" and "a_b").
std::optional<std::string> preset_replaced_by(const storage::PresetStore& store,
                                              std::string_view name);

// An imported preset is used only when its image watermark names a regular
// file; the error says why not.
Result<void> check_imported_preset(const Preset& preset);

// The icon and colour choices of the save dialog, in drop-down order.
struct IconChoice {
    const char* label;
    const char* icon;
};
inline constexpr std::array<IconChoice, 10> kPresetIcons = {{
    {"Bookmark", "user-bookmarks-symbolic"},
    {"Image", "image-x-generic-symbolic"},
    {"Camera", "camera-photo-symbolic"},
    {"Photos", "emblem-photos-symbolic"},
    {"Graphics", "applications-graphics-symbolic"},
    {"Star", "starred-symbolic"},
    {"Heart", "emblem-favorite-symbolic"},
    {"Folder", "folder-symbolic"},
    {"Color", "preferences-color-symbolic"},
    {"Gear", "emblem-system-symbolic"},
}};
struct ColorChoice {
    const char* label;
    const char* style_class;  // empty: no class
};
inline constexpr std::array<ColorChoice, 5> kPresetColors = {{
    {"Default", ""},
    {"Blue", "accent"},
    {"Green", "success"},
    {"Yellow", "warning"},
    {"Red", "error"},
}};
inline constexpr std::string_view kDefaultPresetIcon = "user-bookmarks-symbolic";

}  // namespace zintavel::gtk
