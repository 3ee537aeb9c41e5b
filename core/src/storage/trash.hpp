// Moving files to the user's trash (the freedesktop.org trash through GIO),
// so that undone batch results can still be restored.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace zintavel {

// Moves the file (a link itself, not its target) to the trash. Failures are
// Io errors carrying the trash's own text.
Result<void> move_to_trash(const std::filesystem::path& path);

}  // namespace zintavel
