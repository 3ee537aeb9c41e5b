#include "window/window_actions.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <algorithm>

#include "compat/navigation_view.hpp"
#include "support/gobject_ptr.hpp"
#include "support/text_field_keys.hpp"
#include "support/utils.hpp"
#include "window/window_hooks.hpp"

namespace zintavel::gtk {
namespace {

template <typename F>
void add_action(GSimpleActionGroup* group, const char* name, const GVariantType* type, F handler) {
    GSimpleAction* action = g_simple_action_new(name, type);
    connect<void(GSimpleAction*, GVariant*)>(action, "activate", std::move(handler));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

// The Images page's "loaded" stack child, if the page has one.
GtkWidget* loaded_images_child(const WizardUi& ui) {
    if (ui.pages.size() < 2) return nullptr;
    GtkWidget* body = compat::navigation_page_get_child(ui.pages[1]);
    if (!body || !GTK_IS_STACK(body)) return nullptr;
    return gtk_stack_get_child_by_name(GTK_STACK(body), "loaded");
}

void set_all_images(const WizardUi& ui, bool included) {
    if (included)
        ui.state.excluded_files->clear();
    else
        ui.state.excluded_files->insert(ui.state.loaded_files->begin(),
                                        ui.state.loaded_files->end());
    GtkWidget* loaded = loaded_images_child(ui);
    if (!loaded) return;
    *ui.state.bulk_selection_update = true;
    set_all_checkboxes_in(loaded, included);
    *ui.state.bulk_selection_update = false;
    if (auto& hook = window_hooks().update_images_count_label)
        hook(ui, ui.state.loaded_files->size());
}

void load_external_files(const WizardUi& ui, std::string_view text) {
    const auto paths = existing_paths_from_lines(text);
    if (paths.empty()) return;
    auto& loaded = *ui.state.loaded_files;
    size_t added = 0;
    for (const auto& p : paths) {
        if (std::find(loaded.begin(), loaded.end(), p) != loaded.end()) continue;
        loaded.push_back(p);
        ++added;
    }
    if (auto& hook = window_hooks().update_images_count_label) hook(ui, loaded.size());
    show_toast(ui.toast_overlay, fmt::format("{} images added from file manager", added));

    auto& wizard = *ui.state.wizard;
    if (wizard.current_step <= 1 && ui.pages.size() > 1) {
        wizard.current_step = 1;
        wizard.visited[1] = true;
        ui.step_indicator->set_current(1);
        compat::navigation_view_push(ui.nav_view, ui.pages[1]);
    }
}

}  // namespace

std::vector<std::filesystem::path> existing_paths_from_lines(std::string_view text) {
    std::vector<std::filesystem::path> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.empty()) continue;
        std::error_code ec;
        const std::filesystem::path p(line);
        if (std::filesystem::exists(p, ec) && !ec) out.push_back(p);
    }
    return out;
}

void set_all_checkboxes_in(GtkWidget* root, bool active) {
    walk_widgets(root, [active](GtkWidget* w) {
        if (GTK_IS_CHECK_BUTTON(w)) gtk_check_button_set_active(GTK_CHECK_BUTTON(w), active);
    });
}

