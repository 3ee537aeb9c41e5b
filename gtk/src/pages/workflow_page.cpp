/*
 * Builds the workflow step with three groups: a grid of built-in preset cards led by a Custom
 * card, a grid of saved presets ending in an Import card, and a hidden group of per-operation
 * switches. A WorkflowUi, held by shared_ptr and attached to the navigation page, keeps the grids,
 * the switch rows and the built-in list; handlers reach it mostly through weak_ptr. Activating a
 * preset card applies it to the shared JobConfig, marks it applied and moves the wizard on.
 * Dropping a preset file applies it and offers to save it. The saved-preset grid is rebuilt from
 * the preset store on every showing.
 */
#include "pages/workflow_page.hpp"

#include <fmt/format.h>

#include <optional>

#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "pages/field_rows.hpp"
#include "pages/page_frame.hpp"
#include "presets/preset_save.hpp"
#include "state/model/preset_removal.hpp"
#include "state/model/presets.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/single_tab_stop.hpp"

namespace zintavel::gtk::steps {
namespace {

namespace fs = std::filesystem;

// Each user card stores its own Preset copy under this key. The Import card has none, and that is
// how the two kinds of card are told apart.
constexpr const char* kCardPresetKey = "zintavel-card-preset";

// One switch per operation, each bound to the matching enable flag of JobConfig; the third string
// is empty for all of them.
constexpr SwitchRowSpec kCustomSwitches[] = {
    {"Resize", "Scale images to new dimensions", "", &JobConfig::resize_enabled},
    {"Adjustments", "Rotate, flip, brightness, contrast, effects", "",
     &JobConfig::adjustments_enabled},
    {"Convert", "Change image format (JPEG, PNG, WebP, AVIF)", "", &JobConfig::convert_enabled},
    {"Compress", "Reduce file size with quality control", "", &JobConfig::compress_enabled},
    {"Metadata", "Strip or modify EXIF, GPS, camera data", "", &JobConfig::metadata_enabled},
    {"Watermark", "Add text or image overlay", "", &JobConfig::watermark_enabled},
    {"Rename", "Rename files with prefix, suffix, or template", "", &JobConfig::rename_enabled},
};

// The page's widgets and what its handlers share. Main thread only.
struct WorkflowUi {
    // The rows edit the context's state.
    explicit WorkflowUi(const PageContext& c) : context(c), rows(c.state) {}

    PageContext context;
    // The custom workflow's operation switches.
    FieldRows rows;
    GtkWidget* builtin_grid = nullptr;
    GtkWidget* user_grid = nullptr;
    GtkWidget* empty_label = nullptr;
    // Hidden until the Custom card is activated, and hidden again when any built-in preset is
    // chosen.
    GtkWidget* custom_group = nullptr;
    // Built-in entries in card order: builtin_grid child n+1 is builtins[n], because child 0 is
    // Custom.
    std::vector<PresetCard> builtins;

    // Nothing is shown when the context has no toast callback.
    void toast(const std::string& text) const {
        if (context.toast) context.toast(text, 0);
    }
    // Writes the preset into the shared config and marks it applied before asking the wizard to
    // advance; without a go_next callback the page stays.
    void apply(const Preset& preset) const {
        JobConfig& config = *context.state.job_config;
        apply_preset_to_config(config, preset);
        config.preset_applied = true;
        if (context.go_next) context.go_next();
    }
    // Makes the switches show the current config's enable flags.
    void sync_switches() { rows.show(*context.state.job_config); }
    // Counts every child of the user grid, so the empty label shows when only the Import card is
    // present.
    void update_empty_label() const {
        // The import card is always there.
        size_t cards = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(user_grid); c;
             c = gtk_widget_get_next_sibling(c))
            ++cards;
        gtk_widget_set_visible(empty_label, cards <= 1);
    }
};

// A card with a 180x140 minimum size, a 32 px icon, a heading and a wrapped, centred caption. User
// cards cut long names with an ellipsis at 16 characters.
GtkWidget* card(const char* icon, const std::string& name, const std::string& description,
                const std::string& icon_color, bool user) {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_hexpand(outer, TRUE);
    gtk_widget_set_vexpand(outer, FALSE);
    gtk_widget_add_css_class(outer, "card");
    gtk_widget_set_size_request(outer, 180, 140);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    for (auto set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                     gtk_widget_set_margin_start, gtk_widget_set_margin_end})
        set(inner, 12);
    gtk_widget_set_halign(inner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(inner, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(inner, TRUE);
    GtkWidget* image = decorative_icon(icon, 32);
    // A non-empty icon_color is added as a CSS class on the icon.
    if (!icon_color.empty()) gtk_widget_add_css_class(image, icon_color.c_str());
    gtk_box_append(GTK_BOX(inner), image);
    // Names come from files: plain text, never markup.
    GtkWidget* title = gtk_label_new(name.c_str());
    gtk_widget_add_css_class(title, "heading");
    if (user) {
        gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(title), 16);
    }
    gtk_box_append(GTK_BOX(inner), title);
    GtkWidget* text = gtk_label_new(description.c_str());
    gtk_widget_add_css_class(text, "dim-label");
    gtk_widget_add_css_class(text, "caption");
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 20);
    gtk_box_append(GTK_BOX(inner), text);
    gtk_box_append(GTK_BOX(outer), inner);
    return outer;
}

