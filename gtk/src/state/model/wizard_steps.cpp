/*
 * Looks up the shared step table by position, giving no step past the last, and lists every step
 * name in table order.
 */
#include "state/model/wizard_steps.hpp"

namespace zintavel::gtk {

std::optional<StepId> step_at(size_t index) {
    if (index >= kWizardSteps.size()) return std::nullopt;
    return kWizardSteps[index].id;
}

std::vector<std::string> step_names() {
    std::vector<std::string> out;
    for (const auto& step : kWizardSteps)
        out.emplace_back(step.name);
    return out;
}

}  // namespace zintavel::gtk
