/*
 * Wraps libadwaita setters so that outside text shows verbatim. Rows get their markup switch
 * turned off before each title or subtitle is set. Groups, status-page descriptions and toasts,
 * which have no such switch here, receive their text through escape_markup. Some setters also set
 * the names that assistive technologies read, and toasts are queued through toast_line_add.
 */
#include "compat/plain_text.hpp"

#include <memory>
#include <string_view>

#include "compat/toast_line.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::compat {

// The explicit length lets a string_view that is not null-terminated be escaped; "A & B" becomes
// "A &amp; B".
std::string escape_markup(std::string_view text) {
    return take_string(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

GtkWidget* action_row_new(const char* title, const char* subtitle) {
    GtkWidget* row = adw_action_row_new();
    // The row's markup switch covers its title and subtitle labels.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    if (title) row_set_title(row, title);
    if (subtitle) row_set_subtitle(row, subtitle);
    return row;
}

void row_set_title(GtkWidget* row, std::string_view title) {
    const std::string text(title);
    // Turning markup off on every call keeps rows not made by action_row_new plain too.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), text.c_str());
    // libadwaita 1.2 leaves an expander row's own list item unnamed: only
    // its header row inside carries the title.
    if (ADW_IS_EXPANDER_ROW(row))
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       text.c_str(), -1);
}

void row_set_subtitle(GtkWidget* row, std::string_view subtitle) {
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    const std::string text(subtitle);
    // Only expander rows and action rows are handled; any other row is cast to an action row.
    if (ADW_IS_EXPANDER_ROW(row))
        adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(row), text.c_str());
    else
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), text.c_str());
}

std::string row_get_title(GtkWidget* row) {
    const char* t = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
    // A row without a title gives an empty string.
    return t ? t : "";
}

GtkWidget* preferences_group_new(const char* title, const char* description) {
    GtkWidget* group = adw_preferences_group_new();
    if (title)
        adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), escape_markup(title).c_str());
    if (description) preferences_group_set_description(group, description);
    return group;
}

void preferences_group_set_description(GtkWidget* group, std::string_view description) {
    adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(group),
                                          escape_markup(description).c_str());
}

void status_page_set_description(GtkWidget* page, std::string_view description) {
    adw_status_page_set_description(ADW_STATUS_PAGE(page), escape_markup(description).c_str());
}

void status_page_set_title(GtkWidget* page, std::string_view title) {
    const std::string text(title);
    // The title is set as given, unescaped. Only the first scrolled window found inside is named.
    adw_status_page_set_title(ADW_STATUS_PAGE(page), text.c_str());
    // libadwaita 1.2 wraps the page in a scrolled window of its own, which
    // takes the focus when nothing inside does: it is read by the title.
    if (GtkWidget* scroller = find_widget_by_type(page, GTK_TYPE_SCROLLED_WINDOW))
        set_accessible_label(scroller, text.c_str());
}

AdwToast* toast_new(std::string_view title) {
    return adw_toast_new(escape_markup(title).c_str());
}

void toast_overlay_add(GtkWidget* overlay, AdwToast* toast) {
    // The toast's reference passes to the line, which drops it at once when overlay is null.
    toast_line_add(overlay, toast);
}

}  // namespace zintavel::gtk::compat
