// The Rename page's logic without widgets: the rename settings the job gets,
// the live list of new names with duplicate warnings and statistics (made by
// the engine's own naming function, so every name shown is the name the
// batch writes), the find-pattern check, and inserting a variable at a
// cursor counted in characters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/types.hpp"
#include "operations/rename.hpp"
#include "records/job.hpp"
#include "records/operation_settings.hpp"
#include "state/forms/field_range.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// The counter's first number and its minimum digits.
inline constexpr FieldRange kCounterStartRange{0, 99999, 1, 10};
inline constexpr FieldRange kCounterPaddingRange{1, 10, 1, 10};

// The rename settings of the job, whether or not renaming is switched on.
RenameConfig rename_config_of(const JobConfig& config);

// True when the batch would use `pattern`: empty, or it compiles under the
// engine's limits (RenameConfig::compile_regex).
bool find_pattern_is_valid(std::string_view pattern);

// Paths as written: the cache is looked up once per file on every refresh,
// and comparing by components would cost more than making the names.
struct WrittenPathHash {
    size_t operator()(const std::filesystem::path& p) const noexcept {
        return std::hash<std::string>{}(p.native());
    }
};
struct WrittenPathEqual {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const noexcept {
        return a.native() == b.native();
    }
};

// What a template can name of a file besides its name: its EXIF values, and
// the size its header states with its EXIF orientation, from which the size
// the batch writes follows.
struct FileFacts {
    rename::TemplateExif exif;
    std::optional<Dimensions> stored;
    std::optional<uint16_t> orientation;
};
// Reads the file (not for the main thread).
FileFacts read_file_facts(const std::filesystem::path& path);

// The facts of the loaded files, read once per file off the main thread and
// kept; a file not read yet has no entry.
using FileFactsCache =
    std::unordered_map<std::filesystem::path, FileFacts, WrittenPathHash, WrittenPathEqual>;

// What the preview needs of the job besides the rename settings.
struct RenamePreviewInput {
    // The images the batch will process, in its order.
    std::vector<std::filesystem::path> files;
    RenameConfig rename;
    // The job's other settings (its sources and rename are not read): they
    // decide whether the batch copies a file or encodes it, and so the
    // extension it gets, and the size it is written at.
    ProcessingJob job;
    bool show_all = false;
};

struct RenamePreviewRow {
    std::string old_name;
    std::string new_name;
    bool duplicate = false;
};

struct RenamePreview {
    std::vector<RenamePreviewRow> rows;  // every file, in order
    size_t visible = 0;                  // rows shown: all, or at most 5
    bool show_all_button = false;
    std::string button_label;  // "Show all" / "Show less"
    std::string count_text;
    size_t conflicts = 0;      // files whose name clashes with another's
    std::string warning_text;  // empty without clashes
    std::string statistics_text;
    // Files whose EXIF values or size the template names but the cache
    // lacks; their names use empty values and a size of 0 until it has them.
    std::vector<std::filesystem::path> facts_missing;
    // Every file the cache lacks, needed or not: read ahead, so a template
    // that comes to name them finds them ready.
    std::vector<std::filesystem::path> facts_unread;
};

RenamePreview compute_rename_preview(const RenamePreviewInput& input, const FileFactsCache& facts);

// The output extension of a source under the job, as the batch writes it:
// its own when the batch copies it, its output format's when it encodes it.
std::string output_extension_for(const ProcessingJob& job, const std::filesystem::path& source);

// `insertion` put before the character at `cursor` (counted in Unicode
// characters; negative counts as 0, past the end as the end). Returns the
// new text and the cursor after the insertion, in characters.
struct Insertion {
    std::string text;
    int cursor = 0;
};
Insertion insert_at_cursor(std::string_view text, int cursor, std::string_view insertion);

// Length in Unicode characters (invalid bytes count one each).
size_t char_count(std::string_view text);

}  // namespace zintavel::gtk
