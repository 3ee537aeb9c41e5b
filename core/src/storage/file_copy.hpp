// The source of a copy, opened once: which file it is (so a file swapped
// for another after a batch found it is never copied), its bytes read in
// turn, and whether it changed while they were read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace zintavel::storage {

// Which file a path named when it was found: device and inode of the file
// it leads to, its birth time where the file system keeps one (an inode
// number freed by a removed file is soon given to a new one), and whether
// the path itself was a link.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<std::pair<int64_t, uint32_t>> birth;  // seconds, nanoseconds
    bool link = false;
};

// The identity of the file at `path` now; none when nothing is there (or
// only a broken link).
std::optional<FileIdentity> identify_source(const std::filesystem::path& path);

class SourceFile {
  public:
    // Opens a regular file for reading without waiting (a pipe would wait
    // for a writer): another kind of file gives EINVAL, a folder EISDIR.
    // With `no_link`, a path that is a link gives ELOOP and nothing is
    // opened through it.
    static std::expected<SourceFile, std::error_code> open(const std::filesystem::path& path,
                                                           bool no_link);

    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&&) = delete;
    SourceFile(const SourceFile&) = delete;
    ~SourceFile();

    int fd() const { return fd_; }
    // Whether the open file is the one `id` names (device, inode and birth).
    bool is(const FileIdentity& id) const;
    // The read and write bits of the source, which a copy takes (as cp does).
    mode_t permissions() const { return before_.st_mode & 0666; }
    // The size when opened or last rewound.
    uint64_t size() const { return static_cast<uint64_t>(before_.st_size); }
    // Bytes read since then.
    uint64_t consumed() const { return read_; }

    // Up to `n` bytes from where the last read ended; 0 at the end.
    std::expected<size_t, std::error_code> read(char* buffer, size_t n);
    // Whether the file is as it was when opened or last rewound: the same
    // size, change and modification times, and once read to its end as
    // many bytes as it had.
    std::expected<bool, std::error_code> unchanged() const;
    // Back to the start for a second reading, its state noted anew.
    std::error_code rewind();

  private:
    SourceFile(int fd, const struct stat& st) : fd_(fd), before_(st) {}

    int fd_ = -1;
    struct stat before_ {};
    uint64_t read_ = 0;
    bool at_end_ = false;
};

}  // namespace zintavel::storage
