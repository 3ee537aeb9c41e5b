/*
 * Runs the adjustment steps in a fixed order over one image, and predicts the resulting size
 * without pixels. A step runs only when its setting is active and the result so far still holds an
 * image, so the first error skips the remaining steps and is returned.
 */
#include "operations/adjustments.hpp"

#include "operations/adjust_steps.hpp"

namespace zintavel {

Result<Image> apply_adjustments(Image image, const AdjustmentsConfig& config) {
    Result<Image> img = std::move(image);
    // Each step replaces the image; the old one is released before the next.
    auto step = [&img](bool active, auto&& op) {
        // Moving the image into op and assigning the result back releases the previous image
        // before the next step runs.
        if (img && active) img = op(std::move(*img));
    };
    step(config.crop_aspect_ratio.has_value(), [&](Image i) {
        return adjust::crop_to_aspect_ratio(std::move(i), config.crop_aspect_ratio->first,
                                            config.crop_aspect_ratio->second);
    });
    step(config.trim_whitespace, adjust::trim_border);
    step(config.brightness != 0,
         [&](Image i) { return adjust::brighten(std::move(i), config.brightness); });
    step(config.contrast != 0,
         [&](Image i) { return adjust::adjust_contrast(std::move(i), config.contrast); });
    step(config.saturation != 0,
         [&](Image i) { return adjust::saturate(std::move(i), config.saturation); });
    step(config.grayscale, adjust::grayscale);
    step(config.sepia, adjust::sepia);
    step(config.sharpen, adjust::sharpen);
    // Padding runs last, so its white margin is left untouched by trimming, the colour steps and
    // sharpening.
    step(config.canvas_padding > 0,
         [&](Image i) { return adjust::pad(std::move(i), config.canvas_padding); });
    return img;
}

std::optional<Dimensions> adjusted_size(const AdjustmentsConfig& config, Dimensions size) {
    if (config.trim_whitespace) return std::nullopt;
    if (config.crop_aspect_ratio)
        size = adjust::aspect_crop_size(size, config.crop_aspect_ratio->first,
                                        config.crop_aspect_ratio->second);
    // Only cropping and padding change the size, applied in pipeline order. 1000x500 at 1:1 with
    // padding 20 gives 500x500, then 540x540.
    if (config.canvas_padding > 0) size = adjust::padded_size(size, config.canvas_padding);
    return size;
}

}  // namespace zintavel
