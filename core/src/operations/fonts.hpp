// System font lookup for text watermarks: a family search over the font
// folders and a default font, both cached for the whole process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace zintavel::operations {

using FontBytes = std::shared_ptr<const std::string>;

// Where fonts are looked for and what was found. The program uses one
// process-wide instance (system_fonts()); tests build their own.
class FontLocator {
  public:
    FontLocator(std::vector<std::filesystem::path> folders,
                std::vector<std::filesystem::path> default_files);

    // The bytes of a font file for `family` (case-insensitive substring of
    // the file name), else of the default font; Processing "watermark" when
    // neither exists.
    Result<FontBytes> find_system_font(const std::optional<std::string>& family);

  private:
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> default_files_;
    std::mutex cache_lock_;  // held for one lookup or one insertion only
    std::map<std::string, FontBytes> font_cache_;
    std::once_flag default_once_;
    FontBytes default_font_;
};

// The folders /usr/share/fonts and /usr/local/share/fonts and the usual
// DejaVu, Liberation and Noto regular faces as the default.
FontLocator& system_fonts();

inline Result<FontBytes> find_system_font(const std::optional<std::string>& family) {
    return system_fonts().find_system_font(family);
}

// Appends the plain files below `folder` to `list`, depth first, `depth`
// levels deep, stopping once the list holds more than 9999 paths.
void walkdir_depth_inner(const std::filesystem::path& folder, unsigned depth,
                         std::vector<std::filesystem::path>& list);

}  // namespace zintavel::operations
