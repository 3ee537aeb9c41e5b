// What the help windows show: the keyboard shortcut table, one help text per
// wizard step and the notes of the current version. Display text only; the
// accelerators themselves are registered by the application.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zintavel::gtk {

struct ShortcutRow {
    std::string_view accelerator;  // GTK accelerator syntax
    std::string_view description;
};
struct ShortcutGroup {
    std::string_view title;
    std::span<const ShortcutRow> rows;
};
std::span<const ShortcutGroup> shortcut_groups();

struct StepHelp {
    std::string_view title;
    std::string_view icon;
    // Paragraphs split by blank lines; list items begin with "- ".
    std::string_view text;
};
// The help of the step at `index`; a fallback past the last step.
StepHelp step_help(size_t index);

struct WhatsNewRow {
    std::string_view title;
    std::string_view subtitle;
};
inline constexpr std::string_view kWhatsNewVersion = "0.1.0";
std::span<const WhatsNewRow> whats_new_rows();

}  // namespace zintavel::gtk
