// The Convert step: one output format for every image from a grid of cards,
// the formats the engine does not write yet, progressive JPEG, and a
// per-input-format override for the formats that are loaded.
#include "pages/convert_page.hpp"

#include <fmt/format.h>

#include "compat/combo_row.hpp"
#include "compat/plain_text.hpp"
#include "pages/field_rows.hpp"
#include "pages/output_style.hpp"
#include "pages/page_frame.hpp"
#include "state/forms/convert_choices.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/single_tab_stop.hpp"

namespace zintavel::gtk::steps {

namespace {

// This is the spec for the only switch in the JPEG Encoding group. FieldRows builds it from the
// spec and shows it from JobConfig::progressive_jpeg through the member pointer.
constexpr SwitchRowSpec kProgressiveRow{
    "Progressive JPEG", "Loads gradually in browsers, slightly larger file size",
    "Creates JPEG files that load gradually in web browsers", &JobConfig::progressive_jpeg};

// Owned by a shared_ptr that is attached to the page with set_data. Signal handlers hold only weak
// pointers, so they do nothing once it is gone.
struct ConvertPage {
    explicit ConvertPage(const AppState& s) : state(s), rows(s) {}

    AppState state;
    // The progressive JPEG switch.
    FieldRows rows;
    GtkWidget* page = nullptr;
    GtkWidget* enable_row = nullptr;
    GtkWidget* flow = nullptr;
    // This is filled in kFormatCards order, so format_card_index and format_card_format index it
    // directly.
    std::vector<GtkWidget*> cards;  // flow box children, in card order
    GtkWidget* info = nullptr;
    GtkWidget* other_row = nullptr;
    GtkWidget* jpeg_group = nullptr;
    GtkWidget* mapping_list = nullptr;
    // Set while the page shows the stored format, so the cards' selection
    // does not write it back.
    bool showing = false;
};

// Builds one card: an icon, a heading name and a dim, centred description wrapped at 18
// characters. The 130×110 size request gives every card in the homogeneous grid the same floor.
GtkWidget* card_widget(const FormatCard& card) {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_hexpand(outer, TRUE);
    gtk_widget_add_css_class(outer, "card");
    gtk_widget_set_size_request(outer, 130, 110);
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_margin_top(inner, 6);
    gtk_widget_set_margin_bottom(inner, 6);
    gtk_widget_set_margin_start(inner, 4);
    gtk_widget_set_margin_end(inner, 4);
    gtk_widget_set_halign(inner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(inner, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(inner, TRUE);
    gtk_box_append(GTK_BOX(inner), decorative_icon(std::string(card.icon).c_str(), 28));
    GtkWidget* name = gtk_label_new(std::string(card.name).c_str());
    gtk_widget_add_css_class(name, "heading");
    GtkWidget* description = gtk_label_new(std::string(card.description).c_str());
    gtk_widget_add_css_class(description, "caption");
    gtk_widget_add_css_class(description, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(description), TRUE);
    gtk_label_set_justify(GTK_LABEL(description), GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(GTK_LABEL(description), 18);
    gtk_box_append(GTK_BOX(inner), name);
    gtk_box_append(GTK_BOX(inner), description);
    gtk_box_append(GTK_BOX(outer), inner);
    return outer;
}

// The grid selects the card that holds the keyboard focus whenever the focus
// comes back to it: the focus goes with the selected card.
void focus_selected_card(ConvertPage& p, GtkWidget* card) {
    // Moves the focus only when it is already inside the grid, so a selection made in code, such
    // as when the page is shown, does not pull focus from elsewhere.
    if (gtk_widget_get_state_flags(p.flow) & GTK_STATE_FLAG_FOCUS_WITHIN &&
        !gtk_widget_has_focus(card))
        gtk_widget_grab_focus(card);
}

// Shows `format` on the cards, the info line and the JPEG group.
void show_format(ConvertPage& p, std::optional<ImageFormat> format) {
    // format_card_index must map every format, including none, to a valid card index.
    GtkWidget* card = p.cards[format_card_index(format)];
    // While showing is set, the selected-children-changed handler skips take_selected_card.
    // Without it, showing the stored format would write it back and reset the Other Formats row.
    p.showing = true;
    gtk_flow_box_select_child(GTK_FLOW_BOX(p.flow), GTK_FLOW_BOX_CHILD(card));
    focus_selected_card(p, card);
    p.showing = false;
    gtk_label_set_text(GTK_LABEL(p.info), format_info(format).c_str());
    gtk_widget_set_visible(p.jpeg_group, jpeg_encoding_visible(format));
}

// The highlighted card is the job's format, however it came to be selected
// (a click, the keyboard, an activation that did not select it).
void take_selected_card(ConvertPage& p) {
    GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(p.flow));
    // The grid can be empty, for example after the Other Formats row unselects all. In that case
    // the config keeps whatever the caller sets.
    if (!selected) return;
    GtkWidget* card = GTK_WIDGET(selected->data);
    g_list_free(selected);
    const int index = gtk_flow_box_child_get_index(GTK_FLOW_BOX_CHILD(card));
    focus_selected_card(p, card);
    // A child that is outside any flow box reports -1; clamping sends it to the first card.
    const auto format = format_card_format(static_cast<size_t>(std::max(0, index)));
    p.state.job_config->convert_format = format;
    gtk_label_set_text(GTK_LABEL(p.info), format_info(format).c_str());
    // Returning the Other Formats row to item 0 fires its notify handler, which ignores 0, so the
    // two handlers do not loop.
    adw_combo_row_set_selected(ADW_COMBO_ROW(p.other_row), 0);
    gtk_widget_set_visible(p.jpeg_group, jpeg_encoding_visible(format));
}

// Throws away every row and rebuilds one per entry of mapping_rows(files). When no files are
// loaded, a single informational row appears instead.
void rebuild_format_mapping(GtkWidget* list, const std::vector<std::filesystem::path>& files,
                            const Shared<JobConfig>& config) {
    while (GtkWidget* child = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), child);
    const auto rows = mapping_rows(files);
    if (rows.empty()) {
        GtkWidget* row = compat::action_row_new(
            "No files loaded", "Load images first to configure per-format mappings");
        adw_action_row_add_prefix(ADW_ACTION_ROW(row),
                                  decorative_icon("dialog-information-symbolic"));
        gtk_list_box_append(GTK_LIST_BOX(list), row);
        return;
    }
    const std::vector<std::string> items(kMappingChoices.begin(), kMappingChoices.end());
    for (const auto& r : rows) {
        const std::string title = fmt::format("{} inputs", r.label);
        const std::string subtitle = fmt::format("Output format for {} source files", r.label);
        GtkWidget* row = compat::combo_row_new(title.c_str(), subtitle.c_str(), items);
        adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(row), TRUE);
        const auto stored = config->format_mappings.find(r.key);
        // An absent key shows as choice 0 without adding an entry to format_mappings. A stored
        // value at or past kMappingChoices.size() also falls back to 0.
        const uint32_t selected = stored == config->format_mappings.end() ? 0 : stored->second;
        adw_combo_row_set_selected(ADW_COMBO_ROW(row),
                                   selected < kMappingChoices.size() ? selected : 0);
        // The handler is connected after the initial selection, so showing a row never writes to
        // the config. It captures the config handle and a copy of the key, not the row's state.
        connect<void(GObject*, GParamSpec*)>(
            row, "notify::selected", [config, key = r.key](GObject* row, GParamSpec*) {
                config->format_mappings[key] = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            });
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
}

// The card grid and, below it, what the chosen format means.
GtkWidget* format_group(ConvertPage& p) {
    GtkWidget* group = compat::preferences_group_new(
        "Output Format", "Choose the format all images will be converted to");
    p.flow = gtk_flow_box_new();
    // Single selection makes the highlighted card the only format. Homogeneous sizing keeps the
    // two to four cards per line equal.
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(p.flow), GTK_SELECTION_SINGLE);
    gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(p.flow), 2);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(p.flow), 4);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(p.flow), 8);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(p.flow), 8);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(p.flow), TRUE);
    gtk_widget_set_margin_top(p.flow, 4);
    gtk_widget_set_margin_bottom(p.flow, 4);
    set_accessible_label(p.flow, "Output format selection grid");
    // The whole grid counts as one Tab stop, and arrow keys move between the cards.
    make_single_tab_stop(p.flow);
    gtk_widget_add_css_class(p.flow, "format-cards");
    for (const auto& card : kFormatCards) {
        flow_box_append_labelled(p.flow, card_widget(card), format_card_label(card).c_str());
        // The last child is the flow box child that was just appended. It is the wrapper that
        // show_format later selects and take_selected_card reads its index from.
        p.cards.push_back(gtk_widget_get_last_child(p.flow));
        make_activatable(p.cards.back());
    }
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 800);
    adw_clamp_set_child(ADW_CLAMP(clamp), p.flow);
    // The text stays empty until show_format or take_selected_card sets it.
    p.info = gtk_label_new(nullptr);
    gtk_widget_add_css_class(p.info, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(p.info), 0.0f);
    gtk_label_set_wrap(GTK_LABEL(p.info), TRUE);
    gtk_widget_set_margin_top(p.info, 8);
    gtk_widget_set_margin_bottom(p.info, 4);
    gtk_widget_set_margin_start(p.info, 4);
    GtkWidget* format_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(format_box), clamp);
    gtk_box_append(GTK_BOX(format_box), p.info);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), format_box);
    return group;
}