// A flow box with single selection, 2 to 5 cards per line and cells of equal width.
GtkWidget* card_grid(const char* accessible) {
    GtkWidget* grid = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(grid), GTK_SELECTION_SINGLE);
    gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(grid), 2);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(grid), 5);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(grid), 8);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(grid), 8);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(grid), TRUE);
    set_accessible_label(grid, accessible);
    // The flow box's own keys move among the cards and apply one on Space or Enter.
    make_single_tab_stop(grid);
    return grid;
}

// Limits a grid to 1200 px wide so that cards do not spread across very wide windows.
GtkWidget* clamped(GtkWidget* child) {
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 1200);
    adw_clamp_set_child(ADW_CLAMP(clamp), child);
    return clamp;
}

// A flat, circular icon button whose tooltip doubles as its accessible label.
GtkWidget* icon_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    set_accessible_label(button, tooltip);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "circular");
    return button;
}

// Opens a save dialog with a name from export_file_name. The preset is captured by value, so the
// export writes what the card held when it was clicked.
void export_preset(const std::shared_ptr<WorkflowUi>& ui, GtkWidget* button, const Preset& preset) {
    GtkRoot* root = gtk_widget_get_root(button);
    if (!root || !GTK_IS_WINDOW(root)) return;
    const std::string name = export_file_name(preset.name);
    compat::file_dialog_save(
        GTK_WINDOW(root), "Export Preset", name.c_str(),
        [weak = std::weak_ptr<WorkflowUi>(ui), preset](std::optional<fs::path> path) {
            auto ui = weak.lock();
            // The dialog answers later; a cancelled dialog or a page that is gone ends without a
            // toast.
            if (!ui || !path) return;  // cancelled: silent
            // A failed write shows the store's error message; a successful one names the preset.
            if (auto written = storage::PresetStore().export_to_file(preset, *path); !written)
                ui->toast(fmt::format("Failed to export preset: {}", written.error().message()));
            else
                ui->toast(fmt::format("Exported preset: {}", preset.name));
        });
}

// Declared here because the undo handler in delete_preset rebuilds the grid.
void fill_user_grid(const std::shared_ptr<WorkflowUi>& ui);

// One click deletes, so the toast offers the preset back: Undo writes the
// file as it was and the card returns.
void delete_preset(const std::shared_ptr<WorkflowUi>& ui, const std::string& name,
                   GtkWidget* card) {
    // Removes the file but keeps what is needed to write it back.
    auto removed = remove_preset_keeping(storage::PresetStore(), name);
    if (!removed) {
        ui->toast(fmt::format("Failed to delete preset: {}", removed.error().message()));
        return;  // the file stays, so does its card
    }
    // Only this card is removed; the rest of the grid is not rebuilt.
    gtk_flow_box_remove(GTK_FLOW_BOX(ui->user_grid), card);
    ui->update_empty_label();
    const std::string text = fmt::format("Deleted preset: {}", name);
    // The undo closure owns the removed data, so it can restore the preset after the card is gone.
    // A successful restore rebuilds the grid, and the card returns.
    auto undo = [weak = std::weak_ptr<WorkflowUi>(ui), kept = std::move(*removed)] {
        auto ui = weak.lock();
        if (!ui) return;
        if (auto restored = restore_removed_preset(kept); !restored) {
            ui->toast(fmt::format("Could not restore preset: {}", restored.error().message()));
            return;
        }
        fill_user_grid(ui);
    };
    // Without an undo_toast callback the deletion is announced with no way back.
    if (ui->context.undo_toast)
        ui->context.undo_toast(text, std::move(undo));
    else
        ui->toast(text);
}

