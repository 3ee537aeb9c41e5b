// Where the per-user configuration folder is (the XDG rule and its
// fall-backs), and the creation of folders inside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace zintavel::storage {

// The home folder named by the user's account entry (the password
// database), as stored; none when the entry is missing or names none. Each
// caller applies its own rule for $HOME first.
std::optional<std::string> account_home();

// `zintavel` inside $XDG_CONFIG_HOME (when absolute), else ~/.config, else the
// temporary directory. Computed anew on each call; creates nothing.
std::filesystem::path default_config_dir();

// True when `dir` is the shared-temporary-folder fall-back of the
// configuration directory.
bool is_temp_fallback(const std::filesystem::path& dir);

// Creates `folder` with all missing parents (0777 before the umask). When the
// folder lies in the temporary-folder fall-back of the configuration
// directory, that directory is created private (0700) and refused when
// another user owns it.
Result<void> ensure_dir(const std::filesystem::path& folder);

// Refuses a temporary-folder fall-back configuration directory that another
// user owns or that is not a plain directory; anything else passes.
Result<void> check_config_dir(const std::filesystem::path& path);

}  // namespace zintavel::storage
