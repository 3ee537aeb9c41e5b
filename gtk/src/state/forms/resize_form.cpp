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

constexpr SizePreset kCommon[] = {
    {"4K UHD (3840 x 2160)", 3840, 2160},      {"Full HD (1920 x 1080)", 1920, 1080},
    {"HD Ready (1280 x 720)", 1280, 720},      {"Blog Standard (800 wide)", 800, 0},
    {"Email Header (600 x 200)", 600, 200},    {"Large Thumbnail (300 x 300)", 300, 300},
    {"Small Thumbnail (150 x 150)", 150, 150}, {"Favicon (32 x 32)", 32, 32},
};

// Half away from zero, saturated into [lower, upper].
uint32_t round_into(double value, double lower, double upper) {
    if (std::isnan(value)) return static_cast<uint32_t>(lower);
    return static_cast<uint32_t>(std::clamp(std::round(value), lower, upper));
}

}  // namespace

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
    std::vector<std::string> items{std::string(kNoPreset)};
    for (const auto& preset : size_presets(category))
        items.emplace_back(preset.label);
    return items;
}

std::optional<SizePreset> preset_at(size_t category, size_t item) {
    const auto presets = size_presets(category);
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
    return to_field(percent / 100.0 * reference_side, Unit::Pixels);
}

uint32_t pixels_to_percent(double pixels, uint32_t reference_side) {
    if (reference_side == 0) return 100;
    return to_field(pixels / reference_side * 100.0, Unit::Percent);
}

namespace {

// The largest percentage of `reference_side` the pixel field can hold.
uint32_t percent_limit(uint32_t reference_side) {
    if (reference_side == 0) return static_cast<uint32_t>(kPercentRange.upper);
    const double limit = std::floor(kPixelRange.upper * 100.0 / reference_side);
    return static_cast<uint32_t>(std::min(limit, kPercentRange.upper));
}

}  // namespace

DimensionEdit edit_dimension(Side side, double value, Unit unit, bool locked,
                             std::optional<Dimensions> first_image) {
    const Dimensions ref = reference_size(first_image);
    const uint32_t own_ref = side == Side::Width ? ref.width : ref.height;
    const uint32_t other_ref = side == Side::Width ? ref.height : ref.width;
    DimensionEdit edit;
    uint32_t shown = to_field(value, unit);
    if (unit == Unit::Percent) {
        // Past the pixel limit the percentage stops where both sides still fit.
        const uint32_t limit = locked ? std::min(percent_limit(own_ref), percent_limit(other_ref))
                                      : percent_limit(own_ref);
        if (shown > limit) edit.edited_field = shown = limit;
        edit.edited_pixels = percent_to_pixels(shown, own_ref);
        if (shown == 0 || !locked) return edit;
        edit.other_field = shown;
        edit.other_pixels = percent_to_pixels(shown, other_ref);
        return edit;
    }
    edit.edited_pixels = shown;
    if (shown == 0 || !locked) return edit;
    if (!first_image || first_image->width == 0 || first_image->height == 0) return edit;
    // Other side per edited side.
    const double ratio = side == Side::Width
                             ? static_cast<double>(first_image->height) / first_image->width
                             : static_cast<double>(first_image->width) / first_image->height;
    const uint32_t other = to_field(shown * ratio, unit);  // at most the limit
    if (shown * ratio > kPixelRange.upper) {
        shown = std::max<uint32_t>(1, to_field(kPixelRange.upper / ratio, unit));
        edit.edited_field = edit.edited_pixels = shown;
    }
    edit.other_field = other;
    edit.other_pixels = other;
    return edit;
}

UnitSwitch switch_unit(Unit to, double width_field, double height_field,
                       std::optional<Dimensions> first_image) {
    const Dimensions ref = reference_size(first_image);
    UnitSwitch out;
    if (to == Unit::Pixels) {
        out.width_field = out.width_pixels = percent_to_pixels(width_field, ref.width);
        out.height_field = out.height_pixels = percent_to_pixels(height_field, ref.height);
    } else {
        out.width_field = pixels_to_percent(width_field, ref.width);
        out.height_field = pixels_to_percent(height_field, ref.height);
        // The pixels the shown percentages stand for, so switching back
        // returns to what the job was going to use.
        out.width_pixels = percent_to_pixels(out.width_field, ref.width);
        out.height_pixels = percent_to_pixels(out.height_field, ref.height);
    }
    return out;
}

bool upscale_applies(const JobConfig& c) {
    return c.resize_width == 0 || c.resize_height == 0 || c.resize_mode == ResizeMode::FitInBox;
}

uint32_t dpi_from_field(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    return static_cast<uint32_t>(
        std::min(std::trunc(value), double(std::numeric_limits<uint32_t>::max())));
}

Dimensions fit_within(Dimensions size, uint32_t box) {
    if (size.width <= box && size.height <= box) return size;
    const double scale =
        std::min(static_cast<double>(box) / size.width, static_cast<double>(box) / size.height);
    const auto side = [&](uint32_t v) {
        return std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(v * scale)), 1, box);
    };
    return {side(size.width), side(size.height)};
}

std::optional<ResizePreviewPlan> resize_preview_plan(const JobConfig& config,
                                                     std::optional<Dimensions> source) {
    const std::optional<ResizeConfig> resize = preview_settings::resize(config).resize;
    if (!resize) return std::nullopt;
    ResizePreviewPlan plan;
    plan.source = source.value_or(kFallbackReference);
    plan.target = resize->target_for(plan.source.width, plan.source.height);
    // Only a fit without upscaling holds a small image back (a width or
    // height alone without upscaling is such a fit); an exact size is reached.
    if (const auto* fit = resize->get_if<ResizeConfig::FitInBox>(); fit && !fit->allow_upscale) {
        const ResizeConfig free = ResizeConfig::FitInBox{fit->max, true};
        plan.clamped = free.target_for(plan.source.width, plan.source.height) != plan.target;
    }
    plan.preview = fit_within(plan.target, kPreviewBox);
    return plan;
}

std::string resize_caption(const ResizePreviewPlan& plan, size_t index, size_t count) {
    const uint32_t percent =
        plan.source.width == 0
            ? 100
            : static_cast<uint32_t>(std::lround(100.0 * plan.target.width / plan.source.width));
    const std::string position = count > 1 ? fmt::format(" [{}/{}]", index + 1, count) : "";
    return fmt::format("{} x {} -> {} x {} ({}%){}{}", plan.source.width, plan.source.height,
                       plan.target.width, plan.target.height, percent,
                       plan.clamped ? " (clamped)" : "", position);
}

}  // namespace zintavel::gtk::resize_form
