/*
 * Loads and saves the application config as JSON in config.json under the default config folder.
 * Each operation runs inside guarded, so exceptions come back as errors.
 */
#include "config_store.hpp"

#include "../storage.hpp"
#include "store_io.hpp"

namespace zintavel::storage {

ConfigStore::ConfigStore() : path_(default_config_dir() / "config.json") {}

Result<config::AppConfig> ConfigStore::load() const {
    return guarded([&]() -> Result<config::AppConfig> {
        // If the file reports no status, the result is the default config, not an error.
        if (!has_status(path_)) return config::AppConfig{};
        auto text = read_text(path_);
        if (!text) return std::unexpected(text.error());
        auto value = config::AppConfig::from_json(*text);
        // A JSON parse failure becomes a Config error instead of an Io error.
        if (!value) return std::unexpected(ZintavelError(ZintavelError::Config{value.error()}));
        return std::move(*value);
    });
}

Result<void> ConfigStore::save(const config::AppConfig& value) const {
    return guarded([&]() -> Result<void> {
        // The folder is created here, so write_text is told not to create it again.
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return ok;
        auto text = value.to_json();
        if (!text) return std::unexpected(ZintavelError(ZintavelError::Config{text.error()}));
        return write_text(path_, *text, false);
    });
}

}  // namespace zintavel::storage
