// A TIFF file's metadata edited where it stands: the tags of every page's
// directory (and of its reduced-resolution sub-directories, its EXIF and
// GPS directories) removed or given new values without moving anything
// else, so pages, strips, tiles, compression and samples stay exactly as
// they were. What a removed tag held is overwritten with zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::tiff {

// Which kind of directory a tag sits in.
enum class Directory : uint8_t { Page, Exif, Gps, Interop };

struct TagRule {
    // Whether the tag goes; a directory link that goes takes its directory.
    std::function<bool(Directory, uint16_t tag)> removes;
    // A kept tag's new value (its bytes, in the file's byte order): nullopt
    // keeps it as it is, an empty text removes it.
    std::function<std::optional<std::string>(Directory, uint16_t tag, std::string_view value)> edit;
};

// Random access to the file being edited, so a large one need not be held
// in memory.
class File {
  public:
    virtual ~File() = default;
    virtual uint64_t size() const = 0;
    // False when the bytes cannot be read or written; a write may extend
    // the file at its end.
    virtual bool read(uint64_t at, char* out, size_t n) const = 0;
    virtual bool write(uint64_t at, std::string_view bytes) = 0;
};

// Edits a whole classic or BigTIFF file; new values that do not fit where
// the old ones were are added at its end. An error when its directories
// cannot be read or the file cannot be written.
std::expected<void, std::string> edit_tags(File& file, const TagRule& rule);
// The same on a file held in memory.
std::expected<void, std::string> edit_tags(std::string& file, const TagRule& rule);

}  // namespace zintavel::tiff
