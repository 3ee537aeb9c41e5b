/*
 * Builds the Output page's location text: the chosen folder if there is one, otherwise the same
 * default folder the batch job would compute for the included images.
 */
#include "state/output_location.hpp"

#include "base/text.hpp"
#include "state/batch_job.hpp"

namespace zintavel::gtk {

std::string output_location_text(const AppState& state) {
    // A chosen folder wins even when no image is loaded.
    if (*state.output_dir) return display_path(**state.output_dir);
    const auto included = included_files(*state.loaded_files, *state.excluded_files);
    if (included.empty()) return "processed/ (subfolder next to originals)";
    // The same folder the job is given.
    return display_path(batch_output_folder(common_input_folder(included), std::nullopt));
}

}  // namespace zintavel::gtk
