/*
 * Carries out the atomic replace. `replace_file` creates a pending sibling, lets the caller fill
 * its descriptor and then publishes it over the target; `atomic_write` is `replace_file` with a
 * writer that writes every byte.
 */
#include "storage/atomic_write.hpp"

#include "storage/file_io.hpp"
#include "storage/pending_file.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

std::error_code replace_file(const fs::path& target,
                             const std::function<std::error_code(int fd)>& write_content) {
    auto pending = PendingFile::create(target);
    if (!pending) return pending.error();
    // A writer error returns before publishing, so the target is never replaced with partial
    // content.
    if (auto ec = write_content(pending->fd())) return ec;
    return pending->publish(target, true);
}

std::error_code atomic_write(const fs::path& target, std::string_view bytes) {
    return replace_file(target, [&](int fd) { return write_all(fd, bytes); });
}

}  // namespace zintavel::storage
