/*
 * Works out where a batch writes and what the Output page says about it, from the window state and
 * the saved settings. output_location_text shows the chosen folder if there is one. Otherwise it
 * runs the included files through batch_folders_of, the same path the job uses, so the text and
 * the real folder agree. The two starting_ functions seed a new window's chosen folder and
 * defaults once, from settings.
 */
#include "state/forms/output_location.hpp"

#include "base/text.hpp"
#include "state/job/batch_job.hpp"

namespace zintavel::gtk {

BatchFolders batch_folders_of(const AppState& state,
                              const std::vector<std::filesystem::path>& included) {
    return batch_folders(included, *state.output_dir, *state.output_defaults,
                         state.private_folders());
}

std::string output_location_text(const AppState& state) {
    if (*state.output_dir) return display_path(**state.output_dir);
    const auto included = included_files(*state.loaded_files, *state.excluded_files);
    // With nothing included there is no folder to derive yet, so the page states the rule with the
    // settings' subfolder instead.
    if (included.empty())
        return display_path(state.output_defaults->subfolder) + "/ (subfolder next to originals)";
    // The same folder the job is given.
    return display_path(batch_folders_of(state, included).output);
}

std::optional<std::filesystem::path> starting_output_dir(const config::AppConfig& settings) {
    // A fixed path that is set but empty counts as none, so the window starts without a chosen
    // folder.
    if (!settings.output_fixed_path || settings.output_fixed_path->empty()) return std::nullopt;
    return std::filesystem::path(*settings.output_fixed_path);
}

OutputDefaults starting_output_defaults(const config::AppConfig& settings,
                                        const std::optional<std::filesystem::path>& pictures,
                                        const std::filesystem::path& home) {
    OutputDefaults defaults;
    defaults.subfolder = usable_subfolder(settings.output_subfolder);
    defaults.default_location = default_output_location(settings.output_fixed_path, pictures, home);
    return defaults;
}

}  // namespace zintavel::gtk
