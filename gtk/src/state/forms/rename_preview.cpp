/*
 * Builds the Rename page's preview. For each file it works out the output extension from the job,
 * takes EXIF and size facts from a cache filled elsewhere, and calls the engine's naming function,
 * cutting names to the output folder's limit. It then counts duplicate names and written
 * extensions into the warning and statistics texts. Files absent from the cache are returned in
 * two lists, so the caller can read them off the main thread and refresh. The helpers count and
 * place text in UTF-8 characters for the template entry's cursor.
 */
#include "state/forms/rename_preview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "base/text.hpp"
#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
#include "image/header_size.hpp"
#include "metadata/orientation.hpp"
#include "storage/pending_file.hpp"

namespace zintavel::gtk {

namespace {

constexpr size_t kCollapsedRows = 5;

// Length of the UTF-8 sequence led by `c`; stray bytes count as one.
size_t sequence_length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    return 1;
}

// Byte offset of character `index`, or the text's size past the end.
size_t byte_offset(std::string_view text, size_t index) {
    size_t pos = 0;
    for (size_t i = 0; i < index && pos < text.size(); ++i)
        pos += std::min(sequence_length(static_cast<unsigned char>(text[pos])), text.size() - pos);
    return std::min(pos, text.size());
}

std::string extension_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    // Takes the part after the last dot, e.g. "a.tar.gz" gives "gz". A name without a dot gives an
    // empty string, which the statistics count as "without extension".
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

RenameConfig rename_config_of(const JobConfig& c) {
    RenameConfig r;
    r.prefix = c.rename_prefix;
    r.suffix = c.rename_suffix;
    r.counter_start = c.rename_counter_start;
    r.counter_padding = c.rename_counter_padding;
    r.counter_enabled = c.rename_counter_enabled;
    r.counter_position = c.rename_counter_position;
    // An empty template text leaves template_ unset, so the preview's needs_facts is false for it.
    if (!c.rename_template.empty()) r.template_ = c.rename_template;
    r.case_mode = c.rename_case;
    r.replace_spaces = c.rename_replace_spaces;
    r.special_chars = c.rename_special_chars;
    r.regex_find = c.rename_find;
    r.regex_replace = c.rename_replace;
    return r;
}

bool find_pattern_is_valid(std::string_view pattern) {
    // An empty pattern means no find-and-replace, so it is accepted without compiling.
    if (pattern.empty()) return true;
    RenameConfig probe;
    probe.regex_find = std::string(pattern);
    // A null handle from compile_regex means the pattern was rejected.
    return probe.compile_regex() != nullptr;
}

std::string output_extension_for(const ProcessingJob& job, const std::filesystem::path& source) {
    const ImageSource image = ImageSource::from_path(source);
    // A file the batch copies keeps its own extension; any other takes the extension of the format
    // it is encoded to.
    if (takes_copy_path(job, image)) return copied_extension(image);
    return std::string(output_format_for(job, image).extension());
}

FileFacts read_file_facts(const std::filesystem::path& path) {
    return {rename::read_template_exif(path), header_dimensions(path),
            exif::read_orientation(path)};
}

RenamePreview compute_rename_preview(const RenamePreviewInput& in, const FileFactsCache& facts) {
    RenamePreview out;
    const size_t n = in.files.size();
    if (n == 0) {
        out.count_text = "No images loaded";
        out.button_label = in.show_all ? "Show less" : "Show all";
        return out;
    }
    // The collapsed view holds at most 5 rows. For example, 12 files give visible 5 and "Showing 5
    // of 12 files"; with show_all they give 12 and "All 12 files".
    out.visible = in.show_all ? n : std::min(n, kCollapsedRows);
    out.show_all_button = n > kCollapsedRows;
    out.button_label = in.show_all ? "Show less" : "Show all";
    out.count_text = n == 1        ? std::string("1 file")
                     : in.show_all ? fmt::format("All {} files", n)
                                   : fmt::format("Showing {} of {} files", out.visible, n);

    // Compiled once per refresh, not once per file.
    const RenameRegexHandle regex = in.rename.compile_regex();
    // Facts matter only when a template is set and names EXIF values or a size. Otherwise cached
    // facts are ignored and nothing is reported missing.
    const bool needs_facts =
        in.rename.template_ && (rename::template_reads_exif(*in.rename.template_) ||
                                rename::template_names_size(*in.rename.template_));
    // Empty EXIF values, used for every file whose facts are uncached or not needed.
    const rename::TemplateExif pending;

    out.rows.reserve(n);
    // A name too long for the output folder's file system is cut as the
    // batch will cut it.
    const size_t limit = storage::name_limit(in.job.output_dir);
    std::unordered_map<std::string, size_t> name_tally;
    name_tally.reserve(n);
    std::map<std::string, size_t> extension_tally;
    size_t longest = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto& path = in.files[i];
        const std::string extension = output_extension_for(in.job, path);
        rename::NameInputs inputs;
        inputs.extension = extension;
        inputs.index = i;
        inputs.regex = regex.get();
        // Never read a file here: values come from the cache only.
        inputs.exif = &pending;
        // Every uncached file goes to facts_unread. Only when the template needs facts does it
        // also go to facts_missing.
        if (const auto it = facts.find(path); it == facts.end()) {
            out.facts_unread.push_back(path);
            if (needs_facts) out.facts_missing.push_back(path);
        } else if (needs_facts) {
            const FileFacts& f = it->second;
            inputs.exif = &f.exif;
            // Without a header size, inputs.size keeps its default.
            if (f.stored)
                inputs.size =
                    output_size_for(in.job, ImageSource::from_path(path), *f.stored, f.orientation);
        }
        RenamePreviewRow row;
        row.old_name = utf8_lossy(path.filename().native());
        // The name is cut after naming, so the tally compares names as they would be written. Two
        // long names that differ only past the limit count as duplicates.
        row.new_name = shortened_name(rename::output_file_name(in.rename, path, inputs), limit);
        longest = std::max(longest, char_count(row.new_name));
        // All names are tallied before any row is marked, so the second pass knows each name's
        // full count.
        ++name_tally[row.new_name];
        // The extension is read from the final name, not from `extension`, so a template or
        // find-and-replace that changes it is counted as written.
        const std::string written_ext = extension_of(row.new_name);
        ++extension_tally[written_ext];
        out.rows.push_back(std::move(row));
    }