// Puts the export and delete buttons over the card's top-right corner and wraps both in a flow box
// child.
GtkWidget* user_card(const std::shared_ptr<WorkflowUi>& ui, const PresetCard& entry) {
    const Preset& p = entry.preset;
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay),
                          card(p.icon.c_str(), p.name, p.description, p.icon_color, true));
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_margin_top(buttons, 2);
    gtk_widget_set_margin_end(buttons, 2);
    GtkWidget* export_button = icon_button("document-save-as-symbolic", "Export preset");
    GtkWidget* delete_button = icon_button("user-trash-symbolic", "Delete preset");
    gtk_widget_add_css_class(delete_button, "error");
    gtk_box_append(GTK_BOX(buttons), export_button);
    gtk_box_append(GTK_BOX(buttons), delete_button);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);

    GtkWidget* child = gtk_flow_box_child_new();
    gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), overlay);
    set_accessible_label(child, entry.accessible_label.c_str());
    make_activatable(child);
    // The card's own copy: what it applies, exports and deletes.
    set_data(child, kCardPresetKey, p);
    connect<void(GtkButton*)>(export_button, "clicked",
                              [ui, p](GtkButton* b) { export_preset(ui, GTK_WIDGET(b), p); });
    // The delete handler holds the card's own flow box child, so the card it removes is exactly
    // the one that was clicked.
    connect<void(GtkButton*)>(
        delete_button, "clicked",
        [weak = std::weak_ptr<WorkflowUi>(ui), name = p.name, child](GtkButton*) {
            if (auto ui = weak.lock()) delete_preset(ui, name, child);
        });
    return child;
}

// The saved presets as cards, then the import card; rebuilt each time the
// page is shown, so presets saved elsewhere show up.
void fill_user_grid(const std::shared_ptr<WorkflowUi>& ui) {
    GtkWidget* grid = ui->user_grid;
    // The focused card (a preset's, or Import after an import) is made anew:
    // the focus goes to its new self rather than to nothing.
    GtkRoot* root = gtk_widget_get_root(grid);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    std::optional<std::string> focused_preset;
    bool import_focused = false;
    if (focus && gtk_widget_is_ancestor(focus, grid)) {
        // The card holding the focus, found from the focus itself: while a
        // chooser holds the window's keys, GTK 4.8 keeps no focus child.
        GtkWidget* card = focus;
        // Climbs from the focused widget to the grid's direct child, the flow box child that wraps
        // a card.
        while (gtk_widget_get_parent(card) != grid)
            card = gtk_widget_get_parent(card);
        // A child with preset data is a user card; the only other child is the Import card.
        if (const Preset* p = get_data<Preset>(card, kCardPresetKey))
            focused_preset = p->name;
        else
            import_focused = true;
    }
    // Removes every child, the Import card included, before the grid is filled again.
    while (GtkWidget* c = gtk_widget_get_first_child(grid))
        gtk_flow_box_remove(GTK_FLOW_BOX(grid), c);
    // Cards follow the store's current list, so presets saved elsewhere appear on this rebuild.
    for (const auto& entry : user_cards(storage::PresetStore().list()))
        gtk_flow_box_append(GTK_FLOW_BOX(grid), user_card(ui, entry));
    flow_box_append_labelled(
        grid, card("folder-open-symbolic", "Import Preset", "Load a preset from file", "", false),
        "Import preset from file");
    // The Import card was appended last, so it is the grid's last child.
    GtkWidget* import = gtk_widget_get_last_child(grid);
    gtk_widget_set_tooltip_text(import, "Import a .zintavel-preset file from disk");
    make_activatable(import);
    ui->update_empty_label();
    if (import_focused) gtk_widget_grab_focus(import);
    // The loop runs only when a preset card had focus, and it stops at the first card with the
    // same name; if that preset is gone, focus is not moved.
    for (GtkWidget* c = gtk_widget_get_first_child(grid); c && focused_preset;
         c = gtk_widget_get_next_sibling(c)) {
        const Preset* p = get_data<Preset>(c, kCardPresetKey);
        if (p && p->name == *focused_preset) {
            gtk_widget_grab_focus(c);
            break;
        }
    }
}

