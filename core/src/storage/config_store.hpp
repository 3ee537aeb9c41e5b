// The store of the desktop program's settings, config.json in the
// configuration directory.
#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "records/config.hpp"

namespace zintavel::storage {

class ConfigStore {
  public:
    // The store for config.json in the configuration directory; touches no file.
    ConfigStore();
    explicit ConfigStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The defaults when the file does not exist.
    Result<config::AppConfig> load() const;
    // The settings, or the defaults when the file cannot be read.
    config::AppConfig load_or_default() const;
    Result<void> save(const config::AppConfig& config) const;

  private:
    std::filesystem::path path_;
};

}  // namespace zintavel::storage