void install_window_actions(GtkWindow* window, const WizardUi& ui) {
    GSimpleActionGroup* group = g_simple_action_group_new();
    auto* win = GTK_WIDGET(window);
    auto& hooks = window_hooks();
    const auto window_hook = [window](const std::function<void(GtkWindow*)>& hook) {
        if (hook) hook(window);
    };

    add_action(group, "next-step", nullptr, [ui](GSimpleAction*, GVariant*) { go_next_step(ui); });
    add_action(group, "prev-step", nullptr, [ui](GSimpleAction*, GVariant*) { go_prev_step(ui); });
    add_action(group, "goto-step", G_VARIANT_TYPE_INT32, [ui](GSimpleAction*, GVariant* p) {
        if (p && g_variant_is_of_type(p, G_VARIANT_TYPE_INT32))
            go_to_step(ui, g_variant_get_int32(p));
    });
    add_action(group, "process", nullptr, [ui, window, &hooks](GSimpleAction*, GVariant*) {
        if (ui.state.included_files().empty()) {
            show_toast(ui.toast_overlay, "No images selected - go to Step 2 to add images");
            return;
        }
        if (hooks.run_processing) hooks.run_processing(window, ui);
    });
    add_action(group, "add-files", nullptr, [ui, window, &hooks](GSimpleAction*, GVariant*) {
        if (hooks.open_file_chooser) hooks.open_file_chooser(window, ui);
    });
    add_action(group, "select-all-images", nullptr, [ui, win](GSimpleAction*, GVariant*) {
        if (forward_to_text_field(win, TextCommand::SelectAll)) return;
        set_all_images(ui, true);
    });
    add_action(group, "deselect-all-images", nullptr, [ui, win](GSimpleAction*, GVariant*) {
        if (forward_to_text_field(win, TextCommand::SelectNone)) return;
        set_all_images(ui, false);
    });
    add_action(group, "show-settings", nullptr, [window_hook, &hooks](GSimpleAction*, GVariant*) {
        window_hook(hooks.build_settings_dialog);
    });
    add_action(group, "show-history", nullptr, [window_hook, &hooks](GSimpleAction*, GVariant*) {
        window_hook(hooks.show_history_dialog);
    });
    add_action(group, "choose-output", nullptr, [ui, window, &hooks](GSimpleAction*, GVariant*) {
        if (hooks.open_output_chooser) hooks.open_output_chooser(window, ui);
    });
    add_action(group, "import-preset", nullptr, [ui, window, &hooks](GSimpleAction*, GVariant*) {
        if (hooks.import_preset) hooks.import_preset(window, ui);
    });
    add_action(group, "save-preset", nullptr, [ui, window, &hooks](GSimpleAction*, GVariant*) {
        if (hooks.save_preset_dialog) hooks.save_preset_dialog(window, ui);
    });
    add_action(group, "undo-last-batch", nullptr, [ui, win, &hooks](GSimpleAction*, GVariant*) {
        if (forward_to_text_field(win, TextCommand::Undo)) return;
        if (hooks.undo_last_batch) hooks.undo_last_batch(ui);
    });
    add_action(group, "show-shortcuts", nullptr, [window_hook, &hooks](GSimpleAction*, GVariant*) {
        window_hook(hooks.show_shortcuts_window);
    });
    add_action(group, "show-whats-new", nullptr, [window_hook, &hooks](GSimpleAction*, GVariant*) {
        window_hook(hooks.show_whats_new_dialog);
    });
    add_action(group, "paste-images", nullptr, [ui, win, &hooks](GSimpleAction*, GVariant*) {
        if (forward_to_text_field(win, TextCommand::Paste)) return;
        if (hooks.paste_images_from_clipboard) hooks.paste_images_from_clipboard(ui);
    });
    add_action(group, "load-external-files", G_VARIANT_TYPE_STRING,
               [ui](GSimpleAction*, GVariant* p) {
                   if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE_STRING)) return;
                   load_external_files(ui, g_variant_get_string(p, nullptr));
               });

    gtk_widget_insert_action_group(win, "win", G_ACTION_GROUP(group));
    g_object_set_data_full(G_OBJECT(win), kWinGroupKey, group, g_object_unref);

    connect<void(GtkButton*)>(ui.back_button, "clicked", [ui](GtkButton* b) {
        gtk_widget_activate_action(GTK_WIDGET(b), "win.prev-step", nullptr);
    });
    connect<void(GtkButton*)>(ui.next_button, "clicked", [ui](GtkButton* b) {
        const char* label = gtk_button_get_label(b);
        if (label && std::string_view(label) == "Process More") {
            reset_wizard(ui);
            return;
        }
        const auto& wizard = *ui.state.wizard;
        const bool last = wizard.current_step + 1 == wizard.total_steps;
        gtk_widget_activate_action(GTK_WIDGET(b), last ? "win.process" : "win.next-step", nullptr);
    });
}

}  // namespace zintavel::gtk
