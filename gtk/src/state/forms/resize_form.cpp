/*
 * Holds the Resize page's logic without widgets. That covers the size preset lists, turning typed
 * values into the job's width and height fields in pixels or percent, converting those fields when
 * the unit changes against a reference image, and how the mode and upscale rows look.
 * resize_preview_plan takes the resize that preview_settings derives from the job. From it, it
 * works out the target for a source image, whether a limit held the target back, and a size fitted
 * into the preview box; resize_caption turns that plan into text. Several functions take care to
 * neither create nor destroy a pixel side of 0.
 */
#include "state/forms/resize_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "state/job/preview_settings.hpp"

namespace zintavel::gtk::resize_form {

namespace {

constexpr SizePreset kFediverse[] = {
    {"Mastodon Post (1920 x 1080)", 1920, 1080},  {"Mastodon Profile (400 x 400)", 400, 400},
    {"Mastodon Header (1500 x 500)", 1500, 500},  {"Pixelfed Post (1080 x 1080)", 1080, 1080},
    {"Pixelfed Story (1080 x 1920)", 1080, 1920}, {"Bluesky Post (1200 x 630)", 1200, 630},
    {"Bluesky Profile (400 x 400)", 400, 400},    {"Bluesky Banner (1500 x 500)", 1500, 500},
    {"Lemmy Post (1200 x 630)", 1200, 630},       {"PeerTube Thumbnail (1280 x 720)", 1280, 720},
    {"Friendica Post (1200 x 630)", 1200, 630},   {"Funkwhale Cover (1400 x 1400)", 1400, 1400},
};

constexpr SizePreset kMainstream[] = {
    {"Instagram Post Square (1080 x 1080)", 1080, 1080},
    {"Instagram Post Portrait (1080 x 1350)", 1080, 1350},
    {"Instagram Story/Reel (1080 x 1920)", 1080, 1920},
    {"Facebook Post (1200 x 630)", 1200, 630},
    {"Facebook Cover (820 x 312)", 820, 312},
    {"Facebook Profile (170 x 170)", 170, 170},
    {"YouTube Thumbnail (1280 x 720)", 1280, 720},
    {"YouTube Channel Art (2560 x 1440)", 2560, 1440},
    {"LinkedIn Post (1200 x 627)", 1200, 627},
    {"LinkedIn Cover (1584 x 396)", 1584, 396},
    {"LinkedIn Profile (400 x 400)", 400, 400},
    {"Pinterest Pin (1000 x 1500)", 1000, 1500},
    {"TikTok Video Cover (1080 x 1920)", 1080, 1920},
    {"Threads Post (1080 x 1080)", 1080, 1080},
};

// Blog Standard's height of 0 sets only the width when chosen.
constexpr SizePreset kCommon[] = {
    {"4K UHD (3840 x 2160)", 3840, 2160},      {"Full HD (1920 x 1080)", 1920, 1080},
    {"HD Ready (1280 x 720)", 1280, 720},      {"Blog Standard (800 wide)", 800, 0},
    {"Email Header (600 x 200)", 600, 200},    {"Large Thumbnail (300 x 300)", 300, 300},
    {"Small Thumbnail (150 x 150)", 150, 150}, {"Favicon (32 x 32)", 32, 32},
};

// Half away from zero, saturated into [lower, upper].
uint32_t round_into(double value, double lower, double upper) {
    // NaN would make clamp's result meaningless, so it is mapped to the lower bound before
    // rounding.
    if (std::isnan(value)) return static_cast<uint32_t>(lower);
    // Clamping before the cast keeps negative or huge values out of the conversion, e.g. -3 gives
    // lower.
    return static_cast<uint32_t>(std::clamp(std::round(value), lower, upper));
}

}  // namespace

// Categories 0 and 1 are the two social lists; any other index, not only 2, gives the common
// sizes.
std::span<const SizePreset> size_presets(size_t category) {
    switch (category) {
        case 0:
            return kFediverse;
        case 1:
            return kMainstream;
        default:
            return kCommon;
    }
}

std::vector<std::string> size_model_items(size_t category) {
    // Item 0 is the no-preset entry, so preset_at maps item i to preset i-1.
    std::vector<std::string> items{std::string(kNoPreset)};
    for (const auto& preset : size_presets(category))
        items.emplace_back(preset.label);
    return items;
}

std::optional<SizePreset> preset_at(size_t category, size_t item) {
    const auto presets = size_presets(category);
    // Item 0, or anything past the list, gives no preset.
    if (item == 0 || item > presets.size()) return std::nullopt;
    return presets[item - 1];
}

const FieldRange& field_range(Unit unit) {
    return unit == Unit::Pixels ? kPixelRange : kPercentRange;
}

uint32_t to_field(double value, Unit unit) {
    const FieldRange& range = field_range(unit);
    return round_into(value, range.lower, range.upper);
}

Dimensions reference_size(std::optional<Dimensions> first_image) {
    return first_image.value_or(kFallbackReference);
}

uint32_t percent_to_pixels(double percent, uint32_t reference_side) {
    // For example, 50% of a 1920-pixel reference gives 960, kept within the pixel field's range.
    return to_field(percent / 100.0 * reference_side, Unit::Pixels);
}

uint32_t pixels_to_percent(double pixels, uint32_t reference_side) {
    // A reference side of 0 would divide by zero, so 100 is returned instead.
    if (reference_side == 0) return 100;
    // For example, 960 pixels against 1920 gives 50.
    return to_field(pixels / reference_side * 100.0, Unit::Percent);
}

namespace {

uint32_t& side_of(JobConfig& c, Side side, bool percent) {
    if (percent) return side == Side::Width ? c.resize_width_percent : c.resize_height_percent;
    return side == Side::Width ? c.resize_width : c.resize_height;
}

Side other_side(Side side) {
    return side == Side::Width ? Side::Height : Side::Width;
}

}  // namespace

void edit_dimension(JobConfig& c, Side side, double value, bool locked) {
    const bool percent = c.resize_unit == Unit::Percent;
    const uint32_t v = to_field(value, c.resize_unit);
    side_of(c, side, percent) = v;
    // An unlocked edit, or clearing a side to 0, changes only that side.
    if (!locked || v == 0) return;
    // When locked in percent, both sides take the same percentage. When locked in pixels, the
    // other side is set to 0 so it follows each image's shape.
    side_of(c, other_side(side), percent) = percent ? v : 0;
}

void switch_unit(JobConfig& c, Unit to, std::optional<Dimensions> reference) {
    if (c.resize_unit == to) return;
    // Without a first image, conversions use kFallbackReference.
    const Dimensions ref = reference_size(reference);
    // A side that is set never turns into 0, which means "follow the other".
    const auto kept = [](uint32_t from, uint32_t converted) {
        // For example, 1 pixel of a 4000-pixel side rounds to 0% and is kept as 1%.
        return from == 0 ? 0 : std::max<uint32_t>(1, converted);
    };
    if (to == Unit::Percent) {
        // For example, against 4000 x 3000, 2000 x 0 pixels becomes 50% x 0%.
        c.resize_width_percent = kept(c.resize_width, pixels_to_percent(c.resize_width, ref.width));
        c.resize_height_percent =
            kept(c.resize_height, pixels_to_percent(c.resize_height, ref.height));
    } else {
        const uint32_t pw = c.resize_width_percent, ph = c.resize_height_percent;
        c.resize_width = kept(pw, percent_to_pixels(pw, ref.width));
        c.resize_height = kept(ph, percent_to_pixels(ph, ref.height));
        // One percentage for both sides keeps every image's shape: one side
        // in pixels, the other following each image.
        if (pw == ph) c.resize_height = 0;
    }
    c.resize_unit = to;
}

void choose_size_preset(JobConfig& c, const SizePreset& preset) {
    // A preset always sets pixels, with no conversion of the old values; a preset height of 0
    // leaves the height following.
    c.resize_unit = Unit::Pixels;
    c.resize_width = preset.width;
    c.resize_height = preset.height;
}

FieldValues shown_fields(const JobConfig& c, bool locked, std::optional<Dimensions> preview_image) {
    if (c.resize_unit == Unit::Percent) {
        const uint32_t w = c.resize_width_percent, h = c.resize_height_percent;
        // A percent side of 0 shows the other side's value, e.g. 50 and 0 show as 50 and 50.
        return {w ? w : h, h ? h : w};
    }
    FieldValues out{c.resize_width, c.resize_height};
    // Stored values are returned unless the ratio is locked, a preview image is given, and exactly
    // one side is 0. When both sides are set or both are 0, there is nothing to derive.
    if (!locked || !preview_image || (out.width == 0) == (out.height == 0)) return out;
    // The empty field shows the side that the preview image would be resized to under the current
    // settings.
    const auto plan = resize_preview_plan(c, preview_image);
    if (!plan) return out;
    if (out.width == 0)
        out.width = to_field(plan->target.width, Unit::Pixels);
    else
        out.height = to_field(plan->target.height, Unit::Pixels);
    return out;
}

RowLook mode_look(const JobConfig& c) {
    // The first value is false for percent or when a pixel side is 0; it is true only with both
    // pixel sides set.
    if (c.resize_unit == Unit::Percent) return {false, kModePercentSubtitle, kModeTooltip};
    if (c.resize_width == 0 || c.resize_height == 0)
        return {false, kModeOneSideSubtitle, kModeTooltip};
    return {true, kModeSubtitle, kModeTooltip};
}

RowLook upscale_look(const JobConfig& c) {
    if (c.resize_unit == Unit::Percent)
        return {false, kUpscalePercentSubtitle, kUpscalePercentTooltip};
    // Both pixel sides set in Exact mode give the upscale row false with its own texts.
    if (c.resize_width != 0 && c.resize_height != 0 && c.resize_mode == ResizeMode::Exact)
        return {false, kUpscaleExactSubtitle, kUpscaleExactTooltip};
    return {true, kUpscaleSubtitle, kUpscaleTooltip};
}

uint32_t dpi_from_field(double value) {
    // NaN, zero and negative values give 0. Fractions are cut, e.g. 299.9 gives 299, and huge
    // values stop at the uint32_t maximum.
    if (std::isnan(value) || value <= 0) return 0;
    return static_cast<uint32_t>(
        std::min(std::trunc(value), double(std::numeric_limits<uint32_t>::max())));
}

Dimensions fit_within(Dimensions size, uint32_t box) {
    // A size already inside the box is returned unchanged and never enlarged.
    if (size.width <= box && size.height <= box) return size;
    // The tighter side sets the scale, e.g. 4000 x 1000 in a box of 400 scales by 0.1 to 400 x
    // 100.
    const double scale =
        std::min(static_cast<double>(box) / size.width, static_cast<double>(box) / size.height);
    const auto side = [&](uint32_t v) {
        // Each side is clamped to at least 1, e.g. 10000 x 10 in a box of 400 gives 400 x 1 rather
        // than 400 x 0.
        return std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(v * scale)), 1, box);
    };
    return {side(size.width), side(size.height)};
}

