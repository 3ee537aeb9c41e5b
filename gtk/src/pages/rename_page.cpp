/*
 * Builds the Rename page: an enable switch on top, then a name preview column beside a scrolled
 * column of controls. RenameControls holds the page's AppState copy, its widgets and the
 * FieldRows. sync() writes every control from JobConfig while rows.syncing is set, so the handlers
 * that on_text and connect_controls attach ignore those writes. Text edits store their field and
 * restart one shared 150 ms timer before the preview refreshes, while drop-down, counter and
 * counter-switch changes refresh it at once. The page's show callback re-syncs and refreshes, and
 * its destroy handler removes any pending timer.
 */
#include "pages/rename_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "compat/entry_row.hpp"
#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "pages/field_rows.hpp"
#include "pages/page_frame.hpp"
#include "pages/rename_preview_view.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {
namespace {

// Quiet time after the last keystroke before the preview is rebuilt. Each keystroke restarts it,
// so typing "abc" quickly gives one refresh, 150 ms after the "c".
constexpr unsigned kTypingDelayMs = 150;
// Minimum width requested for the name preview column, so the controls column cannot squeeze it
// out.
constexpr int kNamesMinWidth = 220;

// A label and its text. Presets use `name` as the button label and `text` as the whole template.
// Variables use `name` as the token to insert and `text` as its description.
struct Named {
    const char* name;
    const char* text;
};

// Each preset becomes a flat button. Clicking it replaces the entire template with `text` and puts
// the cursor at the end.
constexpr std::array<Named, 8> kTemplatePresets = {{
    {"Date + Name", "{date}_{name}.{ext}"},
    {"EXIF Date + Name", "{exif_date}_{name}.{ext}"},
    {"Sequential", "{name}_{counter:4}.{ext}"},
    {"Dimensions", "{name}_{width}x{height}.{ext}"},
    {"Camera + Date", "{camera}_{exif_date}_{counter:3}.{ext}"},
    {"Web-safe", "{name}_web.{ext}"},
    {"Date + Counter", "{date}_{counter:4}.{ext}"},
    {"Name + Size", "{name}_{width}x{height}_{counter:3}.{ext}"},
}};

// Each variable becomes a frameless button showing the token above its description. Clicking it
// inserts the token into the template at the cursor.
constexpr std::array<Named, 11> kVariables = {{
    {"{name}", "Original filename (no extension)"},
    {"{ext}", "Output file extension"},
    {"{original_ext}", "Original file extension"},
    {"{counter}", "Sequential counter number"},
    {"{counter:3}", "Counter, zero-padded to 3 digits"},
    {"{counter:4}", "Counter, zero-padded to 4 digits"},
    {"{date}", "Today's date (YYYY-MM-DD)"},
    {"{exif_date}", "Date photo was taken (from EXIF)"},
    {"{camera}", "Camera model (from EXIF)"},
    {"{width}", "Output image width in pixels"},
    {"{height}", "Output image height in pixels"},
}};

constexpr std::string_view kSpaceChoices[] = {"No change", "Underscores (_)", "Hyphens (-)",
                                              "Dots (.)",  "CamelCase",       "Remove spaces"};
constexpr std::string_view kSpecialChoices[] = {"Keep all",
                                                "Filesystem-safe (remove / \\ : * ? \" < > |)",
                                                "Web-safe (a-z, 0-9, -, _, .)",
                                                "Hyphens + underscores (a-z, 0-9, -, _)",
                                                "Hyphens only (a-z, 0-9, -)",
                                                "Alphanumeric only (a-z, 0-9)"};
constexpr std::string_view kCaseChoices[] = {"No change", "lowercase", "UPPERCASE", "Title Case"};
constexpr std::string_view kCounterPositions[] = {"Before prefix", "Before name", "After name",
                                                  "After suffix", "Replace name"};
// The three text-transformation drop-downs, each tied to one JobConfig field through choice_field.
// They are added to the Simple group in this order.
constexpr ChoiceRowSpec kTextChoiceRows[] = {
    {"Replace Spaces", "How to handle spaces in filenames", "", kSpaceChoices,
     choice_field<&JobConfig::rename_replace_spaces>()},
    {"Special Characters", "Filter non-standard characters from filenames", "", kSpecialChoices,
     choice_field<&JobConfig::rename_special_chars>()},
    {"Case Conversion", "Convert filename case", "", kCaseChoices,
     choice_field<&JobConfig::rename_case>()},
};
// Added inside the counter expander rather than to the group, so it sits with the other counter
// settings.
constexpr ChoiceRowSpec kCounterPositionRow{"Counter Position", "Where the counter number appears",
                                            "", kCounterPositions,
                                            choice_field<&JobConfig::rename_counter_position>()};

// A counter field's value as stored: cut toward zero into 0 .. 2^32 - 1.
uint32_t counter_value(double value) {
    // Clamping before the cast keeps the conversion in range, because converting an out-of-range
    // double to an unsigned integer is undefined. For example, -3.0 gives 0, 7.9 gives 7 and 5e9
    // gives 4294967295.
    return static_cast<uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}
// Both counter spin rows store through counter_value, so a negative or fractional entry is clipped
// and truncated before it reaches JobConfig.
constexpr NumberRowSpec kCounterRows[] = {
    {"Counter Start", "First number in sequence", "", "", kCounterStartRange,
     field_access<&JobConfig::rename_counter_start, double, &counter_value>()},
    {"Counter Padding", "Minimum digits (e.g., 3 = 001, 002, 003)", "", "", kCounterPaddingRange,
     field_access<&JobConfig::rename_counter_padding, double, &counter_value>()},
};

// The page's controls and what they share. Main thread only.
struct RenameControls {
    // Keeps its own AppState copy. config() dereferences that copy's job_config, so every write
    // lands where job_config points.
    explicit RenameControls(const AppState& s) : state(s), rows(s) {}

