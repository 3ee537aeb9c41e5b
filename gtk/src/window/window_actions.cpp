/*
 * Fills the window's "win" action group, which links keys, buttons and step dots to wizard moves
 * and to WindowServices entries. Each handler holds the WindowContext only weakly, so it does
 * nothing once the context is gone. Opened paths arrive through "load-external-files" as a
 * bytestring array and are sorted into images, folders and other paths. While a batch runs they
 * are held, and add_held_opens replays them later. Back and Next are routed through the same
 * actions as their shortcuts.
 */
#include "window/window_actions.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "batch/batch_run.hpp"
#include "compat/navigation_view.hpp"
#include "intake/intake_window.hpp"
#include "state/intake/image_intake.hpp"
#include "support/gobject_ptr.hpp"
#include "support/text_field_keys.hpp"
#include "support/widget_tree.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

// Adds an action whose handler runs with the window's context while it lives.
template <typename F>
void add_action(GSimpleActionGroup* group, const char* name, const GVariantType* type,
                WindowContext::Weak weak, F handler) {
    // The group's action map takes its own reference to the action, so dropping the local one
    // leaves the group as the sole owner.
    GSimpleAction* action = g_simple_action_new(name, type);
    connect<void(GSimpleAction*, GVariant*)>(
        action, "activate", [weak = std::move(weak), handler](GSimpleAction*, GVariant* p) {
            if (auto context = weak.lock()) handler(*context, p);
        });
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

// Runs a service entry when the window's set has one.
void run(WindowContext& context, const WindowServices::Command WindowServices::*entry) {
    // An empty entry is skipped, so a window built without some service simply ignores that
    // action.
    if (const auto& command = context.services.*entry) command(context);
}

// Including all clears the excluded set; excluding all copies every loaded path into it. The set
// changes even when no image list page exists, but the count is then not refreshed.
void set_all_images(WindowContext& context, bool included) {
    const AppState& state = context.state;
    if (included)
        state.excluded_files->clear();
    else
        state.excluded_files->insert(state.loaded_files->begin(), state.loaded_files->end());
    GtkWidget* loaded = context.pages.images.loaded;
    if (!loaded) return;
    *state.bulk_selection_update = true;
    set_all_checkboxes_in(loaded, included);
    *state.bulk_selection_update = false;
    refresh_images(context);
}

// Paths that are neither folders nor images are reported but skipped. The whole list, these
// included, is what gets held, so a replay reports them once more.
void load_external_files(WindowContext& context, const std::vector<std::filesystem::path>& paths) {
    const OpenedPaths opened = sort_opened_paths(paths);
    if (const std::string skipped = not_openable_text(opened.others); !skipped.empty())
        context.toast(skipped);
    if (opened.images.empty() && opened.folders.empty()) return;
    // The list belongs to the running batch: these wait for the next one.
    if (batch_running(context.window)) {
        context.held_opens.push_back(paths);
        context.toast(held_opened_text(opened.images.size(), opened.folders.size()));
        return;
    }
    // Sorted lookups: thousands of files at once must not cost a
    // comparison of every pair.
    const size_t added = append_new_paths(*context.state.loaded_files, opened.images);
    refresh_images(context);
    if (const std::string said = opened_images_text(added, opened.images.size()); !said.empty())
        context.toast(said);
    // A folder comes in as a dropped one does, subfolder question included.
    for (const auto& folder : opened.folders)
        add_image_folder(intake_window(context), folder);

    // Up to the Images step the wizard moves there as any move does:
    // indicator, header subtitle and page together.
    if (context.state.wizard->current_step <= step_index(StepId::Images) &&
        compat::navigation_view_get_visible_page(context.nav_view) != context.pages.images.root)
        show_step(context, StepId::Images);
}

}  // namespace

// Passes the number of loaded files, excluded ones included, to the service entry.
void refresh_images(WindowContext& context) {
    if (const auto& refresh = context.services.update_images_count_label)
        refresh(context, context.state.loaded_files->size());
}

void add_held_opens(WindowContext& context) {
    // Still held while a batch runs, without saying so again.
    if (batch_running(context.window)) return;
    // The list is emptied before the replay, so paths that load_external_files holds again land in
    // a fresh list instead of the one being iterated.
    const auto held = std::exchange(context.held_opens, {});
    for (const auto& paths : held)
        load_external_files(context, paths);
}

// Byte strings carry the paths' native bytes as they are, whereas GVariant strings must be valid
// UTF-8.
GVariant* external_files_parameter(const std::vector<std::filesystem::path>& paths) {
    std::vector<const char*> bytes;
    bytes.reserve(paths.size());
    for (const auto& p : paths)
        bytes.push_back(p.c_str());
    return g_variant_new_bytestring_array(bytes.data(), static_cast<gssize>(bytes.size()));
}

// A null or wrongly typed parameter yields no paths.
std::vector<std::filesystem::path> external_files_from(GVariant* parameter) {
    std::vector<std::filesystem::path> out;
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_BYTESTRING_ARRAY)) return out;
    gsize count = 0;
    const gchar** bytes = g_variant_get_bytestring_array(parameter, &count);
    out.reserve(count);
    for (gsize i = 0; i < count; ++i)
        out.emplace_back(bytes[i]);
    // Only the array of pointers is freed; the strings belong to the variant and have already been
    // copied into paths.
    g_free(bytes);
    return out;
}

OpenedPaths sort_opened_paths(const std::vector<std::filesystem::path>& paths) {
    OpenedPaths out;
    for (const auto& p : paths) {
        if (p.empty()) continue;
        // Passing an error code keeps the checks from throwing, so a missing or unreadable path
        // simply counts as an other path.
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec))
            out.folders.push_back(p);
        else if (std::filesystem::is_regular_file(p, ec) && is_image_file(p))
            out.images.push_back(p);
        else
            out.others.push_back(p);
    }
    return out;
}

