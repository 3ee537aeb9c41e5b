/*
 * Implements the file steps the stores share: refusing paths with a NUL byte, bounded UTF-8 reads
 * that turn read_file's error codes into messages naming the file, and saves. A save resolves a
 * symbolic link with save_target before atomic_write replaces the file. link_end follows a chain
 * of links without opening any file.
 */
#include "storage/store_io.hpp"

#include <sys/stat.h>

#include "base/text.hpp"
#include "storage/atomic_write.hpp"
#include "storage/config_dir.hpp"
#include "storage/file_io.hpp"

namespace zintavel::storage {

Result<void> check_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return std::unexpected(
            ZintavelError::io_text("file name contained an unexpected NUL byte"));
    return {};
}

bool has_status(const std::filesystem::path& path) {
    struct stat st;
    // stat follows links, so a dangling link reports false, the same as a missing file.
    return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> read_text(const std::filesystem::path& path, uint64_t max_bytes) {
    if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
    auto text = read_file(path, max_bytes);
    if (!text) {
        // read_file signals a non-regular file with EINVAL and an oversized one with EFBIG; both
        // get a message naming the file.
        if (text.error() == std::errc::invalid_argument)
            return std::unexpected(
                ZintavelError::io_text(display_path(path) + " is not a regular file"));
        if (text.error() == std::errc::file_too_large)
            return std::unexpected(ZintavelError::io_text(display_path(path) + " is larger than " +
                                                          std::to_string(max_bytes >> 20) +
                                                          " MiB"));
        return std::unexpected(ZintavelError::io(text.error()));
    }
    if (!is_valid_utf8(*text))
        return std::unexpected(ZintavelError::io_text("stream did not contain valid UTF-8"));
    return std::move(*text);
}

Result<std::filesystem::path> save_target(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    struct stat st;
    // A missing path or a non-link is saved as given; atomic_write then creates or replaces it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) return std::unexpected(ZintavelError::io(ec));
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // A relative link resolves against the link's folder: "/c/a.json" to "../c/b.json" gives
    // "/c/b.json".
    const fs::path target = (to.is_absolute() ? to : folder / to).lexically_normal();
    const fs::path target_folder =
        target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat here, there;
    // Folders are compared by device and inode, so two spellings of one folder match; if either
    // stat fails the link is refused.
    const bool same_folder = ::stat(folder.c_str(), &here) == 0 &&
                             ::stat(target_folder.c_str(), &there) == 0 &&
                             here.st_dev == there.st_dev && here.st_ino == there.st_ino;
    // Only one hop is followed, so a target that is itself a link is refused rather than chased.
    const bool another_link = ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!same_folder || another_link)
        return std::unexpected(ZintavelError::io_text(
            display_path(path) + " was not saved: it is a symbolic link to " + display_path(to) +
            (another_link ? ", another link" : ", outside its folder") +
            ", and a link is never replaced by a file"));
    return target;
}

Result<std::filesystem::path> link_end(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path at = path;
    // The system's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) return std::unexpected(ZintavelError::io(ec));
        // Each relative hop resolves against the folder of the link just read, without normalising
        // the result.
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return std::unexpected(
        ZintavelError::io(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
}

Result<void> write_text(const std::filesystem::path& path, std::string_view text,
                        bool create_folder) {
    if (auto ok = check_path(path); !ok) return ok;
    if (create_folder) {
        const auto folder = path.parent_path();
        // An empty parent means the current folder.
        if (auto ok = ensure_dir(folder.empty() ? std::filesystem::path(".") : folder); !ok)
            return ok;
    }
    auto target = save_target(path);
    if (!target) return std::unexpected(target.error());
    if (auto ec = atomic_write(*target, text)) return std::unexpected(ZintavelError::io(ec));
    return {};
}

}  // namespace zintavel::storage
