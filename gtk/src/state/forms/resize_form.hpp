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

enum class Unit { Pixels, Percent };

inline constexpr FieldRange kPixelRange{0, 10000, 1, 100};
inline constexpr FieldRange kPercentRange{0, 1000, 1, 10};
const FieldRange& field_range(Unit unit);

// Rounds half away from zero into the field's range: the value the field
// shows, and so the value stored. Not-a-number counts as 0.
uint32_t to_field(double value, Unit unit);

// The size percentages refer to: the first image's, else 4000 x 3000.
inline constexpr Dimensions kFallbackReference{4000, 3000};
Dimensions reference_size(std::optional<Dimensions> first_image);

// Pixels for a percentage of one reference side, as the pixel field holds them.
uint32_t percent_to_pixels(double percent, uint32_t reference_side);
// The percentage of one reference side, as the percent field holds it; 100
// when the side is 0.
uint32_t pixels_to_percent(double pixels, uint32_t reference_side);

enum class Side { Width, Height };

// What one edit of a dimension field stores and shows.
struct DimensionEdit {
    uint32_t edited_pixels = 0;
    // Set when the edited field must show another value than the one typed:
    // a size past the pixel limit is brought back to it, the shape kept.
    std::optional<uint32_t> edited_field;
    // Set when the lock moves the other field (its new value, in the field's unit).
    std::optional<uint32_t> other_field;
    std::optional<uint32_t> other_pixels;
};
// `value` is the edited field's value in `unit`; the lock keeps the first
// image's aspect ratio in pixels (nothing without a usable image size) and
// the same percentage in percent. When a side would pass the pixel limit,
// it stops there and the locked side follows, so the shape is kept.
DimensionEdit edit_dimension(Side side, double value, Unit unit, bool locked,
                             std::optional<Dimensions> first_image);

// What the fields show and the job stores after switching units.
struct UnitSwitch {
    uint32_t width_field = 0;
    uint32_t height_field = 0;
    uint32_t width_pixels = 0;
    uint32_t height_pixels = 0;
};
// `width_field` and `height_field` are the fields' values in the other unit.
UnitSwitch switch_unit(Unit to, double width_field, double height_field,
                       std::optional<Dimensions> first_image);

// Whether the Allow Upscaling switch changes what the job does: not for an
// exact size with both sides set, which every image reaches.
bool upscale_applies(const JobConfig& config);
inline constexpr std::string_view kUpscaleSubtitle = "Enlarge images smaller than target size";
inline constexpr std::string_view kUpscaleExactSubtitle = "Exact Size always reaches the size set";
inline constexpr std::string_view kUpscaleTooltip =
    "When off, images smaller than target are left as-is";
inline constexpr std::string_view kUpscaleExactTooltip =
    "Exact Size makes every image the size set; upscaling applies to Fit Within Box or a width "
    "or height alone";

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
