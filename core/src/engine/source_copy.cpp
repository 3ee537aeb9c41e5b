#include "engine/source_copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <span>

#include "base/text.hpp"
#include "engine/source_read.hpp"
#include "image/file_structure.hpp"
#include "image/loader.hpp"
#include "metadata/copy_edit.hpp"
#include "metadata/jpeg_strip_stream.hpp"
#include "metadata/metadata.hpp"
#include "storage/file_io.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

using LoadCause = ZintavelErrorVariants::LoadCause;

// Large enough that the system calls cost little beside the bytes.
constexpr size_t kPiece = size_t{1} << 20;

ZintavelError changed(const fs::path& path, const char* how) {
    return ZintavelError::ImageLoad{path, how, LoadCause::Changed};
}

std::error_code write_at(int fd, uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::error_code(errno, std::system_category());
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return {};
}

// A source that is no whole image, in the loader's terms: a file that
// starts as another kind of image (a PNG named ".jpg") is damaged, as the
// loader calls it, rather than no image at all.
ZintavelError not_whole(const storage::SourceFile& src, const fs::path& path, std::string reason,
                        LoadCause cause) {
    if (cause == LoadCause::NotAnImage) {
        uint8_t head[12];
        const ssize_t n = ::pread(src.fd(), head, sizeof head, 0);
        if (n > 0 && looks_like_an_image(std::span<const uint8_t>(head, static_cast<size_t>(n))))
            cause = LoadCause::Damaged;
    }
    return ZintavelError::ImageLoad{path, std::move(reason), cause};
}

// What a copy whose metadata could not be removed would give away (a
// location, a name) is unknown: it is not written at all.
ZintavelError could_not_edit(const fs::path& source) {
    return ZintavelError::Processing{
        "metadata", "could not remove metadata from " + display_path(source) +
                        ": its structure could not be rewritten, so no copy was written"};
}

// Every piece of the source, checked on the way, handed to `take`; fails
// when the source is no whole image or `take` fails.
Result<void> read_checked(storage::SourceFile& src, const SourceCopy& c, StructureCheck& check,
                          char* buffer,
                          const std::function<std::error_code(std::string_view)>& take) {
    for (;;) {
        auto n = src.read(buffer, kPiece);
        if (!n) return std::unexpected(ZintavelError::io(n.error()));
        if (*n == 0) break;
        const std::string_view piece(buffer, *n);
        if (!check.feed(piece)) break;
        if (auto ec = take(piece)) return std::unexpected(ZintavelError::io(ec));
    }
    if (!check.finish(src.fd()))
        return std::unexpected(not_whole(src, c.source, check.reason(), check.cause()));
    return {};
}

// Every byte of the source into `out`, checked on the way.
Result<void> plain_copy(storage::SourceFile& src, const SourceCopy& c, int out, char* buffer) {
    StructureCheck check(c.format);
    if (auto read =
            read_checked(src, c, check, buffer,
                         [&](std::string_view piece) { return storage::write_all(out, piece); });
        !read)
        return read;
    // A JPEG that lacks only its end marker is copied with one.
    if (auto ec = storage::write_all(out, check.missing_end()))
        return std::unexpected(ZintavelError::io(ec));
    return {};
}

// The source through the metadata rule into `out`.
Result<void> edited_copy(storage::SourceFile& src, const SourceCopy& c, int out, char* buffer) {
    uint64_t end = 0;
    JpegStripStream edit(*c.rule, {[&](std::string_view bytes) {
                                       end += bytes.size();
                                       return storage::write_all(out, bytes);
                                   },
                                   [&](uint64_t offset, std::string_view bytes) {
                                       return write_at(out, offset, bytes);
                                   }});
    using Status = JpegStripStream::Status;
    Status status = Status::More;
    while (status == Status::More) {
        auto n = src.read(buffer, kPiece);
        if (!n) return std::unexpected(ZintavelError::io(n.error()));
        if (*n == 0) break;
        status = edit.take(std::string_view(buffer, *n));
    }
    status = edit.finish();
    switch (status) {
        case Status::More:
        case Status::Done:
            if (edit.end_added() && !jpeg_lacks_only_its_end(src.fd(), edit.scanner().position()))
                return std::unexpected(
                    not_whole(src, c.source, edit.scanner().reason(), LoadCause::Damaged));
            if (c.left_out && !edit.vendor_segments().empty())
                *c.left_out = {vendor_segments_clause(edit.vendor_segments())};
            return {};
        case Status::Damaged:
        case Status::NotJpeg:
            return std::unexpected(
                not_whole(src, c.source, edit.scanner().reason(),
                          status == Status::NotJpeg ? LoadCause::NotAnImage : LoadCause::Damaged));
        case Status::EditFailed:
            break;
        case Status::WriteFailed:
            return std::unexpected(ZintavelError::io(edit.write_error()));
    }
    return std::unexpected(could_not_edit(c.source));
}

