#include "pages/images_page.hpp"

#include <adwaita.h>

namespace zintavel::gtk::steps {

// The page body is a stack: "empty" until images are added, then "loaded".
ImagesPage build_images_page(const PageContext& context) {
    GtkWidget* stack = gtk_stack_new();
    gtk_widget_set_vexpand(stack, TRUE);
    GtkWidget* empty = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "image-x-generic-symbolic");
    gtk_stack_add_named(GTK_STACK(stack), empty, "empty");
    GtkWidget* loaded = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_stack_add_named(GTK_STACK(stack), loaded, "loaded");
    gtk_stack_set_visible_child_name(GTK_STACK(stack), "empty");
    ImagesPage page;
    page.root = context.navigation_page(stack);
    page.stack = stack;
    page.loaded = loaded;
    return page;
}

}  // namespace zintavel::gtk::steps
