// The rename engine: pure text functions that build an output file name from
// a source name under the rename settings (find and replace, space rule,
// character filter, case rule, counter, templates with EXIF variables).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/operation_settings.hpp"

namespace re2 {
class RE2;
}

namespace zintavel {

// A compiled find pattern; immutable, safe to share between threads.
class RenameRegex {
  public:
    explicit RenameRegex(std::unique_ptr<const re2::RE2> re);
    ~RenameRegex();
    const re2::RE2& re() const { return *re_; }

  private:
    std::unique_ptr<const re2::RE2> re_;
};

namespace rename {

// Bounds on a compiled pattern and on the matcher's cache, in bytes.
inline constexpr int64_t kRegexSizeLimit = 65536;

// Every non-overlapping match of `pattern` replaced by `replacement`, where
// $1, $name, ${1}, ${name} insert groups and $$ a dollar sign. An empty,
// invalid or oversized pattern leaves the name as it is.
std::string apply_regex_replace(std::string_view name, std::string_view pattern,
                                std::string_view replacement);

// The compiled pattern, or null when it is empty, invalid or oversized.
RenameRegexHandle compile_rename_regex(std::string_view pattern);

// apply_regex_replace with an already compiled pattern.
std::string apply_compiled_replace(std::string_view name, const RenameRegex& regex,
                                   std::string_view replacement);

// Codes as in the rename settings; an unknown code changes nothing.
std::string apply_space_replacement(std::string_view text, uint32_t code);
std::string apply_special_chars(std::string_view text, uint32_t code);
std::string apply_case_conversion(std::string_view text, uint32_t code);

// The template with its variables filled; without a source extension or
// source path ({exif_date} and {camera} are then empty).
std::string apply_template(std::string_view tmpl, std::string_view name, std::string_view extension,
                           uint32_t counter, std::optional<Dimensions> size);

std::string apply_template_full(std::string_view tmpl, std::string_view name,
                                std::string_view extension,
                                std::optional<std::string_view> source_extension, uint32_t counter,
                                std::optional<Dimensions> size,
                                const std::optional<std::filesystem::path>& source_path);

// The EXIF values a template can name: {exif_date} and {camera}. Both are
// empty when the source has no readable EXIF block.
struct TemplateExif {
    std::string date;
    std::string camera;
    friend bool operator==(const TemplateExif&, const TemplateExif&) = default;
};
TemplateExif read_template_exif(const std::filesystem::path& source);
// True when the template names a variable read from the source's EXIF.
bool template_reads_exif(std::string_view tmpl);
// True when the template names the output's width or height.
bool template_names_size(std::string_view tmpl);

// What one output name is made of besides the settings. `regex` is the
// settings' compiled find pattern (null: none); `exif`, when given, is used
// instead of reading the source (read_template_exif of the same file).
struct NameInputs {
    std::string_view extension;  // the output extension, without a dot
    size_t index = 0;            // 0-based position in the batch
    std::optional<Dimensions> size;
    const RenameRegex* regex = nullptr;
    const TemplateExif* exif = nullptr;
};
// The output file name of `source` under `config`, exactly as the batch
// writes it: one path component, never empty, "." or "..". A template's
// name that does not end in the output extension gets it appended.
std::string output_file_name(const RenameConfig& config, const std::filesystem::path& source,
                             const NameInputs& inputs);

}  // namespace rename
}  // namespace zintavel
