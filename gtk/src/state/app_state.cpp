/*
 * Queries AppState's shared cells for section states and the included files, and formats byte
 * counts for display.
 */
#include "state/app_state.hpp"

#include <fmt/format.h>

namespace zintavel::gtk {

// A section never toggled follows detailed_mode, so changing skill level changes its default.
bool AppState::is_section_expanded(std::string_view key) const {
    auto it = expanded_sections->find(std::string(key));
    return it != expanded_sections->end() ? it->second : detailed_mode;
}

// Const, yet it writes through the shared cell, so every copy of AppState sees the change.
void AppState::track_section_expanded(std::string_view key, bool expanded) const {
    (*expanded_sections)[std::string(key)] = expanded;
}

std::vector<std::filesystem::path> AppState::included_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& p : *loaded_files)
        if (!excluded_files->contains(p)) out.push_back(p);
    return out;
}

// Units are 1024-based with one decimal: 1023 gives "1023 B" and 1536 gives "1.5 KB".
std::string format_size(uint64_t bytes) {
    constexpr uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
    const auto value = static_cast<double>(bytes);
    if (bytes < kKb) return fmt::format("{} B", bytes);
    if (bytes < kMb) return fmt::format("{:.1f} KB", value / static_cast<double>(kKb));
    if (bytes < kGb) return fmt::format("{:.1f} MB", value / static_cast<double>(kMb));
    return fmt::format("{:.1f} GB", value / static_cast<double>(kGb));
}

}  // namespace zintavel::gtk
