/*
 * Decides where a batch reads from and writes to. usable_subfolder cleans the stored subfolder
 * setting, and default_output_location picks the fallback folder. batch_folders combines them with
 * the included images, leaving out images in private folders when it picks the input folder, so
 * that pasted or downloaded images do not set it.
 */
#include "state/job/output_folder.hpp"

#include <algorithm>

#include "state/job/batch_job.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

fs::path usable_subfolder(std::string_view stored) {
    // Normalizing first folds "a/../b" into "b" and "a/.." into ".", which is rejected. "../out"
    // still starts with "..", and an absolute path is not relative, so both fall back to
    // "processed".
    const fs::path sub = fs::path(stored).lexically_normal();
    const bool below =
        !stored.empty() && sub.is_relative() && !sub.empty() && sub != "." && *sub.begin() != "..";
    return below ? sub : fs::path(kProcessedFolder);
}

fs::path default_output_location(const std::optional<std::string>& fixed_folder,
                                 const std::optional<fs::path>& pictures, const fs::path& home) {
    if (fixed_folder && !fixed_folder->empty()) return *fixed_folder;
    if (pictures && !pictures->empty()) return *pictures;
    return home;
}

bool in_private_folder(const fs::path& file, const std::vector<fs::path>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
        // "/tmp/clip/a.png" against "/tmp/clip" gives "a.png", which is inside. The folder itself
        // gives ".", and a sibling gives "../x". An empty result comes when the two paths cannot
        // be related. All three of those count as outside.
        const fs::path rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
        return !rel.empty() && rel != "." && *rel.begin() != "..";
    });
}

BatchFolders batch_folders(const std::vector<fs::path>& included,
                           const std::optional<fs::path>& chosen, const OutputDefaults& defaults,
                           const std::vector<fs::path>& private_folders) {
    std::vector<fs::path> own;
    for (const auto& p : included)
        if (!in_private_folder(p, private_folders)) own.push_back(p);
    // Only when every included image is private and a default location is known. With no private
    // folders, or with some own images, the subfolder is used instead.
    const bool homeless = own.empty() && !included.empty() && !defaults.default_location.empty();
    BatchFolders folders;
    // With no own images, the private ones still give the input folder.
    folders.input = common_input_folder(own.empty() ? included : own);
    if (chosen)
        folders.output = *chosen;
    else if (homeless)
        folders.output = defaults.default_location;
    else
        folders.output = folders.input / defaults.subfolder;
    folders.private_folders = private_folders;
    return folders;
}

}  // namespace zintavel::gtk
