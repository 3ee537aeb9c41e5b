/*
 * Builds the Images page's empty-state widget. An expanding outer box holds a centred card, and
 * inside it a column of intro text, folder icon, title, hint, readable formats and a Browse Files
 * button. The button only names the window action win.add-files, so the window that installs that
 * action decides what browsing does. Every label is centred and wraps, so the card stays narrow in
 * small windows.
 */
#include "pages/images_drop_zone.hpp"

#include "state/texts/wording.hpp"

#include "support/accessible.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::steps {

GtkWidget* build_drop_zone() {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(outer, TRUE);
    gtk_widget_set_vexpand(outer, TRUE);
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(card, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(card, TRUE);
    // One loop sets the same 48-pixel margin on all four sides of the card.
    for (auto setter : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                        gtk_widget_set_margin_start, gtk_widget_set_margin_end})
        setter(card, 48);
    gtk_widget_add_css_class(card, "card");
    // The label names the whole card for assistive technology and points to the Browse Files
    // button as the other way in.
    set_accessible_label(card, "Image drop zone. Drop images here or use the Browse Files button.");
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(inner, 48);
    gtk_widget_set_margin_bottom(inner, 48);
    gtk_widget_set_margin_start(inner, 64);
    gtk_widget_set_margin_end(inner, 64);
    gtk_widget_set_halign(inner, GTK_ALIGN_CENTER);

    GtkWidget* intro = gtk_label_new(
        "Start by adding your images below, then use the Next button to configure each "
        "processing step.");
    gtk_widget_add_css_class(intro, "dim-label");
    gtk_widget_add_css_class(intro, "caption");
    gtk_widget_set_halign(intro, GTK_ALIGN_CENTER);
    gtk_label_set_justify(GTK_LABEL(intro), GTK_JUSTIFY_CENTER);
    gtk_label_set_wrap(GTK_LABEL(intro), TRUE);
    // Caps the wrapped width at about 48 characters, so the intro stays a narrow centred block
    // instead of spanning the card.
    gtk_label_set_max_width_chars(GTK_LABEL(intro), 48);
    gtk_widget_set_margin_bottom(intro, 8);
    gtk_box_append(GTK_BOX(inner), intro);

    GtkWidget* icon = decorative_icon("folder-pictures-symbolic", 64);
    gtk_widget_add_css_class(icon, "dim-label");
    gtk_box_append(GTK_BOX(inner), icon);
    GtkWidget* title = gtk_label_new("Drop images here");
    gtk_widget_add_css_class(title, "title-2");
    gtk_box_append(GTK_BOX(inner), title);
    // The newline splits the hint into two lines, which the justify below centres.
    GtkWidget* hint = gtk_label_new("or click Browse to select files.\nYou can also drop folders.");
    gtk_widget_add_css_class(hint, "dim-label");
    gtk_widget_set_halign(hint, GTK_ALIGN_CENTER);
    gtk_label_set_justify(GTK_LABEL(hint), GTK_JUSTIFY_CENTER);
    gtk_label_set_wrap(GTK_LABEL(hint), TRUE);
    gtk_box_append(GTK_BOX(inner), hint);
    // Only what the engine reads: other files are taken in but cannot be processed.
    GtkWidget* formats = gtk_label_new(readable_formats_text().c_str());
    gtk_widget_add_css_class(formats, "dim-label");
    gtk_widget_add_css_class(formats, "caption");
    gtk_widget_set_halign(formats, GTK_ALIGN_CENTER);
    gtk_label_set_justify(GTK_LABEL(formats), GTK_JUSTIFY_CENTER);
    // Wraps in a narrow window with large text rather than widening the page.
    gtk_label_set_wrap(GTK_LABEL(formats), TRUE);
    gtk_widget_set_margin_top(formats, 8);
    gtk_box_append(GTK_BOX(inner), formats);
    GtkWidget* browse = gtk_button_new_with_label("Browse Files");
    // The tooltip only mentions the shortcut; nothing here binds Ctrl+O.
    gtk_widget_set_tooltip_text(browse, "Add image files (Ctrl+O)");
    gtk_widget_set_halign(browse, GTK_ALIGN_CENTER);
    // Nothing is connected here: activating the button runs the window action of that name.
    gtk_actionable_set_action_name(GTK_ACTIONABLE(browse), "win.add-files");
    gtk_widget_add_css_class(browse, "suggested-action");
    gtk_widget_add_css_class(browse, "pill");
    gtk_box_append(GTK_BOX(inner), browse);

    gtk_box_append(GTK_BOX(card), inner);
    gtk_box_append(GTK_BOX(outer), card);
    return outer;
}

}  // namespace zintavel::gtk::steps
