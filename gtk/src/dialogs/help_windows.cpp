/*
 * Builds the three help dialogs from the help texts. The shortcuts dialog shows grouped shortcut
 * rows. The step help shows an icon, a title, wrapped text and a button that closes it. What's New
 * shows a list of change rows. Each call builds a new widget tree, wraps it in a vertical scroller
 * named for assistive technology, and presents it through the compat dialog over `parent`. The
 * dialog is returned.
 */
#include "dialogs/help_windows.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <string>

#include "compat/dialog.hpp"
#include "compat/plain_text.hpp"
#include "state/texts/help_content.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {
namespace {

// Copies the view into a std::string because GTK needs a null-terminated string. A null
// `css_class` adds no class.
GtkWidget* label(std::string_view text, const char* css_class, GtkAlign align) {
    GtkWidget* l = gtk_label_new(std::string(text).c_str());
    if (css_class) gtk_widget_add_css_class(l, css_class);
    gtk_widget_set_halign(l, align);
    return l;
}

// A scroller of text alone is a Tab stop of its own (the keys scroll it):
// it is read by `name`.
GtkWidget* scrolled(GtkWidget* child, const char* name) {
    GtkWidget* scroller = gtk_scrolled_window_new();
    set_accessible_label(scroller, name);
    // No horizontal scrollbar; the vertical one appears only when the content is taller than the
    // view.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), child);
    return scroller;
}

// Passes the size on to the compat dialog and returns it, so callers can connect handlers that
// close it.
GtkWidget* present(GtkWindow* parent, const std::string& title, GtkWidget* content, int width,
                   int height) {
    GtkWidget* dialog = compat::dialog_new(title.c_str(), content, width, height);
    compat::dialog_present(dialog, GTK_WIDGET(parent));
    return dialog;
}

}  // namespace

GtkWidget* show_shortcuts_window(GtkWindow* parent) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 24);
    // Each group becomes a section, with a heading followed by one line per shortcut.
    for (const ShortcutGroup& group : shortcut_groups()) {
        GtkWidget* section = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        GtkWidget* heading = label(group.title, "title-4", GTK_ALIGN_START);
        gtk_widget_set_margin_bottom(heading, 2);
        gtk_box_append(GTK_BOX(section), heading);
        for (const ShortcutRow& row : group.rows) {
            GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
            GtkWidget* description = label(row.description, nullptr, GTK_ALIGN_START);
            // The expanding description pushes each key label to the right edge of its line.
            gtk_widget_set_hexpand(description, TRUE);
            // GtkShortcutLabel draws the accelerator string as keys instead of showing the raw
            // text.
            GtkWidget* keys = gtk_shortcut_label_new(std::string(row.accelerator).c_str());
            gtk_widget_set_halign(keys, GTK_ALIGN_END);
            gtk_box_append(GTK_BOX(line), description);
            gtk_box_append(GTK_BOX(line), keys);
            gtk_box_append(GTK_BOX(section), line);
        }
        gtk_box_append(GTK_BOX(box), section);
    }
    return present(parent, "Keyboard Shortcuts", scrolled(box, "Keyboard shortcuts"), 460, 520);
}

GtkWidget* show_step_help(GtkWindow* parent, size_t step) {
    const StepHelp help = step_help(step);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 24);
    GtkWidget* icon = decorative_icon(std::string(help.icon).c_str(), 64);
    gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(icon, "accent");
    gtk_box_append(GTK_BOX(box), icon);
    gtk_box_append(GTK_BOX(box), label(help.title, "title-2", GTK_ALIGN_CENTER));
    GtkWidget* text = label(help.text, nullptr, GTK_ALIGN_CENTER);
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(text), 0.5f);
    // Wraps near 52 characters, with each line centred.
    gtk_label_set_max_width_chars(GTK_LABEL(text), 52);
    gtk_widget_set_vexpand(text, TRUE);
    gtk_box_append(GTK_BOX(box), text);
    GtkWidget* got_it = gtk_button_new_with_label("Got it");
    gtk_widget_set_halign(got_it, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(got_it, 12);
    gtk_widget_set_margin_bottom(got_it, 24);
    gtk_widget_add_css_class(got_it, "suggested-action");
    gtk_widget_add_css_class(got_it, "pill");
    // The button stays in view below the text, however long the text is.
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The box now sits inside the scroller and the button sits outside it. So the box's bottom
    // margin is dropped and the button carries the bottom spacing of 24.
    gtk_widget_set_margin_bottom(box, 0);
    // The same "Help: <title>" string titles the dialog and names the scroller.
    const std::string title = fmt::format("Help: {}", help.title);
    gtk_box_append(GTK_BOX(outer), scrolled(box, title.c_str()));
    gtk_box_append(GTK_BOX(outer), got_it);
    GtkWidget* dialog = present(parent, title, outer, 440, 520);
    // Opens on its button; Shift+Tab reaches the text.
    gtk_widget_grab_focus(got_it);
    // Connected after `present`, because the handler captures the dialog that `present` returns.
    connect<void(GtkButton*)>(got_it, "clicked",
                              [dialog](GtkButton*) { compat::dialog_close(dialog); });
    return dialog;
}

GtkWidget* show_whats_new_dialog(GtkWindow* parent) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    gtk_box_append(GTK_BOX(box),
                   label(fmt::format("Zintavel {}", kWhatsNewVersion), "title-1", GTK_ALIGN_START));
    gtk_box_append(GTK_BOX(box), label("First release", "dim-label", GTK_ALIGN_START));
    GtkWidget* group = compat::preferences_group_new("Changes in this version", nullptr);
    for (const WhatsNewRow& row : whats_new_rows()) {
        GtkWidget* r = compat::action_row_new(std::string(row.title).c_str(),
                                              std::string(row.subtitle).c_str());
        // Every change row carries the same check-mark icon.
        adw_action_row_add_prefix(ADW_ACTION_ROW(r), decorative_icon("emblem-ok-symbolic"));
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), r);
    }
    gtk_box_append(GTK_BOX(box), group);
    return present(parent, "What's New", scrolled(box, "What's New"), 450, 350);
}

}  // namespace zintavel::gtk
