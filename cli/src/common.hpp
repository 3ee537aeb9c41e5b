// Helpers the commands share: preset lookup by name and the timestamp of
// new history entries.
#pragma once

#include <functional>
#include <iosfwd>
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
// A preset file of the name that cannot be read or parsed is an error.
Result<std::optional<Preset>> lookup_preset(std::string_view name, const UserPresets& users);
// lookup_preset with errors taken as "none".
std::optional<Preset> find_preset(std::string_view name, const UserPresets& users);
std::optional<Preset> find_preset(std::string_view name);

// Prints why a lookup found no preset ("not found", or the file's
// problem) and returns false; true when it found one.
bool report_preset_lookup(std::string_view name, const Result<std::optional<Preset>>& found,
                          std::ostream& err);

// The current time in whole seconds since 1970 as decimal text; "0" for a
// clock set before 1970.
std::string unix_timestamp();

}  // namespace zintavel::cli