    AppState state;
    // The drop-down and counter rows; `rows.syncing` guards every control.
    FieldRows rows;
    // Set by build_rename_page right after construction. Every change handler calls refresh on it,
    // so it must be set before connect_controls runs.
    std::shared_ptr<RenamePreviewView> preview;
    // These widget pointers are filled in by enable_group and the two build_*_group functions.
    // They are null until then, and sync() needs all of them.
    GtkWidget* enable = nullptr;
    GtkWidget* prefix = nullptr;
    GtkWidget* suffix = nullptr;
    GtkWidget* counter = nullptr;
    GtkWidget* template_entry = nullptr;
    GtkWidget* find = nullptr;
    GtkWidget* replace = nullptr;
    // The one timer the text entries share; 0 when none is pending.
    guint typing_timer = 0;

    JobConfig& config() const { return *state.job_config; }

    // Removes any pending timer and starts a fresh one, so only the last edit in a burst refreshes
    // the preview. The callback zeroes typing_timer first, so neither the next call nor the page's
    // destroy handler removes a source that has already fired.
    void refresh_soon() {
        if (typing_timer != 0) g_source_remove(typing_timer);
        typing_timer = timeout_add_once(kTypingDelayMs, [this] {
            typing_timer = 0;
            preview->refresh();
        });
    }
    // Toggles the "error" style on the Find entry. It runs on each Find edit and from sync(), so a
    // pattern loaded from the settings is also marked.
    void mark_find(std::string_view pattern) const {
        if (find_pattern_is_valid(pattern))
            gtk_widget_remove_css_class(find, "error");
        else
            gtk_widget_add_css_class(find, "error");
    }
    // Every control from the job settings, as the job will use them.
    void sync() {
        // While this is set, the "changed" and notify handlers that the set calls below trigger
        // return early. Without it, they would write values back and queue refreshes.
        rows.syncing = true;
        const JobConfig c = config();
        compat::switch_row_set_active(enable, c.rename_enabled);
        gtk_editable_set_text(GTK_EDITABLE(prefix), c.rename_prefix.c_str());
        gtk_editable_set_text(GTK_EDITABLE(suffix), c.rename_suffix.c_str());
        // Only enables or disables the counter section. Whether it is opened is set separately, by
        // build_rename_page and reset_to_defaults.
        adw_expander_row_set_enable_expansion(ADW_EXPANDER_ROW(counter), c.rename_counter_enabled);
        rows.show(c);
        gtk_editable_set_text(GTK_EDITABLE(template_entry), c.rename_template.c_str());
        gtk_editable_set_text(GTK_EDITABLE(find), c.rename_find.c_str());
        gtk_editable_set_text(GTK_EDITABLE(replace), c.rename_replace.c_str());
        mark_find(c.rename_find);
        rows.syncing = false;
    }
};

GtkWidget* entry_row(const char* title, const char* tooltip) {
    GtkWidget* row = compat::entry_row_new(title);
    gtk_widget_set_tooltip_text(row, tooltip);
    return row;
}

// Stores each edit through the member pointer, so one handler serves all five entries. Only the
// Find field also updates its error style. For example, typing in Prefix updates rename_prefix on
// every keystroke, but the preview refreshes only once typing pauses.
void on_text(const std::shared_ptr<RenameControls>& ui, GtkWidget* entry,
             std::string JobConfig::*field) {
    connect<void(GtkEditable*)>(entry, "changed", [ui, field](GtkEditable* e) {
        if (ui->rows.syncing) return;
        const std::string text = gtk_editable_get_text(e);
        if (field == &JobConfig::rename_find) ui->mark_find(text);
        ui->config().*field = text;
        ui->refresh_soon();
    });
}

// A non-selectable flow box of buttons, at most `max_per_line` per line: 6 for the presets and 3
// for the variables.
GtkWidget* chip_box(int max_per_line) {
    GtkWidget* flow = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_NONE);
    // One per line at the least: large text in a narrow window scrolled two sideways.
    gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(flow), 1);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), static_cast<guint>(max_per_line));
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(flow), 4);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(flow), 4);
    gtk_widget_set_margin_top(flow, 4);
    gtk_widget_set_margin_bottom(flow, 4);
    gtk_widget_set_margin_start(flow, 12);
    gtk_widget_set_margin_end(flow, 12);
    return flow;
}

