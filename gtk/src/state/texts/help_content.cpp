/*
 * Holds what the help windows display as constant tables and hands them out. These are the
 * shortcut rows under three group titles, one help text per wizard step, and the feature rows of
 * the what's-new list. A step's help takes its name and icon from the shared step table and its
 * body from kHelpTexts at the same index, so both tables must keep step order together. The
 * returned spans view arrays with static storage, so they remain valid for the whole run.
 */
#include "state/texts/help_content.hpp"

#include "state/model/wizard_steps.hpp"

namespace zintavel::gtk {
namespace {

// One row stands for the whole Alt plus digit range instead of nine separate rows. The text only
// describes the accelerators; it does not bind them.
constexpr std::array<ShortcutRow, 5> kNavigation = {{
    {"<Alt>Right", "Next step"},
    {"<Alt>Left", "Previous step"},
    {"<Alt>1", "Jump to step (1-9)"},
    {"<Control>Return", "Process images"},
    {"Escape", "Cancel or go back"},
}};
// These are the file-handling rows of the second group. If a row is added or removed, the array's
// size argument must change with it.
constexpr std::array<ShortcutRow, 4> kFiles = {{
    {"<Control>o", "Add files"},
    {"<Control>v", "Paste image from clipboard"},
    {"<Control>a", "Select all images"},
    {"<Control><Shift>a", "Deselect all images"},
}};
// These are the application-wide rows of the last group.
constexpr std::array<ShortcutRow, 4> kApplication = {{
    {"<Control>comma", "Settings"},
    {"F1", "Keyboard shortcuts"},
    {"<Control>z", "Undo last batch"},
    {"<Control>q", "Quit"},
}};
// Group order here is the order shortcut_groups returns. Each group's rows are a span over one of
// the arrays above, so those arrays must stay at namespace scope.
constexpr std::array<ShortcutGroup, 3> kShortcutGroups = {{
    {"Wizard Navigation", kNavigation},
    {"File Management", kFiles},
    {"Application", kApplication},
}};

// Indexed by step.
constexpr std::array<std::string_view, kStepCount> kHelpTexts = {
    // Workflow
    "Pick a built-in preset to start quickly, or select the Custom card to choose which "
    "operations to include.\n\n"
    "A built-in preset fills in recommended settings and takes you straight to the Images "
    "step.\n\n"
    "Custom mode shows a switch for each operation: Resize, Adjustments, Convert, Compress, "
    "Metadata, Watermark and Rename. Steps you leave off are skipped.\n\n"
    "Presets you have saved appear below the built-in ones. Import loads a .zintavel-preset "
    "file; dragging one onto this page works too.",
    // Images
    "Add the images you want to process.\n\n"
    "- Drag and drop files or folders onto the window\n"
    "- Drag image addresses from a web browser\n"
    "- Browse Files, or press Ctrl+O\n"
    "- Press Ctrl+V to paste an image from the clipboard\n\n"
    "When a dropped folder has subfolders, you are asked whether to include them.\n\n"
    "Each thumbnail's check box includes or excludes that image. Ctrl+A selects all images and "
    "Ctrl+Shift+A deselects them all.",
    // Resize
    "Scale images to specific dimensions with a live preview.\n\n"
    "Choose a category and one of its preset sizes, or enter a custom width and height in "
    "pixels or as a percentage. The lock keeps the aspect ratio.\n\n"
    "Exact Size makes every image the given size; Fit Within Box scales each image so it fits "
    "inside it. Allow Upscaling lets smaller images grow.\n\n"
    "The advanced settings choose the resize algorithm (Lanczos3, CatmullRom and others) and "
    "the DPI written to the output.",
    // Adjustments
    "Fine-tune image appearance with a live preview.\n\n"
    "- Orientation: rotate, including auto-orient from EXIF, and flip\n"
    "- Color: brightness, contrast and saturation sliders\n"
    "- Effects: grayscale, sepia and sharpen\n"
    "- Crop and Canvas: crop to an aspect ratio, trim whitespace borders, add padding",
    // Convert
    "Change image file format.\n\n"
    "Pick JPEG, PNG, WebP or AVIF from the cards, or GIF, TIFF and BMP from Other Formats. "
    "Keep Original leaves each image in its own format.\n\n"
    "Progressive JPEG lets browsers show a picture gradually while it loads.\n\n"
    "Format Mapping chooses the output format per input type, for example PNG to WebP while "
    "JPEG stays JPEG.",
    // Compress
    "Reduce file size while preserving quality.\n\n"
    "The quality slider runs from Low to Maximum. The split preview shows the original and the "
    "compressed image side by side; drag the divider, or move it with the Left and Right arrow "
    "keys.\n\n"
    "Per-Format Quality sets each format apart: JPEG quality, PNG compression level, WebP "
    "quality and effort, AVIF quality and speed.",
    // Metadata
    "Control what image metadata is kept or removed.\n\n"
    "- Strip All: removes everything, for the smallest files and the most privacy\n"
    "- Privacy: strips GPS and the camera serial, keeps the copyright\n"
    "- Photographer: keeps copyright and camera model, strips GPS and software\n"
    "- Keep All: keeps all original metadata\n"
    "- Custom: choose which categories to strip: GPS, camera, software, timestamps, copyright",
    // Watermark
    "Add a text or image watermark with a live preview.\n\n"
    "Text mode draws your text in the chosen font and size. Image mode places a logo file; a "
    "PNG with transparency works best.\n\n"
    "Click a square of the 3x3 grid to place the watermark.\n\n"
    "The advanced options set the text colour, opacity, rotation, tiling, margin and scale.",
    // Rename
    "Rename output files with a live preview showing before and after names.\n\n"
    "The simple options add a prefix or suffix, replace spaces, filter special characters, "
    "convert case and add a sequential counter.\n\n"
    "The advanced template engine builds names from variables such as {name}, {counter}, "
    "{date}, {exif_date}, {camera}, {width} and {height}. Find and replace accepts regular "
    "expressions.",
    // Output
    "Review and start processing.\n\n"
    "The operation summary lists every enabled step with its settings.\n\n"
    "Choose an output folder, or leave it to use the default 'processed' subfolder next to the "
    "images. Preserve Directory Structure keeps the subfolder hierarchy of the inputs.\n\n"
    "Set here what happens to files that already exist, then press Process or Ctrl+Enter to "
    "start.",
};

// These are the feature rows, in the order whats_new_rows returns them. Listing fewer rows than
// the size argument would leave trailing rows with empty titles, and listing more fails to
// compile.
constexpr std::array<WhatsNewRow, 8> kWhatsNew = {{
    {"Wizard workflow", "Step-by-step batch image processing"},
    {"Resize", "Width/height, social media presets, fit-in-box"},
    {"Convert", "JPEG, PNG, WebP, AVIF, GIF, TIFF conversion"},
    {"Compress", "Quality presets with per-format controls"},
    {"Metadata", "Strip all, privacy mode, photographer mode"},
    {"Watermark", "Text and image watermarks with positioning"},
    {"Rename", "Prefix, suffix, counter, template engine"},
    {"Adjustments", "Brightness, contrast, crop, trim, effects"},
}};

}  // namespace

// The array converts implicitly to a span over its three groups.
std::span<const ShortcutGroup> shortcut_groups() {
    return kShortcutGroups;
}

// An index past the last step gets a generic fallback rather than reading past either table. For
// example, index 10 with ten steps returns the title Help.
StepHelp step_help(size_t index) {
    if (index >= kStepCount)
        return {"Help", "help-about-symbolic", "No help available for this step."};
    // The name and icon come from the step table, so the help window matches the step indicator.
    // Only the body comes from kHelpTexts.
    const WizardStep& step = kWizardSteps[index];
    return {step.name, step.icon, kHelpTexts[index]};
}

// The span covers all eight rows.
std::span<const WhatsNewRow> whats_new_rows() {
    return kWhatsNew;
}

}  // namespace zintavel::gtk