std::optional<ResizePreviewPlan> resize_preview_plan(const JobConfig& config,
                                                     std::optional<Dimensions> source) {
    const std::optional<ResizeConfig> resize = preview_settings::resize(config).resize;
    // When the preview settings hold no resize, there is no plan.
    if (!resize) return std::nullopt;
    ResizePreviewPlan plan;
    // Without a source image, the fallback reference size is planned.
    plan.source = source.value_or(kFallbackReference);
    plan.target = resize->target_for(plan.source.width, plan.source.height);
    // Only a fit without upscaling holds a small image back (a width or
    // height alone without upscaling is such a fit); an exact size is reached.
    std::optional<ResizeConfig> free;
    if (const auto* fit = resize->get_if<ResizeConfig::FitInBox>(); fit && !fit->allow_upscale)
        free = ResizeConfig::FitInBox{fit->max, true};
    // A percentage past the pixel limit stops there.
    if (const auto* p = resize->get_if<ResizeConfig::Percent>())
        free = ResizeConfig::Percent{p->width, p->height, 0};
    // The clamped flag is set only when the unconstrained target differs from the real one. For
    // example, 1000 x 800 in a 2000 box without upscaling stays 1000 x 800, while the free fit
    // gives 2000 x 1600.
    if (free) plan.clamped = free->target_for(plan.source.width, plan.source.height) != plan.target;
    // Only the drawn size is shrunk to the preview box; target keeps the real numbers for the
    // caption.
    plan.preview = fit_within(plan.target, kPreviewBox);
    return plan;
}

std::string resize_caption(const ResizePreviewPlan& plan, size_t index, size_t count) {
    // The percentage comes from widths only, e.g. 4000 to 2000 shows 50%; a source width of 0
    // shows 100.
    const uint32_t percent =
        plan.source.width == 0
            ? 100
            : static_cast<uint32_t>(std::lround(100.0 * plan.target.width / plan.source.width));
    // The position suffix appears only with several images and counts from 1, e.g. " [2/5]".
    const std::string position = count > 1 ? fmt::format(" [{}/{}]", index + 1, count) : "";
    return fmt::format("{} x {} -> {} x {} ({}%){}{}", plan.source.width, plan.source.height,
                       plan.target.width, plan.target.height, percent,
                       plan.clamped ? " (clamped)" : "", position);
}

}  // namespace zintavel::gtk::resize_form