GtkWidget* other_group(ConvertPage& p) {
    GtkWidget* group = compat::preferences_group_new(
        "Other Formats", "Less common formats not shown in the card grid");
    // The handlers treat item 0 as "nothing chosen here", and any other item as an unsupported
    // format.
    p.other_row = compat::combo_row_new(
        "Select format", "Choosing a format here deselects the card grid",
        std::vector<std::string>(kOtherFormatItems.begin(), kOtherFormatItems.end()));
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(p.other_row), TRUE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), p.other_row);
    return group;
}

GtkWidget* jpeg_group(ConvertPage& p) {
    // Shown only while jpeg_encoding_visible holds for the chosen format.
    p.jpeg_group = compat::preferences_group_new("JPEG Encoding", nullptr);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(p.jpeg_group), p.rows.add(kProgressiveRow));
    return p.jpeg_group;
}

GtkWidget* mapping_group(ConvertPage& p) {
    GtkWidget* group = compat::preferences_group_new(
        "Format Mapping", "Override the output format for specific input types");
    p.mapping_list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(p.mapping_list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(p.mapping_list, "boxed-list");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), p.mapping_list);
    return group;
}

// The cards and the other-format row, connected once they show the settings.
void connect_format_choice(const std::shared_ptr<ConvertPage>& shared) {
    // Weak captures keep the page state from holding itself alive through its own widgets'
    // handlers.
    std::weak_ptr<ConvertPage> weak = shared;
    connect<void(GtkFlowBox*, GtkFlowBoxChild*)>(shared->flow, "child-activated",
                                                 [weak](GtkFlowBox* flow, GtkFlowBoxChild* child) {
                                                     auto p = weak.lock();
                                                     if (!p) return;
                                                     // Activating a card that is already selected changes
                                                     // no selection and fires no
                                                     // selected-children-changed. Selecting and taking
                                                     // the card here makes it clear the Other Formats row
                                                     // in that case too; a second call after a real
                                                     // change does no harm.
                                                     gtk_flow_box_select_child(flow, child);
                                                     take_selected_card(*p);
                                                 });
    connect<void(GtkFlowBox*)>(shared->flow, "selected-children-changed", [weak](GtkFlowBox*) {
        auto p = weak.lock();
        if (p && !p->showing) take_selected_card(*p);
    });
    connect<void(GObject*, GParamSpec*)>(
        shared->other_row, "notify::selected", [weak](GObject*, GParamSpec*) {
            auto p = weak.lock();
            if (!p) return;
            const guint index = adw_combo_row_get_selected(ADW_COMBO_ROW(p->other_row));
            // GTK_INVALID_LIST_POSITION means the row has no selected item.
            if (index == 0 || index == GTK_INVALID_LIST_POSITION) return;
            // This fires selected-children-changed, which finds no selection and returns, so
            // nothing overwrites the next line.
            gtk_flow_box_unselect_all(GTK_FLOW_BOX(p->flow));
            gtk_widget_set_visible(p->jpeg_group, FALSE);
            // The unsupported choice lives only in the combo row; the config holds no output
            // format.
            p->state.job_config->convert_format = std::nullopt;
            gtk_label_set_text(GTK_LABEL(p->info), other_format_message(index).c_str());
        });
}

