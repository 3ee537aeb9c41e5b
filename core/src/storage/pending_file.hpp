// Files written beside their final place and named only once complete, so
// that a process that dies at any moment leaves no empty or partial file
// under a final name; and the clean-up of temporary files such a process
// left behind.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace zintavel::storage {

class PendingFile {
  public:
    // A new file in the folder of `target`. Every file written here, an
    // output whether copied or encoded and each saved store alike, is a
    // plain regular file: the read and write bits of `permissions` (0666
    // unless an output takes its source's) under the umask, never execute,
    // set-user-ID, set-group-ID or sticky bits, whatever a source had.
    // Where the file system allows, it has no name at all until it is
    // published; elsewhere it has a hidden temporary name (see
    // temporary_name_for), locked while this value lives. `folder`, when
    // given, is the open folder `target` lies in: the file is made and
    // named there, by `target`'s file name alone, wherever the folder's path
    // leads by then. Otherwise the folder is opened by its path once, here.
    static std::expected<PendingFile, std::error_code> create(const std::filesystem::path& target,
                                                              mode_t permissions = 0666,
                                                              int folder = -1);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    // A file never published is removed.
    ~PendingFile();

    int fd() const { return fd_; }
    // The temporary name while the file has one and is not published.
    const std::filesystem::path& temporary_path() const { return temp_; }

    // Flushes the content to disk and gives the file the name `target` (in
    // the same folder: only its file name counts, in the folder opened at
    // creation). With `replace` an existing file there is replaced
    // atomically; without it an existing `target` is never touched: the
    // result is EEXIST and the file stays pending, to be published under
    // another name.
    std::error_code publish(const std::filesystem::path& target, bool replace);

  private:
    PendingFile(int fd, int dir, std::filesystem::path folder)
        : fd_(fd), dir_(dir), folder_(std::move(folder)) {}
    std::error_code sync();
    std::error_code name_temporarily();

    int fd_ = -1;
    int dir_ = -1;  // the folder, held open
    std::filesystem::path folder_;
    // The temporary name, as a path and in the folder; empty while the file
    // has none.
    std::filesystem::path temp_;
    std::string temp_name_;
    bool synced_ = false;
    bool published_ = false;
};

// The name rule for a target's temporary file: the final component with its
// extension replaced by "tmp" (config.json -> config.tmp, .hidden -> .hidden.tmp).
std::string temp_file_name(const std::filesystem::path& target);

// A fresh hidden temporary name for `target`: "." + the name without its
// extension + "." + eight random characters + kTemporarySuffix, the name
// part shortened (never inside a UTF-8 sequence) so the whole stays within
// the name limit of the target's folder.
std::string temporary_name_for(const std::filesystem::path& target);

inline constexpr std::string_view kTemporarySuffix = ".zintavel-tmp";

// The longest file name, in bytes, the file system of `folder` takes (that
// of its nearest existing ancestor while it does not exist yet); NAME_MAX
// (255) where the system does not say, and never more.
size_t name_limit(const std::filesystem::path& folder);

// Removes the temporary files that writers which died left in `folder`:
// named as temporary_name_for names them, regular, and no longer locked by
// a live writer. Returns how many went.
size_t remove_stale_temporaries(const std::filesystem::path& folder);
// The same in the open folder `folder`.
size_t remove_stale_temporaries(int folder);

}  // namespace zintavel::storage