// A preset file dropped on the page: read, checked, applied and saved.
gboolean on_drop(const std::shared_ptr<WorkflowUi>& ui, GtkWidget* target, const GValue* value) {
    // Only a file value is accepted; any other value refuses the drop.
    if (!G_VALUE_HOLDS(value, G_TYPE_FILE)) return FALSE;
    const std::string local = take_string(g_file_get_path(G_FILE(g_value_get_object(value))));
    // A file with no local path, or one that fails is_preset_file, refuses the drop.
    if (local.empty() || !is_preset_file(local)) return FALSE;
    const storage::PresetStore store;
    auto preset = store.import_from_file(local);
    if (preset) {
        // A preset that reads but fails check_imported_preset counts as an import failure and
        // carries the check's error.
        if (auto checked = check_imported_preset(*preset); !checked)
            preset = std::unexpected(checked.error());
    }
    if (!preset) {
        ui->toast(fmt::format(
            "Failed to import preset: {}. Make sure the file is a valid .zintavel-preset file.",
            preset.error().message()));
        return FALSE;
    }
    // The preset is applied and the switches updated before saving, so the config changes even if
    // the save is declined or fails.
    apply_preset_to_config(*ui->context.state.job_config, *preset);
    ui->sync_switches();
    // Saving may ask the user first. The callback shows a toast only for Saved or Failed, and it
    // rebuilds the user grid for every outcome while the page exists.
    save_preset_asking(target, store, *preset,
                       [weak = std::weak_ptr<WorkflowUi>(ui), name = preset->name](
                           PresetSaveOutcome outcome, const std::string& error) {
                           auto ui = weak.lock();
                           if (!ui) return;
                           if (outcome == PresetSaveOutcome::Saved)
                               ui->toast(fmt::format("Imported preset: {}", name));
                           else if (outcome == PresetSaveOutcome::Failed)
                               ui->toast(fmt::format("Failed to save preset: {}", error));
                           fill_user_grid(ui);
                       });
    // TRUE accepts the drop once the preset has been applied, whatever the save later does.
    return TRUE;
}

GtkWidget* builtin_group(WorkflowUi& ui) {
    GtkWidget* group = compat::preferences_group_new("Built-in Workflows",
                                                     "Select a preset to get started quickly");
    ui.builtin_grid = card_grid("Workflow preset selection grid");
    flow_box_append_labelled(
        ui.builtin_grid,
        card("emblem-system-symbolic", "Custom", "Pick and choose operations", "", false),
        "Custom: Pick and choose operations");
    for (const auto& entry : ui.builtins)
        flow_box_append_labelled(ui.builtin_grid,
                                 card(entry.preset.icon.c_str(), entry.preset.name,
                                      entry.preset.description, entry.preset.icon_color, false),
                                 entry.accessible_label.c_str());
    // Every card, Custom included, is made activatable so that keyboard activation reaches
    // child-activated.
    for (GtkWidget* c = gtk_widget_get_first_child(ui.builtin_grid); c;
         c = gtk_widget_get_next_sibling(c))
        make_activatable(c);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), clamped(ui.builtin_grid));
    return group;
}

GtkWidget* user_group(WorkflowUi& ui) {
    GtkWidget* group =
        compat::preferences_group_new("Your Presets", "Import or save your own workflows");
    ui.user_grid = card_grid("Your saved preset selection grid");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), clamped(ui.user_grid));
    ui.empty_label = gtk_label_new(
        "No saved presets yet. Process images and save your workflow as a preset, or import one.");
    gtk_widget_add_css_class(ui.empty_label, "dim-label");
    gtk_widget_set_halign(ui.empty_label, GTK_ALIGN_CENTER);
    gtk_label_set_wrap(GTK_LABEL(ui.empty_label), TRUE);
    gtk_label_set_justify(GTK_LABEL(ui.empty_label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_top(ui.empty_label, 8);
    gtk_widget_set_margin_bottom(ui.empty_label, 8);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), ui.empty_label);
    return group;
}

