// Helpers the commands share: preset lookup by name and the timestamp of
// new history entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "records/preset.hpp"

namespace zintavel::cli {

// The user presets saved in the configuration folder.
struct UserPresets {
    // The preset stored under exactly this name.
    std::function<Result<Preset>(std::string_view name)> load;
    // Every user preset, sorted by name.
    std::function<Result<std::vector<Preset>>()> list;
};

// The preset store of the configuration folder.
UserPresets user_presets();

// Built-in presets first (names compared lower-cased), then the user preset
// stored under the name as typed, then, when that load failed, the first
// user preset whose lower-cased name matches.
std::optional<Preset> find_preset(std::string_view name, const UserPresets& users);
std::optional<Preset> find_preset(std::string_view name);

// The current time in whole seconds since 1970 as decimal text; "0" for a
// clock set before 1970.
std::string unix_timestamp();

}  // namespace zintavel::cli
