/*
 * Builds small icon widgets: an image hidden from assistive tools by its presentation role, and a
 * flat icon button given its icon, tooltip and optional accessible label in one call.
 */
#include "support/icon_widgets.hpp"

#include "support/accessible.hpp"

namespace zintavel::gtk {

GtkWidget* decorative_icon(const char* icon_name, int pixel_size) {
    GtkWidget* image =
        GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                "icon-name", icon_name, nullptr));
    // A size of zero or less keeps the image's default size.
    if (pixel_size > 0) gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
    return image;
}

GtkWidget* flat_icon_button(GtkWidget* button, const char* icon, const char* tooltip,
                            const char* accessible) {
    // Only a GtkButton or subclass takes the icon; other widgets still get the tooltip, flat class
    // and label.
    if (GTK_IS_BUTTON(button)) gtk_button_set_icon_name(GTK_BUTTON(button), icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_add_css_class(button, "flat");
    if (accessible) set_accessible_label(button, accessible);
    return button;
}

}  // namespace zintavel::gtk
