// Turning the wizard's settings into one processing job: the included images,
// the input and output folders, every job field from JobConfig, and the
// "Files Already Exist" question asked before a batch may overwrite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/formats.hpp"
#include "records/job.hpp"
#include "state/job/output_folder.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// Chooses an overall level: the per-format values follow it (the core's
// quality_level_values), so the job runs at exactly that level.
void set_quality_level(JobConfig& config, QualityPreset level);

// The compression the Compress step's values stand for, whether or not the
// step is on: the level when they are its values, else the values as they are.
CompressConfig compress_settings_of(const JobConfig& config);

// The resize the Resize step's values stand for; none when the step is off
// or sets no size. A percentage stays one, applied to each image's own size.
std::optional<ResizeConfig> resize_for(const JobConfig& config);
// That size as the summaries word it: "1200x800", "1200px wide", "900px
// high", "50%", "50% x 25%"; none without a resize.
std::optional<std::string> resize_size_text(const JobConfig& config);

// Whether a batch turns and mirrors its images by the Rotate and Flip
// values: only with the Adjustments or the Resize step on.
bool orientation_runs(const JobConfig& config);

// The watermark the Watermark step's values stand for; none when the step is
// off or has nothing to draw.
std::optional<WatermarkConfig> watermark_for(const JobConfig& config);

// `loaded` in order, without the paths in `excluded`.
std::vector<std::filesystem::path> included_files(const std::vector<std::filesystem::path>& loaded,
                                                  const std::set<std::filesystem::path>& excluded);

// The deepest folder holding every file ("." for bare names); empty list
// gives ".".
std::filesystem::path common_input_folder(const std::vector<std::filesystem::path>& files);

// The chosen folder, else `processed` inside the input folder.
std::filesystem::path batch_output_folder(const std::filesystem::path& input_dir,
                                          const std::optional<std::filesystem::path>& chosen);

// The job for `included` (non-empty) under `config`. Ask counts as
// auto-rename here; the prompt settles it.
ProcessingJob build_processing_job(const std::vector<std::filesystem::path>& included,
                                   const std::optional<std::filesystem::path>& chosen_output,
                                   const JobConfig& config);
// The same reading from and writing to `folders`, as the window decided them;
// an image in one of its private folders is marked the program's own file.
ProcessingJob build_processing_job(const std::vector<std::filesystem::path>& included,
                                   const BatchFolders& folders, const JobConfig& config);

// Whether the "Files Already Exist" question applies: Ask, no conversion,
// and a rename that leaves names as they are.
bool existing_files_prompt_applies(const ProcessingJob& job, const JobConfig& config);

inline constexpr size_t kExistingNamesShown = 10;

// Names of included files whose output already exists in the job's output
// folder, at most kExistingNamesShown. Reads the file system; an unreadable
// output folder gives none.
std::vector<std::string> predict_existing_outputs(const ProcessingJob& job);

struct ExistingFilesPrompt {
    std::string heading;
    std::string body;
};
ExistingFilesPrompt existing_files_prompt(const std::vector<std::string>& names);

// The rule for a response of the prompt ("rename", "skip", "overwrite";
// anything else, closing included, auto-renames).
OverwriteAction overwrite_for_response(std::string_view response);

}  // namespace zintavel::gtk
