/*
 * Builds the first-launch welcome as a dialog holding a navigation view of four scrolled pages:
 * greeting, detail level, file-manager integration and output folder. Each page's pill button
 * pushes the next page. The detail-level button and the final button write their choice to the
 * stored settings through update_settings, which reloads and resaves the file on each call.
 * Picking the fixed-folder row opens a folder picker at once. The chosen path lives in a
 * shared_ptr that the toggle handler, the picker callback and the finish handler all share.
 * Closing the dialog by any route marks the first run complete and calls the window's closed
 * callback.
 */
#include "onboarding/welcome.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <string>

#include "base/text.hpp"
#include "compat/dialog.hpp"
#include "compat/file_dialog.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "state/forms/settings_form.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/installed_apps.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk {
namespace {

// Loads the settings, changes them and saves them; nothing when they cannot
// be read, so an unreadable file is never replaced by defaults.
void update_settings(const std::function<void(config::AppConfig&)>& change) {
    // A fresh store loads the file on each call, so a value saved by an earlier page of the
    // welcome is read back and kept, not overwritten by an older copy.
    const storage::ConfigStore store;
    auto settings = store.load();
    if (!settings) return;
    change(*settings);
    (void)store.save(*settings);
}

// Every welcome page starts as this vertical box, with 12 px between its children and a 24 px
// margin on each side.
GtkWidget* page_box() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 24);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    return box;
}

// A page's box in a scrolled window: the dialog then needs no more height
// than it asks for, whatever the text size, and a short screen scrolls.
GtkWidget* scrolling(GtkWidget* box) {
    GtkWidget* scroller = gtk_scrolled_window_new();
    // Horizontal scrolling is off, so long labels wrap to the dialog's width. A vertical scrollbar
    // appears only when the page is taller than the room it gets.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
    return scroller;
}

// The suggested-action and pill classes give each page's forward button its accent look. Centring
// keeps it from stretching across the page.
GtkWidget* pill(const char* label) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(button, "suggested-action");
    gtk_widget_add_css_class(button, "pill");
    return button;
}

// Adds the page title in the title-2 style and a dimmed line under it, both start-aligned and
// wrapping. The xalign of 0 keeps every wrapped line of the sub-line flush with the start edge.
void add_heading(GtkWidget* box, const char* heading, const char* line) {
    GtkWidget* title = gtk_label_new(heading);
    gtk_widget_add_css_class(title, "title-2");
    gtk_widget_set_halign(title, GTK_ALIGN_START);
    gtk_label_set_wrap(GTK_LABEL(title), TRUE);
    gtk_box_append(GTK_BOX(box), title);
    GtkWidget* sub = gtk_label_new(line);
    gtk_widget_add_css_class(sub, "dim-label");
    gtk_widget_set_halign(sub, GTK_ALIGN_START);
    gtk_label_set_wrap(GTK_LABEL(sub), TRUE);
    gtk_label_set_xalign(GTK_LABEL(sub), 0.0f);
    gtk_box_append(GTK_BOX(box), sub);
}

// A row of a two-way radio choice; `group` joins the first row's check button.
GtkWidget* choice_row(const char* title, const char* subtitle, const char* icon, GtkWidget* group,
                      GtkWidget** check) {
    GtkWidget* row = compat::action_row_new(title, subtitle);
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon(icon));
    *check = gtk_check_button_new();
    gtk_widget_set_valign(*check, GTK_ALIGN_CENTER);
    set_accessible_label(*check, title);
    // With no group, this check starts its own set. Passing it as `group` for the second row joins
    // the two, so selecting one clears the other, as radio buttons do.
    if (group) gtk_check_button_set_group(GTK_CHECK_BUTTON(*check), GTK_CHECK_BUTTON(group));
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), *check);
    set_row_activatable_widget(row, *check);
    return row;
}

GtkWidget* file_manager_group() {
    GtkWidget* group = compat::preferences_group_new("Detected File Managers",
                                                     "Toggle integration for each file manager");
    // Rows are built only for the managers that detected_file_managers returns from the installed
    // application ids, and that list may be empty.
    const auto found = detected_file_managers(installed_application_ids());
    for (FileManager manager : found) {
        const std::string name(manager.name());
        const std::string subtitle = fmt::format("Add right-click menu to {}", name);
        GtkWidget* row = compat::switch_row_new(name.c_str(), subtitle.c_str());
        set_accessible_label(GTK_WIDGET(compat::switch_row_get_switch(row)), subtitle.c_str());
        adw_action_row_add_prefix(ADW_ACTION_ROW(row),
                                  decorative_icon("system-file-manager-symbolic"));
        // The switch is set to the manager's current state before its toggled handler is
        // connected. Setting it here therefore installs or removes nothing.
        compat::switch_row_set_active(row, manager.is_installed());
        compat::switch_row_on_toggled(
            row, [manager](bool on) { (void)(on ? manager.install() : manager.uninstall()); });
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    }
    // When no manager is found, an informational row takes the place of the switches so the group
    // is not left empty.
    if (found.empty()) {
        GtkWidget* none = compat::action_row_new("No supported file managers found",
                                                 "You can configure this later in Settings");
        adw_action_row_add_prefix(ADW_ACTION_ROW(none),
                                  decorative_icon("dialog-information-symbolic"));
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), none);
    }
    return group;
}

}  // namespace

