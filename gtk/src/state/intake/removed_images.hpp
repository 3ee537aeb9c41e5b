// "Remove all images" taken back: the list and its exclusions as they were,
// put back before any images added since.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zintavel::gtk {

struct RemovedImages {
    std::vector<std::filesystem::path> loaded;
    std::set<std::filesystem::path> excluded;
};

// The removed images first, in their order, then those added since that
// were not among them; the removed exclusions hold again beside any new.
void put_back_images(const RemovedImages& removed, std::vector<std::filesystem::path>& loaded,
                     std::set<std::filesystem::path>& excluded);

// "Removed 12 images", "Removed 1 image".
std::string removed_images_text(size_t count);

}  // namespace zintavel::gtk
