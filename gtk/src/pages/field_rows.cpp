/*
 * Builds each kind of settings row from its spec and binds it both ways to one JobConfig field.
 * Every add creates the widget and sets it from the stored config. It keeps a show closure in
 * shows_ so that show can later reset all rows at once, then connects a handler that writes user
 * changes back and runs the optional changed callback. The shared syncing flag separates the two
 * directions: while it is set, handlers return without writing, so values pushed in by show never
 * echo back into the config. Handlers also capture a copy of the alive_ flag, so a row that
 * outlives its FieldRows writes nothing.
 */
#include "pages/field_rows.hpp"

#include <adwaita.h>

#include "compat/combo_row.hpp"
#include "compat/entry_row.hpp"
#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "pages/page_frame.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

namespace {

// The text as a C string for GTK, or null for an empty one.
struct CText {
    // The view is copied into an owned std::string so GTK gets a terminated string. The pointer
    // from get lives only as long as this object, so it must be used within the same full
    // expression, as every call below does.
    explicit CText(std::string_view text) : text_(text), empty_(text.empty()) {}
    const char* get() const { return empty_ ? nullptr : text_.c_str(); }
    std::string text_;
    bool empty_;
};

// An empty tooltip leaves any tooltip already on the widget in place rather than clearing it.
void set_tooltip(GtkWidget* widget, std::string_view tooltip) {
    if (!tooltip.empty()) gtk_widget_set_tooltip_text(widget, std::string(tooltip).c_str());
}

}  // namespace

GtkWidget* FieldRows::add(const SwitchRowSpec& spec, std::function<void()> changed) {
    GtkWidget* row = compat::switch_row_new(CText(spec.title).get(), CText(spec.subtitle).get());
    set_tooltip(row, spec.tooltip);
    // The widget and member pointer are captured by value, so the closure stays usable after spec
    // is gone.
    auto show_row = [row, field = spec.field](const JobConfig& c) {
        compat::switch_row_set_active(row, c.*field);
    };
    // The first value is set before the toggled handler is connected, so it cannot be written
    // back.
    show_row(*state_.job_config);
    shows_.push_back(show_row);
    compat::switch_row_on_toggled(
        row, [this, alive = alive_, field = spec.field, changed = std::move(changed)](bool active) {
            // alive is a shared copy that can still be read after this FieldRows is destroyed.
            // syncing, which lives in the object, is read only when alive is true.
            if (!*alive || syncing) return;
            (*state_.job_config).*field = active;
            if (changed) changed();
        });
    return row;
}

GtkWidget* FieldRows::add(const ChoiceRowSpec& spec, std::function<void()> changed) {
    GtkWidget* row =
        compat::combo_row_new(CText(spec.title).get(), CText(spec.subtitle).get(),
                              std::vector<std::string>(spec.items.begin(), spec.items.end()));
    // The chosen item's text is also shown as the row's subtitle.
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(row), TRUE);
    set_tooltip(row, spec.tooltip);
    // A stored index past the items shows the first.
    auto show_row = [row, get = spec.field.get, count = spec.items.size()](const JobConfig& c) {
        const uint32_t index = get(c);
        adw_combo_row_set_selected(ADW_COMBO_ROW(row), index < count ? index : 0);
    };
    // The previous value is saved and restored rather than cleared, so an add made during an outer
    // sync leaves syncing set.
    const bool was = syncing;
    syncing = true;
    show_row(*state_.job_config);
    syncing = was;
    shows_.push_back(show_row);
    connect<void(GObject*, GParamSpec*)>(row, "notify::selected",
                                         [this, alive = alive_, set = spec.field.set,
                                          changed = std::move(changed)](GObject* r, GParamSpec*) {
                                             if (!*alive || syncing) return;
                                             const guint selected =
                                                 adw_combo_row_get_selected(ADW_COMBO_ROW(r));
                                             // GTK_INVALID_LIST_POSITION means nothing is
                                             // selected, and it is never written as an index.
                                             if (selected == GTK_INVALID_LIST_POSITION) return;
                                             set(*state_.job_config, selected);
                                             if (changed) changed();
                                         });
    return row;
}

GtkWidget* FieldRows::add(const NumberRowSpec& spec, std::function<void()> changed) {
    const FieldRange& r = spec.range;
    GtkWidget* row = compat::spin_row_new(CText(spec.title).get(), CText(spec.subtitle).get(),
                                          r.lower, r.upper, r.step, 0);
    GtkSpinButton* spin = compat::spin_row_get_spin_button(row);
    // step is the arrow increment and page the Page Up/Down one, both taken from the field's
    // range.
    gtk_spin_button_set_increments(spin, r.step, r.page);
    set_tooltip(row, spec.tooltip);
    if (!spec.accessible.empty())
        set_accessible_label(GTK_WIDGET(spin), std::string(spec.accessible).c_str());
    auto show_row = [row, read = spec.field.read](const JobConfig& c) {
        compat::spin_row_set_value(row, read(c));
    };
    const bool was = syncing;
    syncing = true;
    show_row(*state_.job_config);
    syncing = was;
    shows_.push_back(show_row);
    compat::spin_row_on_value_changed(row, [this, alive = alive_, write = spec.field.write,
                                            changed = std::move(changed)](double value) {
        if (!*alive || syncing) return;
        // write converts the double to the stored type, through field_access's static_cast or its
        // convert function.
        write(*state_.job_config, value);
        if (changed) changed();
    });
    return row;
}

GtkWidget* FieldRows::add(const TextRowSpec& spec, std::function<void()> changed) {
    // Text rows have no subtitle, so only the title is passed.
    GtkWidget* row = compat::entry_row_new(std::string(spec.title).c_str());
    set_tooltip(row, spec.tooltip);
    // Set only when it differs, so the cursor stays where it is.
    auto show_row = [row, field = spec.field](const JobConfig& c) {
        if (c.*field != gtk_editable_get_text(GTK_EDITABLE(row)))
            gtk_editable_set_text(GTK_EDITABLE(row), (c.*field).c_str());
    };
    const bool was = syncing;
    syncing = true;
    show_row(*state_.job_config);
    syncing = was;
    shows_.push_back(show_row);
    connect<void(GtkEditable*)>(
        row, "changed",
        [this, alive = alive_, field = spec.field, changed = std::move(changed)](GtkEditable* e) {
            if (!*alive || syncing) return;
            (*state_.job_config).*field = gtk_editable_get_text(e);
            if (changed) changed();
        });
    return row;
}

// Closures run in the order their rows were added. Each one holds its own widget, so config need
// not be the state's own JobConfig.
void FieldRows::show(const JobConfig& config) {
    const bool was = syncing;
    syncing = true;
    for (const auto& show_row : shows_)
        show_row(config);
    syncing = was;
}

}  // namespace zintavel::gtk::steps
