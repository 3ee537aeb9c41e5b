// The Watermark page's values without widgets: position names, the four
// slider rows as data, colour and slider values as stored, and the logo
// formats the engine can read.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "state/forms/field_range.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::watermark_form {

inline constexpr std::array<std::string_view, 9> kPositionNames = {
    "Top Left",     "Top Center",  "Top Right",     "Middle Left", "Center",
    "Middle Right", "Bottom Left", "Bottom Center", "Bottom Right"};

// The grid cell of a stored position; larger values are Bottom Right.
uint32_t position_index(uint32_t stored);

// The text size field, in pixels.
inline constexpr FieldRange kFontSizeRange{8, 200, 1, 10};

// The four slider rows of the advanced section.
enum class Slider { Opacity, Rotation, Margin, Scale };
struct SliderSpec {
    Slider slider;
    std::string_view title;
    int lower;
    int upper;
    int reset;
    std::string_view subtitle_format;  // one {} for the value
    std::string_view slider_label;
    std::string_view reset_tooltip;
    std::string_view reset_label;
};
extern const std::array<SliderSpec, 4> kSliders;
const SliderSpec& slider_spec(Slider slider);

// A slider's value as stored: rounded half away from zero into its range.
int32_t slider_value(const SliderSpec& spec, double value);
// The slider position that shows the stored JobConfig value.
double slider_position(const SliderSpec& spec, const JobConfig& config);
// Writes a slider value into its JobConfig field.
void store_slider(const SliderSpec& spec, int32_t value, JobConfig& config);
// The row's subtitle for a value.
std::string slider_subtitle(const SliderSpec& spec, int32_t value);
// Whether the stored value differs from the reset value (with the
// tolerances the stored floats need).
bool reset_available(const SliderSpec& spec, const JobConfig& config);

// A colour channel in 0..1 as the stored byte: times 255, clamped, cut.
uint8_t colour_byte(double channel);

// The logo chooser's filter: formats the engine decodes.
std::vector<std::string> logo_mime_types();
// Extensions without the dot.
std::vector<std::string> logo_suffixes();
// File-name patterns of those extensions in any letter case ("*.[pP][nN][gG]").
std::vector<std::string> logo_patterns();
// Whether the engine can read a logo at `path` (judged by its extension, as
// the engine does).
bool is_readable_logo(const std::filesystem::path& path);

}  // namespace zintavel::gtk::watermark_form