// Sets every check button anywhere under root, however deeply nested.
void set_all_checkboxes_in(GtkWidget* root, bool active) {
    walk_widgets(root, [active](GtkWidget* w) {
        if (GTK_IS_CHECK_BUTTON(w)) gtk_check_button_set_active(GTK_CHECK_BUTTON(w), active);
    });
}

void install_window_actions(WindowContext& context) {
    GSimpleActionGroup* group = g_simple_action_group_new();
    auto* win = GTK_WIDGET(context.window);
    const WindowContext::Weak weak = context.weak();
    // An action that runs one service entry.
    const auto command = [&](const char* name,
                             const WindowServices::Command WindowServices::*entry) {
        // The by-reference capture is used only while this function runs; each stored handler
        // captures just its entry pointer, and add_action keeps its own copy of the weak
        // reference.
        add_action(group, name, nullptr, weak,
                   [entry](WindowContext& c, GVariant*) { run(c, entry); });
    };
    // The same, unless a focused text field takes the key for itself.
    const auto text_or_command = [&](const char* name, TextCommand text,
                                     const WindowServices::Command WindowServices::*entry) {
        add_action(group, name, nullptr, weak, [win, text, entry](WindowContext& c, GVariant*) {
            if (forward_to_text_field(win, text)) return;
            run(c, entry);
        });
    };

    add_action(group, "next-step", nullptr, weak,
               [](WindowContext& c, GVariant*) { go_next_step(c); });
    add_action(group, "prev-step", nullptr, weak,
               [](WindowContext& c, GVariant*) { go_prev_step(c); });
    // The step dots send step index plus one, and any other parameter type is ignored.
    add_action(group, "goto-step", G_VARIANT_TYPE_INT32, weak, [](WindowContext& c, GVariant* p) {
        if (p && g_variant_is_of_type(p, G_VARIANT_TYPE_INT32))
            go_to_step(c, g_variant_get_int32(p));
    });
    // Ctrl+Return runs with the number still being typed, as the field shows it.
    add_action(group, "process", nullptr, weak, [win](WindowContext& c, GVariant*) {
        take_typed_number(win);
        // With nothing included, only a toast is shown and the processing service does not run.
        if (c.state.included_files().empty()) {
            c.toast("No images selected - go to Step 2 to add images");
            return;
        }
        run(c, &WindowServices::run_processing);
    });
    command("add-files", &WindowServices::open_file_chooser);
    add_action(group, "select-all-images", nullptr, weak, [win](WindowContext& c, GVariant*) {
        if (forward_to_text_field(win, TextCommand::SelectAll)) return;
        set_all_images(c, true);
    });
    add_action(group, "deselect-all-images", nullptr, weak, [win](WindowContext& c, GVariant*) {
        if (forward_to_text_field(win, TextCommand::SelectNone)) return;
        set_all_images(c, false);
    });
    add_action(group, "add-to-queue", nullptr, weak, [win](WindowContext& c, GVariant*) {
        take_typed_number(win);
        // The wizard is reset only when the queue grew, so an add that fails or is refused keeps
        // the user's input.
        const size_t before = c.state.batch_queue->batches().size();
        run(c, &WindowServices::add_current_batch_to_queue);
        // Queued: the wizard is ready for the next batch's images.
        if (c.state.batch_queue->batches().size() > before) reset_wizard(c);
    });
    command("process-queue", &WindowServices::process_queue);
    command("show-settings", &WindowServices::build_settings_dialog);
    command("show-history", &WindowServices::show_history_dialog);
    command("choose-output", &WindowServices::open_output_chooser);
    command("import-preset", &WindowServices::import_preset);
    command("save-preset", &WindowServices::save_preset_dialog);
    text_or_command("undo-last-batch", TextCommand::Undo, &WindowServices::undo_last_batch);
    command("show-shortcuts", &WindowServices::show_shortcuts_window);
    command("show-whats-new", &WindowServices::show_whats_new_dialog);
    text_or_command("paste-images", TextCommand::Paste,
                    &WindowServices::paste_images_from_clipboard);
    add_action(
        group, "load-external-files", G_VARIANT_TYPE_BYTESTRING_ARRAY, weak,
        [](WindowContext& c, GVariant* p) { load_external_files(c, external_files_from(p)); });

    gtk_widget_insert_action_group(win, "win", G_ACTION_GROUP(group));
    // The window's data holds the group's first reference and drops it with the window; the
    // inserted group takes a reference of its own.
    g_object_set_data_full(G_OBJECT(win), kWinGroupKey, group, g_object_unref);
    // Escape while typing a name or a text is no request to go back a step.
    keep_escape_in_text_fields(context.toast_overlay);

    // Going through the action makes the button behave exactly like the prev-step shortcut.
    connect<void(GtkButton*)>(context.back_button, "clicked", [](GtkButton* b) {
        gtk_widget_activate_action(GTK_WIDGET(b), "win.prev-step", nullptr);
    });
    connect<void(GtkButton*)>(context.next_button, "clicked", [weak](GtkButton* b) {
        auto c = weak.lock();
        if (!c) return;
        if (c->process_more) {
            reset_wizard(*c);
            return;
        }
        const auto& wizard = *c->state.wizard;
        // current_step counts from 0, so with 10 steps, step 9 is the last one and Next starts
        // processing instead of moving on.
        const bool last = wizard.current_step + 1 == wizard.total_steps;
        gtk_widget_activate_action(GTK_WIDGET(b), last ? "win.process" : "win.next-step", nullptr);
    });
}

}  // namespace zintavel::gtk