// The source read whole and checked, its metadata edited in its container
// (TIFF, PNG, WebP, GIF, BMP), into `out`.
Result<void> edited_in_container(storage::SourceFile& src, const SourceCopy& c, int out,
                                 char* buffer) {
    StructureCheck check(c.format);
    std::string file;
    file.reserve(static_cast<size_t>(src.size()));
    if (auto read = read_checked(src, c, check, buffer,
                                 [&](std::string_view piece) {
                                     file.append(piece);
                                     return std::error_code();
                                 });
        !read)
        return read;
    std::vector<std::string> left_out;
    if (!edit_copied_metadata(file, c.format, *c.rule, left_out))
        return std::unexpected(could_not_edit(c.source));
    if (auto ec = storage::write_all(out, file)) return std::unexpected(ZintavelError::io(ec));
    if (c.left_out) *c.left_out = std::move(left_out);
    return {};
}

// One reading of the whole source into a new pending file.
Result<storage::PendingFile> copy_once(storage::SourceFile& src, const SourceCopy& c,
                                       char* buffer) {
    auto pending = storage::PendingFile::create(
        c.target, output_permissions(src.permissions(), c.program_file), c.target_folder);
    if (!pending) return std::unexpected(ZintavelError::io(pending.error()));
    auto copied =
        !c.rule || c.format == ImageFormat::Tiff ? plain_copy(src, c, pending->fd(), buffer)
        : c.format == ImageFormat::Jpeg          ? edited_copy(src, c, pending->fd(), buffer)
                                        : edited_in_container(src, c, pending->fd(), buffer);
    // A TIFF's directories may lie anywhere: its copy, checked whole, is
    // edited where it lies.
    if (copied && c.rule && c.format == ImageFormat::Tiff) {
        std::vector<std::string> left_out;
        if (!edit_copied_tiff(src.fd(), pending->fd(), src.consumed(), *c.rule, left_out))
            return std::unexpected(could_not_edit(c.source));
        if (c.left_out) *c.left_out = std::move(left_out);
    }
    if (!copied) return std::unexpected(copied.error());
    return std::move(*pending);
}

}  // namespace

Result<storage::PendingFile> copy_source(const SourceCopy& c,
                                         const std::function<void()>& after_read) {
    auto src = open_source(c.source, c.in_batch, c.found);
    if (!src) return std::unexpected(src.error());
    return copy_source(*src, c, after_read);
}

Result<storage::PendingFile> copy_source(storage::SourceFile& src, const SourceCopy& c,
                                         const std::function<void()>& after_read) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPiece]);
    if (!buffer) return std::unexpected(ZintavelError::io_errno(ENOMEM));
    // A file rewritten while it is read gives a copy of neither version:
    // it is read once more, and fails if it changes again.
    for (int reading = 0;; ++reading) {
        auto copy = copy_once(src, c, buffer.get());
        if (after_read) after_read();
        const auto same = src.unchanged();
        if (!same) return std::unexpected(ZintavelError::io(same.error()));
        // Decided before what the bytes were: a file seen changing that the
        // next reading finds no whole image was caught mid-write.
        if (*same && (reading == 0 || copy || !copy.error().is<ZintavelError::ImageLoad>()))
            return copy;
        if (reading == 1)
            return std::unexpected(changed(c.source, "the file changed while it was being read"));
        if (auto ec = src.rewind()) return std::unexpected(ZintavelError::io(ec));
    }
}

}  // namespace zintavel
