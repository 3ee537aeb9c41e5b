/*
 * Builds the history dialog. If the store fails to load or holds no batches, it shows a status
 * page instead. Otherwise each batch becomes an expander row with sub-rows for input, output,
 * size, any errors, and an actions row holding undo and open-folder buttons. Handlers capture
 * copies of the HistoryDesktop and the entry, and call its functions only when activated. The
 * whole content sits in a scroller inside a compat dialog.
 */
#include "dialogs/history_dialog.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include "compat/dialog.hpp"
#include "compat/plain_text.hpp"
#include "state/texts/history_rows.hpp"
#include "state/texts/wording.hpp"
#include "storage/history_store.hpp"
#include "storage/trash.hpp"
#include "storage/undo.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {
namespace {

// A null `icon` leaves the row without a prefix.
GtkWidget* detail_row(const char* title, std::string_view subtitle, const char* icon) {
    GtkWidget* row = compat::action_row_new(title, nullptr);
    compat::row_set_subtitle(row, subtitle);
    if (icon) adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon(icon));
    return row;
}

// Does nothing when the entry has no usable output folder or the window supplied no opener.
void open_entry_folder(const HistoryDesktop& desktop, const storage::HistoryEntry& entry) {
    const auto folder = history_open_folder(entry);
    if (!folder) return;
    if (desktop.open_folder) desktop.open_folder(*folder);
}

// What undo did, in one line.
std::string undo_summary(const storage::BatchUndo& undo) {
    // Clauses for files left alone and files that failed are appended only when their counts are
    // non-zero. So a clean undo reads as the moved count alone.
    std::string text = count_of(undo.moved, "file") + " moved to trash";
    if (const size_t kept = undo.left_alone(); kept > 0)
        text += fmt::format("; {} changed since the batch left alone", kept);
    if (!undo.failed.empty()) text += fmt::format("; {} could not be moved", undo.failed.size());
    return text;
}

GtkWidget* entry_row(const storage::HistoryEntry& entry, const HistoryDesktop& desktop) {
    const HistoryRowTexts texts = history_row_texts(entry);
    GtkWidget* row = adw_expander_row_new();
    compat::row_set_title(row, texts.title);
    compat::row_set_subtitle(row, texts.subtitle);
    adw_expander_row_add_prefix(ADW_EXPANDER_ROW(row), decorative_icon("image-x-generic-symbolic"));

    adw_expander_row_add_row(ADW_EXPANDER_ROW(row),
                             detail_row("Input", entry.input_dir, "folder-symbolic"));
    // With no folder, the output row reads "Not recorded" and is not made activatable. The open
    // button below is disabled in the same case.
    const auto folder = history_open_folder(entry);
    GtkWidget* output =
        detail_row("Output", folder ? entry.output_dir : "Not recorded", "folder-open-symbolic");
    if (folder) {
        make_activatable(output);
        connect<void(AdwActionRow*)>(output, "activated", [desktop, entry](AdwActionRow*) {
            open_entry_folder(desktop, entry);
        });
    }
    adw_expander_row_add_row(ADW_EXPANDER_ROW(row), output);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(row),
                             detail_row("Size", texts.size, "drive-harddisk-symbolic"));
    if (texts.errors)
        adw_expander_row_add_row(ADW_EXPANDER_ROW(row),
                                 detail_row("Errors", *texts.errors, "dialog-warning-symbolic"));

    GtkWidget* actions = compat::action_row_new("Actions", nullptr);
    // The undo button appears only when the batch recorded output files.
    if (!entry.output_files.empty()) {
        GtkWidget* undo = flat_icon_button(gtk_button_new(), "edit-undo-symbolic",
                                           "Undo - move outputs to trash", "Undo this batch");
        gtk_widget_set_valign(undo, GTK_ALIGN_CENTER);
        connect<void(GtkButton*)>(undo, "clicked", [desktop, entry, actions](GtkButton* b) {
            // Uses move_to_trash unless the window supplies a trash function, and that function
            // currently returns a non-empty one.
            storage::TrashFunction trash = move_to_trash;
            if (desktop.trash)
                if (storage::TrashFunction window_trash = desktop.trash()) trash = window_trash;
            // Only files still exactly as the batch wrote them are taken.
            const storage::BatchUndo done = storage::undo_batch(entry, trash);
            const std::string summary = undo_summary(done);
            // Disabled after one undo, so the same batch cannot be undone twice from this row. The
            // summary stays in the tooltip and on the Actions row.
            gtk_widget_set_sensitive(GTK_WIDGET(b), FALSE);
            gtk_widget_set_tooltip_text(GTK_WIDGET(b), summary.c_str());
            compat::row_set_subtitle(actions, summary);
        });
        adw_action_row_add_suffix(ADW_ACTION_ROW(actions), undo);
    }
    GtkWidget* open = flat_icon_button(gtk_button_new(), "folder-open-symbolic",
                                       "Open output folder", "Open output folder");
    gtk_widget_set_valign(open, GTK_ALIGN_CENTER);
    // Always added, but clickable only when an output folder is known.
    gtk_widget_set_sensitive(open, folder.has_value());
    connect<void(GtkButton*)>(open, "clicked",
                              [desktop, entry](GtkButton*) { open_entry_folder(desktop, entry); });
    adw_action_row_add_suffix(ADW_ACTION_ROW(actions), open);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(row), actions);
    return row;
}

