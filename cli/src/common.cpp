/*
 * Resolves a preset name typed on the command line to a built-in or user preset, and reports why a
 * lookup failed; it also makes the timestamp text for new history entries. lookup_preset tries the
 * built-ins first, then a direct load from the user store, then a case-insensitive scan of the
 * user list. The find_preset overloads drop its errors, and report_preset_lookup turns its result
 * into messages. Store access goes through UserPresets, so a caller can supply other load and list
 * functions.
 */
#include "common.hpp"

#include <chrono>
#include <ostream>

#include "base/text.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::cli {

UserPresets user_presets() {
    UserPresets u;
    // A new PresetStore object is constructed on every call of either function.
    u.load = [](std::string_view name) { return storage::PresetStore().load(name); };
    u.list = []() { return storage::PresetStore().list(); };
    return u;
}

Result<std::optional<Preset>> lookup_preset(std::string_view name, const UserPresets& users) {
    const std::string wanted = unicode_lower(name);
    for (Preset& p : Preset::all_builtins())
        if (unicode_lower(p.name) == wanted) return std::optional<Preset>(std::move(p));
    auto loaded = users.load(name);
    if (loaded) return std::optional<Preset>(std::move(*loaded));
    // A file of that name that cannot be used is reported, not passed over.
    const auto* missing = loaded.error().get_if<ZintavelError::Preset>();
    // Only a Preset error with exactly the "not found" text lets the search go on to the
    // case-insensitive scan. Any other error, such as a file of that name that fails to parse, is
    // returned to the caller.
    if (!missing || missing->text != "Preset '" + std::string(name) + "' not found")
        return std::unexpected(loaded.error());
    auto listed = users.list();
    // A failure to list the user presets counts as no match rather than as an error.
    if (!listed) return std::optional<Preset>();
    for (Preset& p : *listed)
        if (unicode_lower(p.name) == wanted) return std::optional<Preset>(std::move(p));
    return std::optional<Preset>();
}

std::optional<Preset> find_preset(std::string_view name, const UserPresets& users) {
    auto found = lookup_preset(name, users);
    return found ? std::move(*found) : std::nullopt;
}

std::optional<Preset> find_preset(std::string_view name) {
    return find_preset(name, user_presets());
}

bool report_preset_lookup(std::string_view name, const Result<std::optional<Preset>>& found,
                          std::ostream& err) {
    if (!found) {
        err << "Failed to load preset '" << name << "': " << found.error().message() << "\n";
        return false;
    }
    if (!*found) {
        err << "Preset '" << name
            << "' not found. Use 'zintavel preset list' to see available presets.\n";
        return false;
    }
    return true;
}

std::string unix_timestamp() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return std::to_string(secs < 0 ? 0 : secs);
}

}  // namespace zintavel::cli