// The page shown again: a format set elsewhere (a preset, a queued batch)
// shows on the cards; an unsupported choice from "Other Formats" stays while
// nothing replaced it.
void show_settings(ConvertPage& p) {
    const JobConfig c = *p.state.job_config;
    const bool other_chosen = adw_combo_row_get_selected(ADW_COMBO_ROW(p.other_row)) != 0;
    // A format in the config wins and clears the Other Formats choice. With no format and no such
    // choice, the no-format card shows. With no format but an Other Formats choice, that choice
    // and its message stay untouched.
    if (c.convert_format || !other_chosen) {
        if (other_chosen) adw_combo_row_set_selected(ADW_COMBO_ROW(p.other_row), 0);
        show_format(p, c.convert_format);
    }
    p.rows.show(c);
    // Rebuilt on each showing so that the rows follow the files loaded since.
    rebuild_format_mapping(p.mapping_list, *p.state.loaded_files, p.state.job_config);
}

}  // namespace

// Builds the widgets first, then shows the stored format before connect_format_choice. This way
// the initial selection reaches no handler and cannot write to the config.
PageHandle build_convert_page(const PageContext& context) {
    const AppState& state = context.state;
    ensure_output_steps_style();
    auto p = std::make_shared<ConvertPage>(state);
    auto frame = single_column_frame();

    GtkWidget* enable_group = adw_preferences_group_new();
    p->enable_row = enable_switch_row(
        state, &JobConfig::convert_enabled, "Enable Format Conversion",
        "Convert images to a different format", "Toggle format conversion on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(enable_group), p->enable_row);
    for (GtkWidget* group :
         {enable_group, format_group(*p), other_group(*p), jpeg_group(*p), mapping_group(*p)})
        gtk_box_append(GTK_BOX(frame.content), group);

    show_format(*p, state.job_config->convert_format);
    rebuild_format_mapping(p->mapping_list, *state.loaded_files, state.job_config);
    connect_format_choice(p);

    std::weak_ptr<ConvertPage> weak = p;
    p->page = context.navigation_page(frame.root);
    // Each time the page is mapped, the enable switch is refreshed and show_settings brings the
    // rest up to date.
    refresh_enable_row_on_map(p->page, p->enable_row, state, &JobConfig::convert_enabled, [weak] {
        if (auto p = weak.lock()) show_settings(*p);
    });
    // Attaching the state to the page ties its lifetime to the page's.
    set_data(p->page, "zintavel-convert-page", p);
    return {p->page, {}};
}

}  // namespace zintavel::gtk::steps