GtkWidget* show_welcome_if_first_launch(const WelcomeWindow& window) {
    // A settings file that cannot be read is no first start: the window says
    // so instead of greeting.
    const auto settings = storage::ConfigStore().load();
    // Also returns null once first_run_complete is set, which the close-request handler below
    // writes.
    if (!settings || settings->first_run_complete) return nullptr;

    // All four pages are added to this view up front. Each page after the first is reached by a
    // push from the previous page's button.
    GtkWidget* nav = compat::navigation_view_new();

    GtkWidget* greeting = page_box();
    GtkWidget* status = adw_status_page_new();
    compat::status_page_set_title(status, "Welcome to Zintavel");
    compat::status_page_set_description(
        status,
        "A quick and powerful batch image processor.\nResize, convert, compress, strip "
        "metadata, watermark, and rename - all in a simple wizard.");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(status), "image-x-generic-symbolic");
    // The smaller icon and margins leave room for the whole greeting.
    gtk_widget_add_css_class(status, "compact");
    gtk_widget_set_vexpand(status, TRUE);
    // The page scrolls as a whole: the status page's own scroller is no
    // Tab stop ahead of Get Started.
    if (GtkWidget* inner = find_widget_by_type(status, GTK_TYPE_SCROLLED_WINDOW))
        gtk_widget_set_can_focus(inner, FALSE);
    gtk_box_append(GTK_BOX(greeting), status);
    GtkWidget* get_started = pill("Get Started");
    gtk_box_append(GTK_BOX(greeting), get_started);

    GtkWidget* skill = page_box();
    add_heading(skill, "How much detail do you want?", "You can change this anytime in Settings.");
    GtkWidget* skill_group = adw_preferences_group_new();
    // choice_row fills these through its out parameter. `simple` must be set before the Detailed
    // row is built, because that row joins its group.
    GtkWidget* simple = nullptr;
    GtkWidget* detailed = nullptr;
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(skill_group),
        choice_row("Simple",
                   "Fewer options visible, great for quick tasks. Advanced options are still "
                   "available behind expanders.",
                   "emblem-ok-symbolic", nullptr, &simple));
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(skill_group),
        choice_row("Detailed",
                   "All options visible by default. Best for power users who want full control.",
                   "preferences-system-symbolic", simple, &detailed));
    // Simple starts selected each time the welcome is shown; the stored skill level is not read
    // here.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(simple), TRUE);
    // The expanding group takes the spare height, which keeps the Continue button at the bottom of
    // the page. The other pages do the same.
    gtk_widget_set_vexpand(skill_group, TRUE);
    gtk_box_append(GTK_BOX(skill), skill_group);
    GtkWidget* skill_continue = pill("Continue");
    gtk_box_append(GTK_BOX(skill), skill_continue);

    GtkWidget* managers = page_box();
    add_heading(managers, "File Manager Integration",
                "Add 'Process with Zintavel' to your file manager's right-click menu.");
    GtkWidget* fm_group = file_manager_group();
    gtk_widget_set_vexpand(fm_group, TRUE);
    gtk_box_append(GTK_BOX(managers), fm_group);
    GtkWidget* managers_continue = pill("Continue");
    gtk_box_append(GTK_BOX(managers), managers_continue);

    GtkWidget* output = page_box();
    add_heading(output, "Where should processed images go?",
                "You can change this per-batch or in Settings.");
    GtkWidget* output_group = adw_preferences_group_new();
    GtkWidget* beside = nullptr;
    GtkWidget* fixed = nullptr;
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(output_group),
                              choice_row("Subfolder next to originals",
                                         "Creates a 'processed' folder next to your images",
                                         "folder-symbolic", nullptr, &beside));
    // This row is kept in a variable because the folder picker later puts the chosen path in its
    // subtitle.
    GtkWidget* fixed_row = choice_row("Fixed output folder", "Always save to the same folder",
                                      "folder-open-symbolic", beside, &fixed);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(output_group), fixed_row);
    // The subfolder row starts selected, and the finish handler turns that choice into no fixed
    // folder.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(beside), TRUE);
    gtk_widget_set_vexpand(output_group, TRUE);
    gtk_box_append(GTK_BOX(output), output_group);
    GtkWidget* start = pill("Start Using Zintavel");
    gtk_box_append(GTK_BOX(output), start);

    // Each page's box is wrapped in a scroller and given a title and a tag. The pages are added to
    // the view in this order, and the buttons push pages[1] to pages[3].
    GtkWidget* pages[] = {
        compat::navigation_page_new(scrolling(greeting), "Welcome", "welcome"),
        compat::navigation_page_new(scrolling(skill), "Skill Level", "skill-level"),
        compat::navigation_page_new(scrolling(managers), "File Manager", "file-manager"),
        compat::navigation_page_new(scrolling(output), "Output Location", "output-location"),
    };
    for (GtkWidget* page : pages)
        compat::navigation_view_add(nav, page);

    // The dialog is created before the handlers so they can capture it. The navigation view is its
    // content.
    GtkWidget* dialog = compat::dialog_new("Welcome to Zintavel", nav, 500, 450);
    // Each button captures only the page that follows it, so the pages are always reached in this
    // order.
    connect<void(GtkButton*)>(get_started, "clicked", [nav, page = pages[1]](GtkButton*) {
        compat::navigation_view_push(nav, page);
    });
    connect<void(GtkButton*)>(
        skill_continue, "clicked", [nav, page = pages[2], simple](GtkButton*) {
            // The radio state is read when Continue is pressed. After going back and changing it,
            // the new choice is saved on the next press.
            const bool is_simple = gtk_check_button_get_active(GTK_CHECK_BUTTON(simple));
            update_settings([is_simple](config::AppConfig& c) {
                c.skill_level =
                    is_simple ? config::SkillLevel::Simple : config::SkillLevel::Detailed;
            });
            compat::navigation_view_push(nav, page);
        });
    connect<void(GtkButton*)>(managers_continue, "clicked", [nav, page = pages[3]](GtkButton*) {
        compat::navigation_view_push(nav, page);
    });
    // The fixed folder is picked as soon as that choice is made; without a
    // folder the choice goes back to the subfolder.
    auto picked = std::make_shared<std::optional<std::filesystem::path>>();
    connect<void(GtkCheckButton*)>(
        fixed, "toggled", [dialog, beside, fixed_row, picked](GtkCheckButton* check) {
            // The handler runs on both activation and deactivation. Deactivating opens no picker,
            // and neither does selecting the row again once a folder is held. Example: choose
            // fixed and pick a folder, switch to subfolder, then back to fixed; the earlier folder
            // is reused without asking.
            if (!gtk_check_button_get_active(check) || *picked) return;
            compat::file_dialog_select_folder(
                GTK_WINDOW(dialog), "Choose Output Folder",
                [beside, fixed_row, picked](std::optional<std::filesystem::path> folder) {
                    // Cancelling selects the subfolder row again. Through the group, that
                    // deactivates the fixed row, whose toggle then returns at the first check.
                    if (!folder) {
                        gtk_check_button_set_active(GTK_CHECK_BUTTON(beside), TRUE);
                        return;
                    }
                    *picked = std::move(folder);
                    adw_action_row_set_subtitle(ADW_ACTION_ROW(fixed_row),
                                                display_path(**picked).c_str());
                });
        });
    // The choice is kept when the user finishes on its page: in the settings,
    // for the next starts, and for this window's batches at once.
    connect<void(GtkButton*)>(
        start, "clicked",
        [dialog, fixed, picked, set_output_dir = window.set_output_dir](GtkButton*) {
            // The saved folder follows the selected row, not whether a folder was ever picked.
            // With the subfolder row selected, the setting is cleared even after a pick.
            const bool fixed_chosen = gtk_check_button_get_active(GTK_CHECK_BUTTON(fixed));
            const std::optional<std::filesystem::path> folder =
                fixed_chosen ? *picked : std::nullopt;
            // The change runs inside update_settings, before `folder` goes out of scope, so
            // capturing it by reference holds.
            update_settings([&folder](config::AppConfig& c) {
                c.output_fixed_path =
                    folder ? std::optional<std::string>(folder->string()) : std::nullopt;
            });
            // The window's callback may be empty, so it is called only when set.
            if (set_output_dir) set_output_dir(folder);
            // The choice is saved and handed to the window before the dialog is closed.
            compat::dialog_close(dialog);
        });
    // However it is closed: the first run is done, and the tour may follow.
    connect<gboolean(GtkWindow*)>(dialog, "close-request", [closed = window.closed](GtkWindow*) {
        update_settings([](config::AppConfig& c) { c.first_run_complete = true; });
        if (closed) closed();
        // Returning FALSE lets the close go ahead after the first run is recorded.
        return FALSE;
    });
    compat::dialog_present(dialog, GTK_WIDGET(window.window));
    return dialog;
}

}  // namespace zintavel::gtk
