// The wizard's navigation rules as plain functions over the window state:
// which steps are visible, where Next, Back and a step jump lead, what the
// indicator lists, how the navigation buttons read, and the Output summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/model/app_state.hpp"

namespace zintavel::gtk {

inline constexpr size_t kOutputStep = step_index(StepId::Output);

// The steps without an operation switch always; the others while no preset
// is applied and their operation is enabled.
bool is_step_visible(size_t step, const JobConfig& config);

// The step Next leads to, or none.
std::optional<size_t> next_step_target(const WizardState& wizard, const JobConfig& config);
// The step Back leads to, or none on step 0.
std::optional<size_t> prev_step_target(const WizardState& wizard, const JobConfig& config);
// The step a jump with parameter n (step index + 1) reaches, or none.
std::optional<size_t> goto_step_target(int32_t n, const WizardState& wizard,
                                       const JobConfig& config);

// The (step index, name) pairs the indicator shows while on `step`.
std::vector<std::pair<size_t, std::string>> indicator_steps(size_t step, const WizardState& wizard,
                                                            const JobConfig& config);

struct NavButtonLook {
    bool back_visible;
    std::string next_label;
    std::string next_tooltip;
};
NavButtonLook nav_button_look(size_t current, size_t count);

// The operation lines the Output step lists, in order.
std::vector<std::string> operation_summary_lines(const JobConfig& config);

// "{} images ({})" for the included images, with their sizes read now.
std::string images_to_process_text(const AppState& state);

}  // namespace zintavel::gtk
