/*
 * Helpers that read AppState's shared cells: the remembered section states, the included images,
 * and the private folders made so far.
 */
#include "state/model/app_state.hpp"

#include <fmt/format.h>

namespace zintavel::gtk {

bool AppState::is_section_expanded(std::string_view key) const {
    auto it = expanded_sections->find(std::string(key));
    // A section never toggled follows detailed_mode.
    return it != expanded_sections->end() ? it->second : detailed_mode;
}

// This is const, yet it writes through the shared pointer, so every copy of AppState sees the
// change.
void AppState::track_section_expanded(std::string_view key, bool expanded) const {
    (*expanded_sections)[std::string(key)] = expanded;
}

std::vector<std::filesystem::path> AppState::included_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& p : *loaded_files)
        if (!excluded_files->contains(p)) out.push_back(p);
    return out;
}

std::vector<std::filesystem::path> AppState::private_folders() const {
    std::vector<std::filesystem::path> out;
    // Clipboard comes first, then downloads; a folder whose made() is empty is left out.
    for (const auto& folder : {clipboard_folder, download_folder})
        if (folder->made()) out.push_back(*folder->made());
    return out;
}

}  // namespace zintavel::gtk
