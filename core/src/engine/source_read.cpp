#include "engine/source_read.hpp"

#include <cerrno>
#include <new>

#include "image/loader.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

using LoadCause = ZintavelErrorVariants::LoadCause;

ZintavelError changed(const fs::path& path, const char* how) {
    return ZintavelError::ImageLoad{path, how, LoadCause::Changed};
}

ZintavelError unreadable(const fs::path& path, int error) {
    return ZintavelError::ImageLoad{path, io_error_text(error), LoadCause::Unreadable};
}

// One reading of the whole file into `out`, at most one byte more than it
// had when opened or rewound: one that grew then shows as changed.
Result<void> read_once(storage::SourceFile& src, const fs::path& path, SourceBytes& out) {
    const uint64_t size = src.size();
    if (size > ImageLoader::kMaxFileBytes) return std::unexpected(unreadable(path, EFBIG));
    // One byte more than the file had, so a file that grew shows.
    const size_t capacity = static_cast<size_t>(size) + 1;
    out.data.reset();
    out.size = 0;
    out.data.reset(new (std::nothrow) uint8_t[capacity]);
    if (!out.data) return std::unexpected(unreadable(path, ENOMEM));
    size_t got = 0;
    while (got < capacity) {
        auto n = src.read(reinterpret_cast<char*>(out.data.get()) + got, capacity - got);
        if (!n) return std::unexpected(unreadable(path, n.error().value()));
        if (*n == 0) break;
        got += *n;
    }
    out.size = got;
    return {};
}

}  // namespace

Result<storage::SourceFile> open_source(const fs::path& path, bool in_batch,
                                        const std::optional<storage::FileIdentity>& found) {
    // A path the batch found as a plain file is never followed as a link:
    // one planted there since could lead to any file this process reads.
    const bool no_link = in_batch && !(found && found->link);
    auto src = storage::SourceFile::open(path, no_link);
    if (!src && no_link && src.error() == std::errc::too_many_symbolic_link_levels)
        return std::unexpected(changed(path, "it was replaced by a link after the batch began"));
    if (!src) return std::unexpected(ZintavelError::io(src.error()));
    if (found && !src->is(*found))
        return std::unexpected(
            changed(path, "it was replaced by another file after the batch began"));
    return std::move(*src);
}

Result<SourceBytes> read_whole_source(storage::SourceFile& src, const fs::path& path,
                                      const std::function<void()>& after_read) {
    SourceBytes out;
    out.permissions = src.permissions();
    // A file rewritten while it is read gives neither version: it is read
    // once more, and fails if it changes again.
    for (int reading = 0;; ++reading) {
        if (auto read = read_once(src, path, out); !read) return std::unexpected(read.error());
        if (after_read) after_read();
        const auto same = src.unchanged();
        if (!same) return std::unexpected(ZintavelError::io(same.error()));
        if (*same && out.size == src.size()) return out;
        if (reading == 1)
            return std::unexpected(changed(path, "the file changed while it was being read"));
        if (auto ec = src.rewind()) return std::unexpected(ZintavelError::io(ec));
        out.permissions = src.permissions();
    }
}

Result<SourceBytes> read_source(const fs::path& path) {
    auto src = open_source(path, false, std::nullopt);
    if (!src) return std::unexpected(src.error());
    return read_whole_source(*src, path);
}

}  // namespace zintavel