// Wraps a flow box in an inert list row, so it can sit among the expander's rows under an
// accessible name.
GtkWidget* chip_row(GtkWidget* flow, const char* name) {
    GtkWidget* row = gtk_list_box_row_new();
    set_accessible_label(row, name);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), flow);
    return row;
}

// Creates the prefix, suffix and counter widgets and adds the drop-down and spin rows through
// FieldRows. Those rows refresh the preview immediately rather than waiting for the typing timer.
GtkWidget* build_simple_group(const std::shared_ptr<RenameControls>& ui) {
    GtkWidget* group = compat::preferences_group_new(
        "Simple Rename", "Add prefix, suffix, and text transformations");
    ui->prefix = entry_row("Prefix", "Text added before the original filename");
    ui->suffix = entry_row("Suffix", "Text added after the original filename");
    for (GtkWidget* row : {ui->prefix, ui->suffix})
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    for (const ChoiceRowSpec& spec : kTextChoiceRows)
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group),
                                  ui->rows.add(spec, [ui] { ui->preview->refresh(); }));

    ui->counter = adw_expander_row_new();
    compat::row_set_title(ui->counter, "Add Sequential Counter");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(ui->counter),
                                  "Append a numbered sequence to filenames");
    // The enable switch drives the row's enable-expansion property, which connect_controls copies
    // into rename_counter_enabled.
    adw_expander_row_set_show_enable_switch(ADW_EXPANDER_ROW(ui->counter), TRUE);
    set_expander_switch_label(ui->counter, "Add Sequential Counter");
    adw_expander_row_add_row(ADW_EXPANDER_ROW(ui->counter),
                             ui->rows.add(kCounterPositionRow, [ui] { ui->preview->refresh(); }));
    for (const NumberRowSpec& spec : kCounterRows) {
        GtkWidget* row = ui->rows.add(spec, [ui] { ui->preview->refresh(); });
        // Both fields as wide, whatever their ranges.
        gtk_editable_set_width_chars(GTK_EDITABLE(compat::spin_row_get_spin_button(row)), 6);
        adw_expander_row_add_row(ADW_EXPANDER_ROW(ui->counter), row);
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), ui->counter);
    return group;
}

