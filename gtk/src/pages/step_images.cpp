#include <adwaita.h>

#include "compat/navigation_view.hpp"
#include "pages/steps.hpp"

namespace zintavel::gtk::steps {

// The page body is a stack: "empty" until images are added, then "loaded".
GtkWidget* build_images_page(const AppState&) {
    GtkWidget* stack = gtk_stack_new();
    gtk_widget_set_vexpand(stack, TRUE);
    GtkWidget* empty = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "image-x-generic-symbolic");
    gtk_stack_add_named(GTK_STACK(stack), empty, "empty");
    GtkWidget* loaded = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_stack_add_named(GTK_STACK(stack), loaded, "loaded");
    gtk_stack_set_visible_child_name(GTK_STACK(stack), "empty");
    return compat::navigation_page_new(stack, "Add Images", "step-images");
}

}  // namespace zintavel::gtk::steps
