// The copy path's copy of one source: the file opened once, checked to be
// the one the batch found, read once into a pending output while the same
// bytes are checked to be a whole image (or edited by a metadata rule), and
// taken only when the file did not change while it was read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"
#include "records/operation_settings.hpp"
#include "storage/file_copy.hpp"
#include "storage/pending_file.hpp"

namespace zintavel {

struct SourceCopy {
    std::filesystem::path source;
    ImageFormat format = ImageFormat::Jpeg;  // the source's, by its name
    // The batch found the source: `found` is what it found there (none when
    // nothing was), and a path that was no link must not have become one.
    bool in_batch = false;
    std::optional<storage::FileIdentity> found;
    // The output's path: the pending file is made beside it.
    std::filesystem::path target;
    // A rule that removes metadata from the copy; none copies every byte.
    // A JPEG is edited as it streams past, other formats once read whole.
    const MetadataConfig* rule = nullptr;
    // Where the rule names what it removed without reading it (a JPEG's
    // vendor segments, TIFF tags, GIF extensions), as clauses for the
    // image's warning.
    std::vector<std::string>* left_out = nullptr;
    // The open folder `target` lies in, where the copy is made; none (-1):
    // the folder of its path.
    int target_folder = -1;
    // The source is the program's own file (see ImageSource::program_file).
    bool program_file = false;
};

// The complete copy, not yet named; its read and write bits are the
// source's under the umask (see output_permissions). A source swapped after
// the batch found it, or that changed while it was read twice, fails as "The
// file changed while it was being read"; one that is no whole image fails
// as the loader says (not an image, damaged or incomplete). `after_read`
// runs after each reading, before the file is checked for a change (tests
// change it there).
Result<storage::PendingFile> copy_source(const SourceCopy& copy,
                                         const std::function<void()>& after_read = {});
// The same from the source already opened by open_source, read from its
// start.
Result<storage::PendingFile> copy_source(storage::SourceFile& src, const SourceCopy& copy,
                                         const std::function<void()>& after_read = {});

}  // namespace zintavel
