/*
 * Describes SessionState to the JSON record codec as a tuple of keyed fields, each defaulted so a
 * missing key leaves the member at its default value. The store then loads and saves the whole
 * record at one path through load_json_file and save_json_file.
 */
#include "storage/session_store.hpp"

#include "json/record.hpp"
#include "storage/config_dir.hpp"
#include "storage/store_io.hpp"

namespace zintavel::json {

// Every key takes its empty value when missing.
template <>
struct Codec<storage::SessionState> : Record<storage::SessionState> {
    using T = storage::SessionState;
    static constexpr std::string_view name = "struct SessionState";
    // Each key string is the member's name in the file; renaming a key makes older files read that
    // member as its empty default rather than fail.
    static constexpr auto fields = std::make_tuple(
        defaulted("last_input_dir", &T::last_input_dir),
        defaulted("last_output_dir", &T::last_output_dir),
        defaulted("last_preset_name", &T::last_preset_name),
        defaulted("current_step", &T::current_step), defaulted("window_width", &T::window_width),
        defaulted("window_height", &T::window_height),
        defaulted("window_maximized", &T::window_maximized),
        defaulted("resize_enabled", &T::resize_enabled),
        defaulted("resize_width", &T::resize_width), defaulted("resize_height", &T::resize_height),
        defaulted("resize_unit", &T::resize_unit),
        defaulted("resize_width_percent", &T::resize_width_percent),
        defaulted("resize_height_percent", &T::resize_height_percent),
        defaulted("adjustments_enabled", &T::adjustments_enabled),
        defaulted("convert_enabled", &T::convert_enabled),
        defaulted("convert_format", &T::convert_format),
        defaulted("compress_enabled", &T::compress_enabled),
        defaulted("quality_preset", &T::quality_preset),
        defaulted("metadata_enabled", &T::metadata_enabled),
        defaulted("metadata_mode", &T::metadata_mode),
        defaulted("watermark_enabled", &T::watermark_enabled),
        defaulted("rename_enabled", &T::rename_enabled),
        defaulted("last_seen_version", &T::last_seen_version),
        defaulted("expanded_sections", &T::expanded_sections));
};

}  // namespace zintavel::json

namespace zintavel::storage {

std::expected<std::string, std::string> SessionState::to_json() const {
    return json::to_json_text(*this);
}

std::expected<SessionState, std::string> SessionState::from_json(std::string_view text) {
    return json::from_json_text<SessionState>(text);
}

// The path is fixed at construction, so a later change to XDG_CONFIG_HOME or HOME does not move
// this store.
SessionStore::SessionStore() : path_(default_config_dir() / "session.json") {}

Result<SessionState> SessionStore::load() const {
    // A missing file gives the default SessionState, a file that does not parse a Config error,
    // and a file above 1 MiB or not UTF-8 an Io error.
    return load_json_file<SessionState>(path_);
}

Result<void> SessionStore::save(const SessionState& value) const {
    // Creates the configuration folder first, then replaces session.json atomically; a link to a
    // file in the same folder is saved through.
    return save_json_file(path_, value);
}

}  // namespace zintavel::storage
