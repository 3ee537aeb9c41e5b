// The Resize page's arithmetic without widgets: the size presets, the pixel
// and percent fields with their ranges, the aspect lock, the unit switch,
// the job's resize settings and the preview's target and caption. Every
// size stored in JobConfig is one the fields can show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "state/forms/field_range.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::resize_form {

struct SizePreset {
    std::string_view label;
    uint32_t width = 0;
    uint32_t height = 0;  // 0: width only
};

inline constexpr std::array<std::string_view, 3> kCategories = {
    "Fediverse / Open Platforms", "Mainstream Platforms", "Common / Web"};
inline constexpr std::string_view kNoPreset = "(select a size)";

// The presets of a category; any index above 1 is "Common / Web".
std::span<const SizePreset> size_presets(size_t category);
// "(select a size)" followed by the category's labels.
std::vector<std::string> size_model_items(size_t category);
// The preset behind drop-down item `item` (item 0 picks nothing).
std::optional<SizePreset> preset_at(size_t category, size_t item);

using Unit = ResizeUnit;

inline constexpr FieldRange kPixelRange{0, kResizePixelLimit, 1, 100};
inline constexpr FieldRange kPercentRange{0, kResizePercentLimit, 1, 10};
const FieldRange& field_range(Unit unit);

// Rounds half away from zero into the field's range: the value the field
// shows, and so the value stored. Not-a-number counts as 0.
uint32_t to_field(double value, Unit unit);

// The size the unit switch converts against: the first image's, else
// 4000 x 3000.
inline constexpr Dimensions kFallbackReference{4000, 3000};
Dimensions reference_size(std::optional<Dimensions> first_image);

// Pixels for a percentage of one reference side, as the pixel field holds them.
uint32_t percent_to_pixels(double percent, uint32_t reference_side);
// The percentage of one reference side, as the percent field holds it; 100
// when the side is 0.
uint32_t pixels_to_percent(double pixels, uint32_t reference_side);

enum class Side { Width, Height };

// Stores one edit of a dimension field, `value` in the config's unit. No
// image's size plays a part, so the job does not depend on which sizes are
// known yet: with the lock on, a pixel side typed is that side for every
// image, the other following each image's own shape (stored as 0), and a
// percentage is the same for both sides.
void edit_dimension(JobConfig& config, Side side, double value, bool locked);

// Switches the fields to `to`: pixels become the percentage they are of
// `reference` (the first image, else 4000 x 3000) and back. A percentage the
// same for both sides becomes one side in pixels, the other following each
// image.
void switch_unit(JobConfig& config, Unit to, std::optional<Dimensions> reference);

// A size preset: pixels, both sides as the preset gives them.
void choose_size_preset(JobConfig& config, const SizePreset& preset);

// What the Width and Height fields show, in the config's unit. With the lock
// on, a pixel side that follows the other shows the size it takes for
// `preview_image` (0 when that is unknown); a percentage of 0 shows the
// other side's, which it takes.
struct FieldValues {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const FieldValues&, const FieldValues&) = default;
};
FieldValues shown_fields(const JobConfig& config, bool locked,
                         std::optional<Dimensions> preview_image);

// Whether the Allow Upscaling switch changes what the job does, with its
// subtitle and tooltip saying so: not for an exact size with both sides set,
// which every image reaches, nor for a percentage, which every image takes.
inline constexpr std::string_view kUpscaleSubtitle = "Enlarge images smaller than target size";
inline constexpr std::string_view kUpscaleExactSubtitle = "Exact Size always reaches the size set";
inline constexpr std::string_view kUpscalePercentSubtitle =
    "A percentage scales every image by that much";
inline constexpr std::string_view kUpscaleTooltip =
    "When off, images smaller than target are left as-is";
inline constexpr std::string_view kUpscaleExactTooltip =
    "Exact Size makes every image the size set; upscaling applies to Fit Within Box or a width "
    "or height alone";
inline constexpr std::string_view kUpscalePercentTooltip =
    "A percentage scales every image, small ones too; upscaling applies to sizes in pixels";
struct RowLook {
    bool applies = true;
    std::string_view subtitle;
    std::string_view tooltip;
};
RowLook upscale_look(const JobConfig& config);

// Whether the Mode row changes what the job does: only for a width and a
// height both set in pixels. Its subtitle says why not.
inline constexpr std::string_view kModeSubtitle = "How dimensions are applied to images";
inline constexpr std::string_view kModeOneSideSubtitle =
    "A width or height alone keeps each image's shape";
inline constexpr std::string_view kModePercentSubtitle = "A percentage keeps each image's shape";
inline constexpr std::string_view kModeTooltip =
    "Exact stretches to dimensions; Fit keeps aspect ratio";
RowLook mode_look(const JobConfig& config);

// The DPI row's range; the value as stored: cut toward zero, never negative.
inline constexpr FieldRange kDpiRange{72, 600, 1, 10};
uint32_t dpi_from_field(double value);

// Longest side of a preview image.
inline constexpr uint32_t kPreviewBox = 1024;
// `size` scaled down, keeping its aspect ratio, to fit `box` x `box`
// (unchanged when it fits); each side at least 1.
Dimensions fit_within(Dimensions size, uint32_t box);

// What the preview of one image shows.
struct ResizePreviewPlan {
    Dimensions source;
    Dimensions target;   // the job's output size
    Dimensions preview;  // the target reduced to the preview box
    bool clamped = false;
};
// The job's resize (the enable switch aside) for an image whose stored size
// is `source` (4000 x 3000 when unreadable). None when there is nothing to
// resize to.
std::optional<ResizePreviewPlan> resize_preview_plan(const JobConfig& config,
                                                     std::optional<Dimensions> source);
// "{} x {} -> {} x {} ({}%){}{}": sizes, percentage, " (clamped)", " [i/n]".
std::string resize_caption(const ResizePreviewPlan& plan, size_t index, size_t count);

}  // namespace zintavel::gtk::resize_form
