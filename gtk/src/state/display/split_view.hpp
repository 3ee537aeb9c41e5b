// The geometry and texts of the compression preview's before/after split
// view: divider limits and keys, where a drag starts, the cover fit with its
// pan limits, which corner tags fit, and the size captions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace zintavel::gtk {

inline constexpr double kDividerMin = 0.05;
inline constexpr double kDividerMax = 0.95;
inline constexpr double kDividerGrab = 30.0;  // px either side of the divider

double clamp_divider(double position);

enum class DividerKey { Centre, Left, Right };
double divider_after_key(double position, DividerKey key);

// What the divider shows, for a screen reader: "48% original, 52% compressed".
std::string divider_value_text(double position);

// A drag starting at x moves the divider when it starts within the grab
// distance of it; elsewhere it pans.
bool grabs_divider(double x, double width, double position);

struct Vec2 {
    double x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// An image of iw x ih scaled to cover a W x H view, centred, moved by the
// pan (clamped so the image always covers the view).
struct CoverFit {
    double scale = 1;
    Vec2 limit;   // largest pan per axis
    Vec2 origin;  // where the image's top-left corner lands
};
CoverFit cover_fit(double width, double height, double iw, double ih, Vec2 pan);
Vec2 clamp_pan(Vec2 pan, Vec2 limit);

// The corner tags need room: "Original" left of the divider at d > 60,
// "Compressed" right of it when W - d > 80.
bool original_tag_fits(double divider_x);
bool compressed_tag_fits(double width, double divider_x);

// "-45%" when the compressed rendering is 45 % smaller, "+12%" when larger.
std::string saving_text(uint64_t before_size, uint64_t after_size);

// "JPEG Q85", "PNG L3", "WebP Q80", "AVIF Q50": the format's label, then its
// quality, or its compression level for PNG.
std::string preview_label(ImageFormat format, uint8_t quality);

// The compressed side's caption: the rendering's label, the estimated size
// of the file a batch writes and its change against the source file, as in
// "JPEG Q85: about 1.2 MB (-38%)".
std::string written_size_caption(std::string_view label, uint64_t estimated_bytes,
                                 uint64_t source_bytes);

}  // namespace zintavel::gtk
