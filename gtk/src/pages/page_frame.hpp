// What every wizard page shares: the page shell, the single-column and
// two-column preview frames and the enable-switch row of the operation pages.
#pragma once

#include <adwaita.h>

#include <functional>
#include <string>
#include <vector>

#include "state/model/app_state.hpp"
#include "support/column_frame.hpp"

namespace zintavel::gtk::steps {

enum class PreviewLayout { Resize, Framed };

// Pages with a preview may use more of a wide window than a single column.
inline constexpr int kPreviewPageWidth = 1400;
// The narrowest a controls column beside a preview gets; in a window of
// 600 px (half of a small screen) the preview takes the rest.
inline constexpr int kControlsMinWidth = 300;

// The enable group on top, then the preview column and the controls column.
struct PreviewFrame {
    GtkWidget* root;
    GtkWidget* enable_group;
    GtkWidget* preview_column;
    GtkWidget* picture;
    GtkWidget* caption;
    GtkWidget* placeholder;  // Resize layout only, else null
    GtkWidget* controls;     // receives the page's groups
};
PreviewFrame two_column_preview_frame(PreviewLayout layout);

// The page's enable switch row, set from and writing `flag` of JobConfig.
// The row is re-read from the flag each time `page` is shown.
GtkWidget* enable_switch_row(const AppState& state, bool JobConfig::*flag, const char* title,
                             const char* subtitle, const char* tooltip);
// Re-reads the enable row from its flag when `page` maps, then runs `after`.
void refresh_enable_row_on_map(GtkWidget* page, GtkWidget* row, const AppState& state,
                               bool JobConfig::*flag, std::function<void()> after = {});

// Opens `expander_row` as remembered under `key` (else by skill level) and
// records each later change under that key.
void remember_section_expanded(GtkWidget* expander_row, const AppState& state,
                               std::string_view key);

}  // namespace zintavel::gtk::steps
