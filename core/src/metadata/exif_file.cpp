/*
 * Reads and writes a file's metadata by path. The container is chosen from the file's extension,
 * the whole file is loaded, and the in-memory finders and `rewrite` do the work. A write goes to
 * disk only when the bytes change, through an atomic replacement that then gets the old file's
 * permission bits. EXIF that is missing or cannot be parsed is reported on stderr and read as an
 * empty Block, not an error. The public entry points turn allocation failures into an ENOMEM I/O
 * error, or into nullopt for `read_xmp`.
 */
#include "metadata/exif_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/text.hpp"
#include "storage/atomic_write.hpp"
#include "storage/file_io.hpp"

namespace zintavel::exif {

namespace {

// Both lines in one write, so parallel workers never interleave them.
void report_unusable(std::string_view reason) {
    std::string text = "Error during decoding: ";
    text.append(reason);
    text.append("\nWARNING: Can't read metadata from file - Create new & empty struct\n");
    size_t off = 0;
    // A partial write resumes from where it stopped; an error or a zero-byte write ends the loop,
    // and the rest of the message is lost.
    while (off < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + off, text.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

Result<Container> container_of(const std::filesystem::path& path) {
    auto c = container_for_path(path);
    if (!c)
        return std::unexpected(ZintavelError::UnsupportedFormat{
            "metadata cannot be read or written for " + display_path(path)});
    return *c;
}

Result<std::string> load(const std::filesystem::path& path) {
    auto bytes = storage::read_file(path);
    if (!bytes) return std::unexpected(ZintavelError::io(bytes.error()));
    return std::move(*bytes);
}

Result<Block> read_unguarded(const std::filesystem::path& path) {
    auto c = container_of(path);
    if (!c) return std::unexpected(c.error());
    auto bytes = load(path);
    if (!bytes) return std::unexpected(bytes.error());
    return read_exif_bytes(*bytes, *c);
}

Result<void> rewrite_unguarded(const std::filesystem::path& path, const Rewrite& r) {
    auto c = container_of(path);
    if (!c) return std::unexpected(c.error());
    // The mode is taken before the file is read, so a file that cannot be stat'ed fails before any
    // work is done.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(ZintavelError::last_os_error());
    auto bytes = load(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto out = rewrite(*bytes, *c, r);
    if (!out)
        return std::unexpected(
            ZintavelError::Processing{"metadata", out.error() + ": " + display_path(path)});
    // An unchanged result writes nothing, so the file, its inode and its timestamps stay as they
    // were.
    if (*out == *bytes) return {};
    if (auto ec = storage::atomic_write(path, *out)) return std::unexpected(ZintavelError::io(ec));
    // The replacement is a new file; give it the permissions of the old one.
    ::chmod(path.c_str(), st.st_mode & 07777);
    return {};
}

// Allocation failures stop at this module's boundary.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return std::unexpected(ZintavelError::io_errno(ENOMEM));
    }
}

}  // namespace

// A damaged or absent EXIF block gives an empty Block, so callers start from no tags.
Block read_exif_bytes(std::string_view file, Container c) {
    auto raw = find_exif(file, c);
    if (!raw) {
        report_unusable(raw.error());
        return Block{};
    }
    auto block = parse_block(*raw);
    if (!block) {
        report_unusable(block.error());
        return Block{};
    }
    return std::move(*block);
}

Result<Block> read_exif(const std::filesystem::path& path) {
    return guarded([&] { return read_unguarded(path); });
}

Result<void> write_exif(const std::filesystem::path& path, const Block& block) {
    return guarded([&]() -> Result<void> {
        Rewrite r;
        r.exif = serialise_block(block);
        // Header, an empty main directory and its next link: no tags at all.
        if (r.exif->size() <= 14) r.exif->clear();
        return rewrite_unguarded(path, r);
    });
}

Result<void> rewrite_file(const std::filesystem::path& path, const Rewrite& r) {
    return guarded([&] { return rewrite_unguarded(path, r); });
}

// An unsupported extension, a failed read or running out of memory all give nullopt, the same as a
// file with no packet.
std::optional<std::string> read_xmp(const std::filesystem::path& path) {
    try {
        auto c = container_for_path(path);
        if (!c) return std::nullopt;
        auto bytes = storage::read_file(path);
        if (!bytes) return std::nullopt;
        return find_xmp(*bytes, *c);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace zintavel::exif