// Shown once the Custom card is chosen.
GtkWidget* custom_group(WorkflowUi& ui) {
    // The group starts hidden, and the Custom card's handler reveals it.
    ui.custom_group = compat::preferences_group_new(
        "Custom Workflow", "Choose which operations to include, then click Next");
    for (const SwitchRowSpec& spec : kCustomSwitches)
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(ui.custom_group), ui.rows.add(spec));
    gtk_widget_set_visible(ui.custom_group, FALSE);
    return ui.custom_group;
}

void connect_grids(const std::shared_ptr<WorkflowUi>& shared, GtkWidget* root) {
    std::weak_ptr<WorkflowUi> weak = shared;
    connect<void(GtkFlowBox*, GtkFlowBoxChild*)>(
        shared->builtin_grid, "child-activated", [weak](GtkFlowBox*, GtkFlowBoxChild* child) {
            auto ui = weak.lock();
            if (!ui) return;
            // Index 0 is the Custom card, and higher indices are built-in presets.
            const int index = gtk_flow_box_child_get_index(child);
            if (index == 0) {
                // Choosing Custom clears preset_applied, shows the config's flags in the switches
                // and reveals them, without moving to the next step.
                ui->context.state.job_config->preset_applied = false;
                ui->sync_switches();
                gtk_widget_set_visible(ui->custom_group, TRUE);
                return;
            }
            gtk_widget_set_visible(ui->custom_group, FALSE);
            // Subtracting 1 skips the Custom card; a child beyond the built-in list does nothing.
            const auto i = static_cast<size_t>(index - 1);
            if (i < ui->builtins.size()) ui->apply(ui->builtins[i].preset);
        });
    connect<void(GtkFlowBox*, GtkFlowBoxChild*)>(
        shared->user_grid, "child-activated", [weak](GtkFlowBox* grid, GtkFlowBoxChild* child) {
            auto ui = weak.lock();
            if (!ui) return;
            // The last child is the Import card, which runs the window's win.import-preset action
            // instead of applying a preset.
            if (GTK_WIDGET(child) == gtk_widget_get_last_child(GTK_WIDGET(grid))) {
                gtk_widget_activate_action(GTK_WIDGET(grid), "win.import-preset", nullptr);
                return;
            }
            // Only a card holding preset data is applied.
            if (const Preset* preset = get_data<Preset>(child, kCardPresetKey)) ui->apply(*preset);
        });
    // The drop target sits on the page root, so a file dropped anywhere on the page reaches
    // on_drop.
    GtkDropTarget* drop = gtk_drop_target_new(G_TYPE_FILE, GDK_ACTION_COPY);
    connect<gboolean(GtkDropTarget*, const GValue*, double, double)>(
        drop, "drop",
        [weak, root](GtkDropTarget*, const GValue* value, double, double) -> gboolean {
            auto ui = weak.lock();
            return ui ? on_drop(ui, root, value) : FALSE;
        });
    gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(drop));
}

}  // namespace

PageHandle build_workflow_page(const PageContext& context) {
    auto ui = std::make_shared<WorkflowUi>(context);
    // Built-ins are loaded first, because builtin_group reads them to make its cards.
    ui->builtins = builtin_cards();
    auto frame = single_column_frame();
    for (GtkWidget* group : {builtin_group(*ui), user_group(*ui), custom_group(*ui)})
        gtk_box_append(GTK_BOX(frame.content), group);
    // The saved-preset grid is filled once at build time; on_shown refills it on each showing.
    fill_user_grid(ui);
    connect_grids(ui, frame.root);

    GtkWidget* page = context.navigation_page(frame.root);
    // The page owns its handlers' shared state.
    set_data(page, "zintavel-workflow-ui", ui);
    // The show handler holds only a weak reference. When the UI is still alive it re-syncs the
    // switches and rebuilds the saved-preset grid.
    return {page, [weak = std::weak_ptr<WorkflowUi>(ui)] {
                if (auto ui = weak.lock()) {
                    ui->sync_switches();
                    fill_user_grid(ui);
                }
            }};
}

}  // namespace zintavel::gtk::steps
