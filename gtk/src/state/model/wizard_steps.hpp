// The ten wizard steps as one table: each step's identity, the name its dot
// shows, its page's title and navigation tag, its help icon and the job
// setting that makes it optional. Everything that walks the steps walks this
// table; the step order is the order of `StepId`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/model/job_config.hpp"

namespace zintavel::gtk {

enum class StepId : uint8_t {
    Workflow,
    Images,
    Resize,
    Adjustments,
    Convert,
    Compress,
    Metadata,
    Watermark,
    Rename,
    Output,
};

struct WizardStep {
    StepId id;
    std::string_view name;   // under the dot and in the help window
    std::string_view title;  // the page's title, shown as the window subtitle
    std::string_view key;    // the navigation page's tag
    std::string_view icon;   // the help window's icon
    // The operation switch that shows the step; null for the steps always shown.
    bool JobConfig::*enabled = nullptr;

    bool optional() const { return enabled != nullptr; }
    size_t index() const { return static_cast<size_t>(id); }
};

inline constexpr std::array<WizardStep, 10> kWizardSteps = {{
    {StepId::Workflow, "Workflow", "Choose a Workflow", "step-workflow", "view-grid-symbolic"},
    {StepId::Images, "Images", "Add Images", "step-images", "image-x-generic-symbolic"},
    {StepId::Resize, "Resize", "Resize", "step-resize", "view-fullscreen-symbolic",
     &JobConfig::resize_enabled},
    {StepId::Adjustments, "Adjustments", "Adjustments", "step-adjustments",
     "preferences-color-symbolic", &JobConfig::adjustments_enabled},
    {StepId::Convert, "Convert", "Convert", "step-convert", "document-save-as-symbolic",
     &JobConfig::convert_enabled},
    {StepId::Compress, "Compress", "Compress", "step-compress", "drive-harddisk-symbolic",
     &JobConfig::compress_enabled},
    {StepId::Metadata, "Metadata", "Metadata", "step-metadata", "dialog-password-symbolic",
     &JobConfig::metadata_enabled},
    {StepId::Watermark, "Watermark", "Watermark", "step-watermark", "emblem-photos-symbolic",
     &JobConfig::watermark_enabled},
    {StepId::Rename, "Rename", "Rename", "step-rename", "document-edit-symbolic",
     &JobConfig::rename_enabled},
    {StepId::Output, "Output", "Output & Process", "step-output", "folder-download-symbolic"},
}};

inline constexpr size_t kStepCount = kWizardSteps.size();

// The table is indexed by StepId; this keeps the two in one order.
consteval bool steps_in_id_order() {
    for (size_t i = 0; i < kWizardSteps.size(); ++i)
        if (static_cast<size_t>(kWizardSteps[i].id) != i) return false;
    return true;
}
static_assert(steps_in_id_order());

constexpr size_t step_index(StepId id) {
    return static_cast<size_t>(id);
}
constexpr const WizardStep& wizard_step(StepId id) {
    return kWizardSteps[step_index(id)];
}
// The step at `index`, or none past the last.
std::optional<StepId> step_at(size_t index);

// The step names in step order.
std::vector<std::string> step_names();

struct WizardState {
    std::vector<bool> visited = std::vector<bool>(kStepCount, false);
    std::vector<std::string> step_names = zintavel::gtk::step_names();
    size_t current_step = 0;
    size_t total_steps = kStepCount;

    WizardState() { visited[0] = true; }
};

}  // namespace zintavel::gtk