// Builds two expanders whose open state is remembered under their own section keys. It creates the
// template, find and replace entries that sync() and on_text rely on.
GtkWidget* build_advanced_group(const std::shared_ptr<RenameControls>& ui) {
    GtkWidget* group = compat::preferences_group_new("Advanced", nullptr);
    GtkWidget* engine = adw_expander_row_new();
    compat::row_set_title(engine, "Template Engine and Find/Replace");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(engine),
                                  "Advanced rename options with variables and regex");
    remember_section_expanded(engine, ui->state, section_keys::kRenameAdvanced);
    ui->template_entry =
        entry_row("Template", "Use variables like {name}, {date}, {counter:3} to build filenames");
    adw_expander_row_add_row(ADW_EXPANDER_ROW(engine), ui->template_entry);
    GtkWidget* presets = chip_box(6);
    for (const auto& preset : kTemplatePresets) {
        GtkWidget* chip = gtk_button_new_with_label(preset.name);
        gtk_widget_set_tooltip_text(chip, preset.text);
        gtk_widget_add_css_class(chip, "flat");
        // set_text fires the entry's "changed" signal, so on_text stores the preset and schedules
        // a refresh. Position -1 puts the cursor at the end.
        connect<void(GtkButton*)>(chip, "clicked", [ui, text = preset.text](GtkButton*) {
            gtk_editable_set_text(GTK_EDITABLE(ui->template_entry), text);
            gtk_editable_set_position(GTK_EDITABLE(ui->template_entry), -1);
        });
        flow_box_append_labelled(presets, chip, preset.name);
    }
    adw_expander_row_add_row(ADW_EXPANDER_ROW(engine), chip_row(presets, "Template presets"));
    ui->find = entry_row("Find (regex)", "Regular expression pattern to match in filenames");
    ui->replace = entry_row("Replace with", "Replacement text for matched pattern");
    adw_expander_row_add_row(ADW_EXPANDER_ROW(engine), ui->find);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(engine), ui->replace);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), engine);

    GtkWidget* variables = adw_expander_row_new();
    compat::row_set_title(variables, "Available Variables");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(variables),
                                  "Click to insert at cursor position in template");
    remember_section_expanded(variables, ui->state, section_keys::kRenameVariables);
    GtkWidget* chips = chip_box(3);
    for (const auto& variable : kVariables) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
        GtkWidget* name = gtk_label_new(variable.name);
        gtk_widget_add_css_class(name, "monospace");
        gtk_widget_add_css_class(name, "caption");
        gtk_widget_set_halign(name, GTK_ALIGN_START);
        GtkWidget* what = gtk_label_new(variable.text);
        gtk_widget_add_css_class(what, "dim-label");
        gtk_widget_add_css_class(what, "caption");
        gtk_widget_set_halign(what, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(box), name);
        gtk_box_append(GTK_BOX(box), what);
        GtkWidget* chip = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(chip), box);
        gtk_button_set_has_frame(GTK_BUTTON(chip), FALSE);
        const std::string label = fmt::format("Insert {} - {}", variable.name, variable.text);
        set_accessible_label(chip, label.c_str());
        // insert_at_cursor returns both the new text and the cursor position to restore. Setting
        // the text again goes through on_text, so the template is stored and the preview refreshed
        // as if it were typed.
        connect<void(GtkButton*)>(chip, "clicked", [ui, text = variable.name](GtkButton*) {
            GtkEditable* entry = GTK_EDITABLE(ui->template_entry);
            const Insertion result = insert_at_cursor(gtk_editable_get_text(entry),
                                                      gtk_editable_get_position(entry), text);
            gtk_editable_set_text(entry, result.text.c_str());
            gtk_editable_set_position(entry, result.cursor);
        });
        flow_box_append_labelled(chips, chip, label.c_str());
    }
    adw_expander_row_add_row(ADW_EXPANDER_ROW(variables), chip_row(chips, "Template variables"));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), variables);
    return group;
}

// Every rename option back to the job's defaults; the switch stays as it is.
void reset_to_defaults(RenameControls& ui) {
    // Resets every rename field except rename_enabled.
    JobConfig& c = ui.config();
    const JobConfig defaults;
    for (auto field :
         {&JobConfig::rename_prefix, &JobConfig::rename_suffix, &JobConfig::rename_template,
          &JobConfig::rename_find, &JobConfig::rename_replace})
        c.*field = defaults.*field;
    c.rename_counter_enabled = defaults.rename_counter_enabled;
    c.rename_counter_start = defaults.rename_counter_start;
    c.rename_counter_padding = defaults.rename_counter_padding;
    c.rename_counter_position = defaults.rename_counter_position;
    c.rename_replace_spaces = defaults.rename_replace_spaces;
    c.rename_special_chars = defaults.rename_special_chars;
    c.rename_case = defaults.rename_case;
    // sync() runs with syncing set, so none of its writes trigger a handler. That is why the
    // counter is collapsed and the preview refreshed explicitly below.
    ui.sync();
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(ui.counter), FALSE);
    ui.preview->refresh();
}

