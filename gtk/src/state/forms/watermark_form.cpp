/*
 * Holds the Watermark page's slider table, the conversions between slider values and JobConfig's
 * watermark fields, and the logo file filters. A slider change goes through slider_value, which
 * rounds and clamps it, then store_slider. slider_position reads the stored field back for the
 * widget, and reset_available compares it with the reset value. The logo filters come from the
 * readable entries of FormatInfo::all().
 */
#include "state/forms/watermark_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/formats.hpp"
#include "base/text.hpp"

namespace zintavel::gtk::watermark_form {

// The entries must stay in Slider enum order, since slider_spec indexes this array by the enum's
// value.
const std::array<SliderSpec, 4> kSliders = {{
    {Slider::Opacity, "Opacity", 0, 100, 50, "{}%", "Watermark opacity, 0 to 100 percent",
     "Reset to 50%", "Reset opacity to 50%"},
    {Slider::Rotation, "Rotation", -180, 180, 0, "{} degrees",
     "Watermark rotation, -180 to +180 degrees", "Reset to 0 degrees",
     "Reset rotation to 0 degrees"},
    {Slider::Margin, "Margin from Edges", 0, 200, 10, "{} px",
     "Watermark margin from edges, 0 to 200 pixels", "Reset to 10 px", "Reset margin to 10 pixels"},
    // The batch scales the logo's own pixels, whatever the photo's size.
    {Slider::Scale, "Scale (% of logo size)", 1, 100, 20, "{}%",
     "Watermark scale, 1 to 100 percent of the logo's own size", "Reset to 20%",
     "Reset scale to 20%"},
}};

// For example, a stored 12 clamps to 8, Bottom Right.
uint32_t position_index(uint32_t stored) {
    return std::min<uint32_t>(stored, kPositionNames.size() - 1);
}

const SliderSpec& slider_spec(Slider slider) {
    return kSliders[static_cast<size_t>(slider)];
}

int32_t slider_value(const SliderSpec& spec, double value) {
    // NaN takes the reset value. After that, 2.5 rounds to 3, and a rotation of 190.4 rounds to
    // 190 and clamps to 180.
    if (std::isnan(value)) value = spec.reset;
    return static_cast<int32_t>(
        std::clamp(std::round(value), double(spec.lower), double(spec.upper)));
}

double slider_position(const SliderSpec& spec, const JobConfig& config) {
    switch (spec.slider) {
        case Slider::Opacity:
            // Opacity is stored as a 0..1 fraction, so 0.456 shows as 46.
            return std::round(config.watermark_opacity * 100.0);
        case Slider::Rotation:
            return config.watermark_rotation;
        case Slider::Margin:
            return config.watermark_margin;
        case Slider::Scale:
            return config.watermark_scale;
    }
    return 0;
}

void store_slider(const SliderSpec& spec, int32_t value, JobConfig& config) {
    switch (spec.slider) {
        case Slider::Opacity:
            // A slider value of 46 is stored as 0.46f.
            config.watermark_opacity = static_cast<float>(value) / 100.0f;
            break;
        case Slider::Rotation:
            config.watermark_rotation = value;
            break;
        case Slider::Margin:
            config.watermark_margin = static_cast<uint32_t>(std::max(value, 0));
            break;
        case Slider::Scale:
            config.watermark_scale = static_cast<float>(value);
            break;
    }
}

std::string slider_subtitle(const SliderSpec& spec, int32_t value) {
    // The format string is only known at run time, so it goes through fmt::runtime; Rotation -45
    // reads "-45 degrees".
    return fmt::format(fmt::runtime(spec.subtitle_format), value);
}

bool reset_available(const SliderSpec& spec, const JobConfig& config) {
    switch (spec.slider) {
        case Slider::Opacity:
            // These literals repeat the reset column of kSliders and must change with it. Float
            // fields count as unchanged within 0.01 (opacity) or 0.5 (scale).
            return std::fabs(config.watermark_opacity - 0.5f) > 0.01f;
        case Slider::Rotation:
            return config.watermark_rotation != 0;
        case Slider::Margin:
            return config.watermark_margin != 10;
        case Slider::Scale:
            return std::fabs(config.watermark_scale - 20.0f) > 0.5f;
    }
    return false;
}

uint8_t colour_byte(double channel) {
    if (std::isnan(channel)) return 0;
    // The result is truncated, so 0.5 gives 127.5 and then 127; values above 1 give 255, and
    // negatives give 0.
    return static_cast<uint8_t>(std::clamp(channel * 255.0, 0.0, 255.0));
}

std::vector<std::string> logo_mime_types() {
    std::vector<std::string> out;
    for (const FormatInfo& f : FormatInfo::all())
        if (f.readable) out.emplace_back(f.mime_types.front());
    return out;
}

std::vector<std::string> logo_suffixes() {
    std::vector<std::string> out;
    for (const FormatInfo& f : FormatInfo::all())
        if (f.readable) out.insert(out.end(), f.extensions.begin(), f.extensions.end());
    return out;
}

std::vector<std::string> logo_patterns() {
    std::vector<std::string> out;
    for (const auto& ext : logo_suffixes()) {
        std::string pattern = "*.";
        // Each character becomes a bracket pair of itself and its upper-case form.
        for (char ch : ext)
            pattern += fmt::format("[{}{}]", ch, static_cast<char>(ch - 'a' + 'A'));
        out.push_back(std::move(pattern));
    }
    return out;
}

bool is_readable_logo(const std::filesystem::path& path) {
    const auto ext = file_extension(path);
    // A path with no extension, or one that is not valid UTF-8, is never readable.
    if (!ext || !is_valid_utf8(*ext)) return false;
    const auto format = ImageFormat::from_extension(*ext);
    return format && FormatInfo::of(*format).readable;
}

}  // namespace zintavel::gtk::watermark_form
