// Stands in for the use-markup switches libadwaita gained after 1.2 (toasts,
// group and status-page descriptions, row subtitles): libadwaita 1.2 parses
// these texts as Pango markup, so a name holding "&" or "<" would show empty.
// Every outside text goes through these helpers, which show it verbatim.
#pragma once

#include <adwaita.h>

#include <string>
#include <string_view>

namespace zintavel::gtk::compat {

// The text escaped so that markup parsing shows it unchanged.
std::string escape_markup(std::string_view text);

// An AdwActionRow with plain title and subtitle (either may be null).
GtkWidget* action_row_new(const char* title, const char* subtitle);
void row_set_title(GtkWidget* row, std::string_view title);
void row_set_subtitle(GtkWidget* row, std::string_view subtitle);
// The row's title as the user sees it (markup removed).
std::string row_get_title(GtkWidget* row);

GtkWidget* preferences_group_new(const char* title, const char* description);
void preferences_group_set_description(GtkWidget* group, std::string_view description);
void status_page_set_description(GtkWidget* page, std::string_view description);
// Also names the scroller the status page holds, a Tab stop when nothing
// inside takes the focus.
void status_page_set_title(GtkWidget* page, std::string_view title);
// A toast whose title shows `title` verbatim.
AdwToast* toast_new(std::string_view title);
// Shows `toast` after the overlay's other toasts (`toast_line_add`); its
// buttons get plain names for assistive technologies when it comes on screen.
void toast_overlay_add(GtkWidget* overlay, AdwToast* toast);

}  // namespace zintavel::gtk::compat
