/*
 * Finds toplevel windows, preferences rows, buttons and label texts by walking widget trees, and
 * drives the window under test through its action group, emitted clicks and a drained main loop.
 * spoken_name builds the name a screen reader gives a widget: from its accessible label, the entry
 * holding it, a row title, or a check-button or button label. focus_fault reuses spoken_name to
 * judge the focused widget, then checks that it is drawn and lies inside every scrolled window
 * around it. open_window must write the first-run flag to the stored config before build_ui, so
 * the new window reads it.
 */
#include "gtk_dialogs_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "compat/plain_text.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk::testing {

using namespace std::chrono_literals;

GtkWidget* find_toplevel(std::string_view title) {
    GListModel* list = gtk_window_get_toplevels();
    const guint n = g_list_model_get_n_items(list);
    GtkWidget* found = nullptr;
    for (guint i = 0; i < n && !found; ++i) {
        // g_list_model_get_item hands back a new reference, released below even for the match; the
        // toplevel list keeps its own reference, so the returned pointer stays usable.
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
        const char* t = gtk_window_get_title(w);
        // Hidden windows are skipped, so a dialog that is closing but still listed under the same
        // title does not match.
        if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w))) found = GTK_WIDGET(w);
        g_object_unref(w);
    }
    return found;
}

GtkWidget* find_row(GtkWidget* root, std::string_view title) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        // The walk visits every widget; the guard keeps the first match in walk order.
        if (!found && ADW_IS_PREFERENCES_ROW(w) && compat::row_get_title(w) == title) found = w;
    });
    return found;
}

GtkWidget* find_button(GtkWidget* root, std::string_view label) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (found || !GTK_IS_BUTTON(w)) return;
        const char* l = gtk_button_get_label(GTK_BUTTON(w));
        if (l && label == l) found = w;
    });
    return found;
}

void click_button(GtkWidget* root, std::string_view label) {
    GtkWidget* button = find_button(root, label);
    // ASSERT_NE in a void helper returns only from click_button, not from the calling test.
    ASSERT_NE(button, nullptr) << label;
    g_signal_emit_by_name(button, "clicked");
    // Draining lets the click's handlers finish before the caller checks their effects.
    drain_main_loop();
}

std::vector<std::string> label_texts(GtkWidget* root) {
    std::vector<std::string> out;
    walk_widgets(root, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    });
    return out;
}

std::string spoken_name(GtkWidget* w) {
    if (!w) return {};
    // An accessible label wins over every other source below.
    if (std::string label = accessible_label(w); !label.empty()) return label;
    GtkWidget* parent = gtk_widget_get_parent(w);
    // A text field's text is read as the field that holds it.
    if (GTK_IS_TEXT(w))
        return parent && (GTK_IS_ENTRY(parent) || GTK_IS_SPIN_BUTTON(parent) ||
                          GTK_IS_PASSWORD_ENTRY(parent) || GTK_IS_SEARCH_ENTRY(parent))
                   ? spoken_name(parent)
                   : std::string();
    if (ADW_IS_PREFERENCES_ROW(w)) return compat::row_get_title(w);
    // A control that a row activates, such as its switch, is read as the row's title; other
    // widgets inside the row fall through.
    if (GtkWidget* row = gtk_widget_get_ancestor(w, ADW_TYPE_ACTION_ROW);
        row && adw_action_row_get_activatable_widget(ADW_ACTION_ROW(row)) == w)
        return compat::row_get_title(row);
    if (GTK_IS_CHECK_BUTTON(w) && gtk_check_button_get_label(GTK_CHECK_BUTTON(w)))
        return gtk_check_button_get_label(GTK_CHECK_BUTTON(w));
    if (GTK_IS_BUTTON(w)) {
        // An empty label falls through to the first GtkLabel inside the button, for buttons whose
        // child holds the text.
        if (const char* label = gtk_button_get_label(GTK_BUTTON(w)); label && *label) return label;
        GtkWidget* inner = find_widget_by_type(w, GTK_TYPE_LABEL);
        return inner ? gtk_label_get_text(GTK_LABEL(inner)) : "";
    }
    return {};
}

std::string focus_fault(GtkWindow* window) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus) return "nothing is focused";
    const std::string what =
        fmt::format("{} \"{}\"", G_OBJECT_TYPE_NAME(focus), spoken_name(focus));
    if (spoken_name(focus).empty()) return what + " has no name";
    if (!gtk_widget_get_mapped(focus) || !gtk_widget_is_drawable(focus))
        return what + " is not shown";
    // The next search starts from the scroller's parent because gtk_widget_get_ancestor can return
    // the widget itself, which would repeat the same scroller forever.
    for (GtkWidget* s = gtk_widget_get_ancestor(focus, GTK_TYPE_SCROLLED_WINDOW); s;
         s = gtk_widget_get_ancestor(gtk_widget_get_parent(s), GTK_TYPE_SCROLLED_WINDOW)) {
        graphene_rect_t r;
        // Fails when the focus and the scroller share no place in one tree to measure from.
        if (!gtk_widget_compute_bounds(focus, s, &r)) return what + " has no place";
        const float height = static_cast<float>(gtk_widget_get_height(s));
        const float width = static_cast<float>(gtk_widget_get_width(s));
        // Half a pixel absorbs fractional layout rounding at the view's edges.
        constexpr float kSlack = 0.5f;
        // What is taller than the view need only start in it.
        const float bottom = std::min(r.origin.y + r.size.height, r.origin.y + height);
        if (r.origin.y < -kSlack || bottom > height + kSlack || r.origin.x < -kSlack ||
            r.origin.x + std::min(r.size.width, width) > width + kSlack)
            return fmt::format("{} lies outside its scrolled view: {}x{} at {},{} in {}x{}", what,
                               r.size.width, r.size.height, r.origin.x, r.origin.y, width, height);
    }
    return {};
}

GtkWindow* GtkDialogTest::open_window(bool first_run_done) {
    if (first_run_done) {
        config::AppConfig settings;
        // Starts from the stored config when one loads, so only the first-run flag changes;
        // otherwise it starts from defaults.
        if (auto loaded = storage::ConfigStore().load()) settings = *loaded;
        settings.first_run_complete = true;
        EXPECT_TRUE(storage::ConfigStore().save(settings));
    }
    GtkWindow* w = build_ui(test_application());
    // A width above zero means the window has been allocated, so dialogs opened next have a parent
    // that is laid out.
    pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; });
    drain_main_loop();
    return w;
}

void GtkDialogTest::act(GtkWindow* w, const char* action, GVariant* param) {
    // The window's actions are reached through a group stored on it as object data under
    // kWinGroupKey.
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
    g_action_group_activate_action(group, action, param);
}

void GtkDialogTest::snapshot(GtkWidget* widget, const char* name) const {
    pump_until([&] { return gtk_widget_get_width(widget) > 0; });
    drain_main_loop();
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    // The environment variable, when set, replaces the test's home folder as the destination.
    const std::filesystem::path out = (dir ? std::filesystem::path(dir) : home_) / name;
    EXPECT_TRUE(save_snapshot_png(widget, out)) << name;
}

}  // namespace zintavel::gtk::testing
