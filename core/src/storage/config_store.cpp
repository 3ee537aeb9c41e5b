/*
 * Loads and saves the desktop settings at one path fixed at construction, through the shared JSON
 * file helpers; `load_or_default` replaces any load error with the default settings.
 */
#include "storage/config_store.hpp"

#include "storage/config_dir.hpp"
#include "storage/store_io.hpp"

namespace zintavel::storage {

ConfigStore::ConfigStore() : path_(default_config_dir() / "config.json") {}

Result<config::AppConfig> ConfigStore::load() const {
    return load_json_file<config::AppConfig>(path_);
}

config::AppConfig ConfigStore::load_or_default() const {
    auto loaded = load();
    return loaded ? std::move(*loaded) : config::AppConfig{};
}

Result<void> ConfigStore::save(const config::AppConfig& value) const {
    return save_json_file(path_, value);
}

}  // namespace zintavel::storage