GtkWidget* status_page(const char* title, std::string_view description, const char* icon) {
    GtkWidget* page = adw_status_page_new();
    compat::status_page_set_title(page, title);
    compat::status_page_set_description(page, description);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), icon);
    gtk_widget_set_vexpand(page, TRUE);
    return page;
}

}  // namespace

GtkWidget* show_history_dialog(GtkWindow* parent, HistoryDesktop desktop) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // A load failure shows its error message on the status page instead of a list.
    const auto listed = storage::HistoryStore().list();
    if (!listed) {
        gtk_box_append(GTK_BOX(box), status_page("Could not load history", listed.error().message(),
                                                 "dialog-error-symbolic"));
    } else if (listed->empty()) {
        gtk_box_append(GTK_BOX(box),
                       status_page("No History Yet", "Processed batches will appear here",
                                   "document-open-recent-symbolic"));
    } else {
        GtkWidget* group = compat::preferences_group_new("Recent Batches", nullptr);
        gtk_widget_set_margin_start(group, 12);
        gtk_widget_set_margin_end(group, 12);
        gtk_widget_set_margin_top(group, 12);
        // One expander row per batch, in the order history_rows_order gives.
        for (const auto& entry : history_rows_order(*listed))
            adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), entry_row(entry, desktop));
        gtk_box_append(GTK_BOX(box), group);
        GtkWidget* clear = gtk_button_new_with_label("Clear History");
        gtk_widget_set_halign(clear, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_top(clear, 12);
        gtk_widget_set_margin_bottom(clear, 12);
        gtk_widget_add_css_class(clear, "destructive-action");
        // The result of clear() is ignored. The button changes its label and disables itself
        // either way, and the rows already shown stay in the dialog.
        connect<void(GtkButton*)>(clear, "clicked", [](GtkButton* b) {
            (void)storage::HistoryStore().clear();
            gtk_button_set_label(b, "History Cleared");
            gtk_widget_set_sensitive(GTK_WIDGET(b), FALSE);
        });
        gtk_box_append(GTK_BOX(box), clear);
    }
    // Only vertical scrolling, and only when the rows overflow the 500 × 400 dialog.
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
    GtkWidget* dialog = compat::dialog_new("Processing History", scroller, 500, 400);
    compat::dialog_present(dialog, GTK_WIDGET(parent));
    return dialog;
}

}  // namespace zintavel::gtk
