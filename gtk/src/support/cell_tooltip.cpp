/*
 * Keeps a tooltip text on a widget as object data and hands it over from a "query-tooltip"
 * handler, so the text is read only when GTK asks for a tooltip; cell_tooltip reads the same data
 * back.
 */
#include "support/cell_tooltip.hpp"

namespace zintavel::gtk {

namespace {
constexpr const char* kCellTooltipKey = "zintavel-cell-tooltip";
}

void set_cell_tooltip(GtkWidget* widget, const char* text) {
    // The stored text doubles as the mark that the handler is connected: a cell bound again only
    // replaces its text, so handlers never pile up.
    const bool connected = g_object_get_data(G_OBJECT(widget), kCellTooltipKey) != nullptr;
    g_object_set_data_full(G_OBJECT(widget), kCellTooltipKey, g_strdup(text ? text : ""), g_free);
    if (connected) return;
    g_signal_connect(widget, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget* w, int, int, gboolean, GtkTooltip* tooltip,
                                    gpointer) -> gboolean {
                         const std::string text = cell_tooltip(w);
                         // A null or empty text returns FALSE, so no tooltip shows.
                         if (text.empty()) return FALSE;
                         gtk_tooltip_set_text(tooltip, text.c_str());
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_set_has_tooltip(widget, TRUE);
}

std::string cell_tooltip(GtkWidget* widget) {
    const auto* text =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kCellTooltipKey));
    return text ? text : "";
}

}  // namespace zintavel::gtk