// The switch row reads and writes rename_enabled on its own, through enable_switch_row. The
// controls' handlers do not touch it.
GtkWidget* enable_group(RenameControls& ui) {
    GtkWidget* group = adw_preferences_group_new();
    gtk_widget_set_margin_start(group, 12);
    gtk_widget_set_margin_end(group, 12);
    gtk_widget_set_margin_top(group, 12);
    ui.enable = enable_switch_row(ui.state, &JobConfig::rename_enabled, "Enable Rename",
                                  "Rename output files with prefix, suffix, or template",
                                  "Toggle file renaming on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), ui.enable);
    return group;
}

// The groups and the reset button, scrolled.
GtkWidget* controls_column(const std::shared_ptr<RenameControls>& ui) {
    // The controls column, holding the Simple and Advanced groups and a reset button.
    GtkWidget* scroller = gtk_scrolled_window_new();
    // As wide as the controls like where there is room; narrow windows (half
    // a small screen) scroll them sideways instead of growing.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    // Asks for the controls' natural width where there is room. kControlsMinWidth is the floor in
    // a narrow window, and the content scrolls sideways beyond it.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_widget_set_size_request(scroller, kControlsMinWidth, -1);
    GtkWidget* controls = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(controls, 12);
    gtk_widget_set_margin_end(controls, 4);
    gtk_box_append(GTK_BOX(controls), build_simple_group(ui));
    gtk_box_append(GTK_BOX(controls), build_advanced_group(ui));
    GtkWidget* reset = gtk_button_new_with_label("Reset to defaults");
    gtk_widget_set_tooltip_text(reset, "Reset all rename options to their defaults");
    gtk_widget_set_halign(reset, GTK_ALIGN_START);
    gtk_widget_set_margin_top(reset, 4);
    gtk_widget_add_css_class(reset, "pill");
    connect<void(GtkButton*)>(reset, "clicked", [ui](GtkButton*) { reset_to_defaults(*ui); });
    gtk_box_append(GTK_BOX(controls), reset);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), controls);
    return scroller;
}

// The text entries and the counter switch, connected once they show the settings.
void connect_controls(const std::shared_ptr<RenameControls>& ui) {
    on_text(ui, ui->prefix, &JobConfig::rename_prefix);
    on_text(ui, ui->suffix, &JobConfig::rename_suffix);
    on_text(ui, ui->template_entry, &JobConfig::rename_template);
    on_text(ui, ui->find, &JobConfig::rename_find);
    on_text(ui, ui->replace, &JobConfig::rename_replace);
    connect<void(GObject*, GParamSpec*)>(
        ui->counter, "notify::enable-expansion", [ui](GObject* row, GParamSpec*) {
            if (ui->rows.syncing) return;
            ui->config().rename_counter_enabled =
                adw_expander_row_get_enable_expansion(ADW_EXPANDER_ROW(row));
            ui->preview->refresh();
        });
}

}  // namespace

// Order matters here. The preview is created first because every handler refreshes it, the widgets
// are built next, sync() then fills them, and the handlers are connected last.
PageHandle build_rename_page(const PageContext& context) {
    auto ui = std::make_shared<RenameControls>(context.state);
    ui->preview = RenamePreviewView::create(context.state);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(body, TRUE);
    // As wide as the other preview pages in a wide window.
    GtkWidget* root = readable_width(body, kPreviewPageWidth);
    gtk_widget_set_vexpand(root, TRUE);
    gtk_box_append(GTK_BOX(body), enable_group(*ui));
    GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    // Applies the same 12 px margin to all four sides of the two-column row.
    for (auto set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                     gtk_widget_set_margin_start, gtk_widget_set_margin_end})
        set(columns, 12);
    gtk_widget_set_vexpand(columns, TRUE);
    // In half a small screen the names keep a fair share beside the controls.
    gtk_widget_set_size_request(ui->preview->root(), kNamesMinWidth, -1);
    gtk_box_append(GTK_BOX(columns), ui->preview->root());
    gtk_box_append(GTK_BOX(columns), controls_column(ui));
    gtk_box_append(GTK_BOX(body), columns);

    // Controls are set before their handlers connect: building writes nothing.
    ui->sync();
    // Opens the counter section only when a saved counter is already enabled, so an unused counter
    // starts collapsed.
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(ui->counter),
                                  ui->config().rename_counter_enabled);
    ui->preview->refresh();
    connect_controls(ui);

    // Wraps the width-limited root as this step's navigation page.
    GtkWidget* page = context.navigation_page(root);
    // The page owns the controls' shared state; a pending timer dies with it.
    connect<void(GtkWidget*)>(page, "destroy", [ui](GtkWidget*) {
        if (ui->typing_timer != 0) g_source_remove(ui->typing_timer);
        ui->typing_timer = 0;
    });
    // Runs each time the page is shown. The job settings may have changed elsewhere, so it
    // re-reads every control from them and rebuilds the preview.
    return {page, [ui] {
                ui->sync();
                ui->preview->refresh();
            }};
}

}  // namespace zintavel::gtk::steps
