/*
 * Restores the list emptied by "Remove all images": the saved paths and exclusions come back ahead
 * of anything added since, and the count is worded for a toast.
 */
#include "state/intake/removed_images.hpp"

#include <algorithm>

#include "state/texts/wording.hpp"

namespace zintavel::gtk {

void put_back_images(const RemovedImages& removed, std::vector<std::filesystem::path>& loaded,
                     std::set<std::filesystem::path>& excluded) {
    std::vector<std::filesystem::path> list = removed.loaded;
    // Later additions already among the restored paths are skipped, so none appears twice.
    const std::set<std::filesystem::path> known(list.begin(), list.end());
    std::copy_if(loaded.begin(), loaded.end(), std::back_inserter(list),
                 [&](const std::filesystem::path& p) { return !known.contains(p); });
    loaded = std::move(list);
    excluded.insert(removed.excluded.begin(), removed.excluded.end());
}

std::string removed_images_text(size_t count) {
    return "Removed " + count_of(count, "image");
}

}  // namespace zintavel::gtk
