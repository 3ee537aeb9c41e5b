// What an image of a job becomes, without running anything: the output
// format under the convert rule, the encoder quality for that format, and
// the output path under the rename settings. The batch runs and the desktop
// previews ask the same functions, so a preview shows what a run writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "records/job.hpp"

namespace zintavel {

// The output format of a source under the job's convert rule.
ImageFormat output_format_for(const ProcessingJob& job, const ImageSource& source);

// The quality byte passed to the encoder for `format`, if any.
std::optional<uint8_t> quality_for(const std::optional<CompressConfig>& compress,
                                   ImageFormat format);

// Output path under the rename settings: the name is made from the source's
// stem, `extension`, the counter for `index` and `size` when the template
// names it; only its last component is kept, inside `output_dir`.
std::filesystem::path compute_renamed_path(const std::filesystem::path& output_dir,
                                           const RenameConfig& rename,
                                           const std::filesystem::path& source,
                                           std::string_view extension, size_t index,
                                           std::optional<Dimensions> size);

// `stem` cut to at most `room` bytes (at least 1). The bytes go from the
// middle of its longest stretch without digits, so a counter, a number or a
// date stays, as do the stretch's start and end; never inside a UTF-8
// sequence. Only a stem of digits alone loses its end.
std::string shortened_stem(std::string stem, size_t room);

// A file name of more than `limit` bytes cut to `limit` by shortened_stem,
// its extension kept whole; a name that fits is returned as it is.
std::string shortened_name(const std::string& name, size_t limit);

// `path` with its file name made to fit its file system (shortened_name to
// storage::name_limit of its folder); `shortened`, when given, says whether
// it had to be.
std::filesystem::path within_name_limit(const std::filesystem::path& path,
                                        bool* shortened = nullptr);

// The extension a source copied unchanged keeps: its own, as written, or
// "jpg" when it has none readable.
std::string copied_extension(const ImageSource& source);

// The output path of a source copied unchanged: its copied_extension, and
// the size its header states only when a rename template names it. A name
// too long for the file system is shortened (within_name_limit), which
// `shortened` reports.
std::filesystem::path copied_output_path(const ProcessingJob& job, const ImageSource& source,
                                         size_t index, bool* shortened = nullptr);
// The same with the size stored in the file as read from the open source
// (its header's; none when it states none).
std::filesystem::path copied_output_path(const ProcessingJob& job, const ImageSource& source,
                                         size_t index, std::optional<Dimensions> stored,
                                         bool* shortened);

// True when the job's rename template names the output's size, so an
// encoded output's name is known only once the image is made.
bool rename_names_size(const ProcessingJob& job);

// The output path of a source encoded as `format` at `size` (the size after
// resize and adjustments), shortened as copied_output_path's.
std::filesystem::path encoded_output_path(const ProcessingJob& job, const ImageSource& source,
                                          ImageFormat format, size_t index, Dimensions size,
                                          bool* shortened = nullptr);

}  // namespace zintavel
