/*
 * Decides wizard navigation from the step table and the job settings: which steps show, where
 * Next, Back and a numbered jump land, which steps the indicator lists and how the main button
 * reads. It also builds the summary lines of the chosen operations, and the count and total size
 * of the included images.
 */
#include "state/model/wizard_rules.hpp"
#include "state/texts/wording.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "base/text.hpp"
#include "state/job/batch_job.hpp"

namespace zintavel::gtk {

// Indexes past the table are hidden and required steps always show. An optional step shows only
// when no preset is applied and its enable flag is on, read through the member pointer in the
// table.
bool is_step_visible(size_t step, const JobConfig& c) {
    if (step >= kWizardSteps.size()) return false;
    const WizardStep& info = kWizardSteps[step];
    if (!info.optional()) return true;
    return !c.preset_applied && c.*info.enabled;
}

std::optional<size_t> next_step_target(const WizardState& w, const JobConfig& c) {
    // Returns nothing at the last step or when every later step is hidden.
    if (w.current_step + 1 >= w.total_steps) return std::nullopt;
    for (size_t s = w.current_step + 1; s < w.total_steps; ++s)
        if (is_step_visible(s, c)) return s;
    return std::nullopt;
}

std::optional<size_t> prev_step_target(const WizardState& w, const JobConfig& c) {
    if (w.current_step == 0) return std::nullopt;
    // Counts down from current_step - 1 to 0; the test s-- > 0 stops the unsigned counter before
    // it wraps below zero. From step 3 it checks 2, 1, then 0.
    for (size_t s = w.current_step; s-- > 0;)
        if (is_step_visible(s, c)) return s;
    return std::nullopt;
}

// n is 1-based, so n = 3 asks for index 2. The target must exist, must already have been visited
// and must be visible, otherwise the result is empty.
std::optional<size_t> goto_step_target(int32_t n, const WizardState& w, const JobConfig& c) {
    if (n <= 0) return std::nullopt;
    const auto target = static_cast<size_t>(n - 1);
    if (target >= w.total_steps || target >= w.visited.size() || !w.visited[target])
        return std::nullopt;
    if (!is_step_visible(target, c)) return std::nullopt;
    return target;
}

std::vector<std::pair<size_t, std::string>> indicator_steps(size_t step, const WizardState& w,
                                                            const JobConfig& c) {
    std::vector<std::pair<size_t, std::string>> out;
    for (size_t s = 0; s < w.step_names.size(); ++s)
        if (step == 0 || is_step_visible(s, c)) out.emplace_back(s, w.step_names[s]);
    return out;
}

NavButtonLook nav_button_look(size_t current, size_t count) {
    // The first field is true on every step but step 0. A count of 0 never matches, so the button
    // shows Next.
    if (count > 0 && current == count - 1)
        return {current != 0, "Process", "Start processing (Ctrl+Enter)"};
    return {current != 0, "Next", "Go to next step (Alt+Right)"};
}

std::vector<std::string> operation_summary_lines(const JobConfig& c) {
    std::vector<std::string> lines;
    if (const auto size = resize_size_text(c)) lines.push_back("Resize to " + *size);
    if (c.convert_enabled && c.convert_format)
        lines.push_back(fmt::format("Convert to {}", format_display_text(*c.convert_format)));
    if (c.compress_enabled) lines.push_back(fmt::format("Compress ({})", c.quality_preset.name()));
    if (c.metadata_enabled) {
        static constexpr std::array<const char*, MetadataMode::kCount> kLines = {
            "Strip all metadata", "Privacy mode", "Keep all metadata", "Custom metadata stripping"};
        lines.emplace_back(kLines[c.metadata_mode]);
    }
    if (c.watermark_enabled) {
        // A text watermark with empty text adds no line.
        if (c.watermark_use_image)
            lines.emplace_back("Image watermark");
        else if (!c.watermark_text.empty())
            lines.push_back(fmt::format("Watermark: \"{}\"", c.watermark_text));
    }
    if (c.rename_enabled) {
        if (!c.rename_template.empty())
            lines.push_back(fmt::format("Rename: {}", c.rename_template));
        else if (!c.rename_prefix.empty() || !c.rename_suffix.empty())
            lines.push_back(fmt::format("Rename: {}...{}", c.rename_prefix, c.rename_suffix));
        else if (c.rename_counter_enabled)
            lines.emplace_back("Sequential rename");
        else
            lines.emplace_back("Rename");
    }
    if (c.adjustments_enabled) {
        // Indexed by the rotation value; the empty first entry belongs to None, which the check
        // below never reads.
        static constexpr std::array<const char*, Rotation::kCount> kRotation = {
            "", "Rotate 90", "Rotate 180", "Rotate 270", "Auto-orient"};
        if (c.rotation != Rotation::None) lines.emplace_back(kRotation[c.rotation]);
        if (c.flip == Flip::Horizontal)
            lines.emplace_back("Flip horizontal");
        else if (c.flip == Flip::Vertical)
            lines.emplace_back("Flip vertical");
        // The {:+} format always prints a sign, so 10 shows as "Brightness +10" and -5 as
        // "Brightness -5".
        if (c.brightness != 0) lines.push_back(fmt::format("Brightness {:+}", c.brightness));
        if (c.contrast != 0) lines.push_back(fmt::format("Contrast {:+}", c.contrast));
        if (c.saturation != 0) lines.push_back(fmt::format("Saturation {:+}", c.saturation));
        if (c.sharpen) lines.emplace_back("Sharpen");
        if (c.grayscale) lines.emplace_back("Grayscale");
        if (c.sepia) lines.emplace_back("Sepia");
        if (const auto shape = c.crop_aspect_ratio.shape())
            lines.push_back(fmt::format("Crop {}", shape->text));
        if (c.trim_whitespace) lines.emplace_back("Trim whitespace");
        if (c.canvas_padding != 0) lines.push_back(fmt::format("Padding {}px", c.canvas_padding));
    }
    return lines;
}

std::string images_to_process_text(const AppState& state) {
    size_t count = 0;
    uint64_t total = 0;
    for (const auto& p : state.included_files()) {
        ++count;
        std::error_code ec;
        // Files whose size can't be read still count as images but add nothing to the total.
        const auto size = std::filesystem::file_size(p, ec);
        if (!ec) total += size;
    }
    return fmt::format("{} ({})", count_of(count, "image"), format_size(total));
}

}  // namespace zintavel::gtk
