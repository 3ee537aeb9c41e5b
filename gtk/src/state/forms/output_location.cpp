#include "state/forms/output_location.hpp"

#include "base/text.hpp"
#include "state/job/batch_job.hpp"

namespace zintavel::gtk {

std::string output_location_text(const AppState& state) {
    if (*state.output_dir) return display_path(**state.output_dir);
    const auto included = included_files(*state.loaded_files, *state.excluded_files);
    if (included.empty()) return "processed/ (subfolder next to originals)";
    // The same folder the job is given.
    return display_path(batch_output_folder(common_input_folder(included), std::nullopt));
}

std::optional<std::filesystem::path> starting_output_dir(const config::AppConfig& settings) {
    if (!settings.output_fixed_path || settings.output_fixed_path->empty()) return std::nullopt;
    return std::filesystem::path(*settings.output_fixed_path);
}

}  // namespace zintavel::gtk
