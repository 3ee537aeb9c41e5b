// Deleting a saved preset so that the deletion can be taken back: the file's
// text is kept before the file goes, and written back as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::gtk {

struct RemovedPreset {
    std::string name;
    std::filesystem::path path;
    std::string text;  // the file as it was
};

// Reads the preset's file, then removes it. On an error the file stays.
Result<RemovedPreset> remove_preset_keeping(const storage::PresetStore& store,
                                            std::string_view name);

// Writes the file back, atomically. A file saved under its name since is
// left as it is: the restore then fails and says so.
Result<void> restore_removed_preset(const RemovedPreset& removed);

}  // namespace zintavel::gtk
