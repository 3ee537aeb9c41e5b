#include "support/utils.hpp"

namespace zintavel::gtk {

void walk_widgets(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
    if (!root) return;
    visit(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        walk_widgets(c, visit);
}

GtkWidget* find_widget_by_type(GtkWidget* root, GType type) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (!found && G_TYPE_CHECK_INSTANCE_TYPE(w, type)) found = w;
    });
    return found;
}

GtkWidget* find_widget_by_name(GtkWidget* root, std::string_view name) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (!found && name == gtk_widget_get_name(w)) found = w;
    });
    return found;
}

namespace {
constexpr const char* kAccessibleLabelKey = "zintavel-accessible-label";
}

void set_accessible_label(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label,
                                   -1);
    // GTK 4.8 has no getter for accessible properties; keep a copy to find it by.
    g_object_set_data_full(G_OBJECT(widget), kAccessibleLabelKey, g_strdup(label ? label : ""),
                           g_free);
}

std::string accessible_label(GtkWidget* widget) {
    const auto* label =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kAccessibleLabelKey));
    return label ? label : "";
}

GtkWidget* find_widget_by_accessible_label(GtkWidget* root, std::string_view label) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (!found && accessible_label(w) == label) found = w;
    });
    return found;
}

GtkWidget* decorative_icon(const char* icon_name, int pixel_size) {
    GtkWidget* image =
        GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                "icon-name", icon_name, nullptr));
    if (pixel_size > 0) gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
    return image;
}

GtkWidget* flat_icon_button(GtkWidget* button, const char* icon, const char* tooltip,
                            const char* accessible) {
    if (GTK_IS_BUTTON(button)) gtk_button_set_icon_name(GTK_BUTTON(button), icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_add_css_class(button, "flat");
    if (accessible) set_accessible_label(button, accessible);
    return button;
}

}  // namespace zintavel::gtk
