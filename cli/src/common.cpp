#include "common.hpp"

#include <chrono>

#include "base/text.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::cli {

UserPresets user_presets() {
    UserPresets u;
    u.load = [](std::string_view name) { return storage::PresetStore().load(name); };
    u.list = []() { return storage::PresetStore().list(); };
    return u;
}

std::optional<Preset> find_preset(std::string_view name, const UserPresets& users) {
    const std::string wanted = unicode_lower(name);
    for (Preset& p : Preset::all_builtins())
        if (unicode_lower(p.name) == wanted) return std::move(p);
    auto loaded = users.load(name);
    if (loaded) return std::move(*loaded);
    auto listed = users.list();
    if (!listed) return std::nullopt;
    for (Preset& p : *listed)
        if (unicode_lower(p.name) == wanted) return std::move(p);
    return std::nullopt;
}

std::optional<Preset> find_preset(std::string_view name) {
    return find_preset(name, user_presets());
}

std::string unix_timestamp() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return std::to_string(secs < 0 ? 0 : secs);
}

}  // namespace zintavel::cli