    std::vector<std::string> clashing;  // in order of first appearance
    for (auto& row : out.rows) {
        const size_t count = name_tally[row.new_name];
        // Every member of a clashing group counts. For example, three files named a.jpg add 3 to
        // conflicts, and a.jpg is listed once.
        if (count < 2) continue;
        row.duplicate = true;
        ++out.conflicts;
        if (std::find(clashing.begin(), clashing.end(), row.new_name) == clashing.end())
            clashing.push_back(row.new_name);
    }
    if (out.conflicts > 0) {
        // The warning names at most three clashing names; with more it adds "e.g." and an
        // ellipsis.
        const size_t shown = std::min<size_t>(clashing.size(), 3);
        const std::string names = fmt::format(
            "{}", fmt::join(clashing.begin(), clashing.begin() + static_cast<long>(shown), ", "));
        out.warning_text =
            clashing.size() <= 3
                ? fmt::format("{} files have duplicate names: {}", out.conflicts, names)
                : fmt::format("{} files have duplicate names (e.g. {}, ...)", out.conflicts, names);
    }

    std::vector<std::string> entries;
    for (const auto& [ext, count] : extension_tally)
        entries.push_back(ext.empty() ? fmt::format("{} without extension", count)
                                      : fmt::format("{} .{}", count, ext));
    // Sorted as text, so entries order by the digits of their count, e.g. "10 .png" comes before
    // "2 .jpg".
    std::sort(entries.begin(), entries.end());
    out.statistics_text = fmt::format("{} files | {} conflicts | {} | Longest: {} chars", n,
                                      out.conflicts, fmt::join(entries, ", "), longest);
    return out;
}

size_t char_count(std::string_view text) {
    size_t count = 0;
    // Steps exactly as byte_offset does, so character counts and byte offsets agree even on
    // invalid bytes.
    for (size_t pos = 0; pos < text.size(); ++count)
        pos += std::min(sequence_length(static_cast<unsigned char>(text[pos])), text.size() - pos);
    return count;
}

Insertion insert_at_cursor(std::string_view text, int cursor, std::string_view insertion) {
    const size_t length = char_count(text);
    // The cursor is clamped into 0..length, e.g. cursor 10 in "naïve" (5 characters) inserts at 5.
    const size_t at = cursor < 0 ? 0 : std::min(static_cast<size_t>(cursor), length);
    // Converts characters to bytes, e.g. cursor 3 in "naïve" is byte 4, because ï takes two bytes.
    const size_t offset = byte_offset(text, at);
    Insertion out;
    out.text.reserve(text.size() + insertion.size());
    out.text.append(text.substr(0, offset));
    out.text.append(insertion);
    out.text.append(text.substr(offset));
    // The new cursor sits just after the inserted text, e.g. inserting "{date}" at 2 gives 8.
    out.cursor = static_cast<int>(at + char_count(insertion));
    return out;
}

}  // namespace zintavel::gtk
