// The Metadata step: what happens to the metadata embedded in the images.
#include "pages/metadata_page.hpp"

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/field_rows.hpp"
#include "pages/page_frame.hpp"
#include "state/forms/metadata_choices.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::steps {

namespace {

// Shared state for the page's handlers. It is held by a shared_ptr stored on the navigation page
// with set_data. Every signal handler keeps only a weak_ptr and does nothing once that pointer can
// no longer be locked.
struct MetadataPage {
    explicit MetadataPage(const AppState& s) : state(s), rows(s) {}

    AppState state;
    // The custom category switches; `rows.syncing` also guards the mode checks.
    FieldRows rows;
    GtkWidget* page = nullptr;
    GtkWidget* enable_row = nullptr;
    std::array<GtkWidget*, kMetadataChoices.size()> checks{};
    GtkWidget* categories_group = nullptr;

    // Pushes the current JobConfig into the controls. `rows.syncing` stays true while the matching
    // check is turned on, so its "toggled" handler ignores the change instead of calling choose()
    // and rewriting the mode. If no entry in kMetadataChoices matches, no check changes.
    void show_settings() {
        const JobConfig c = *state.job_config;
        const MetadataChoice choice = metadata_choice_of(c);
        rows.syncing = true;
        // Only the matching check is set active. Because the checks share one group, turning it on
        // turns the previously active one off.
        for (size_t i = 0; i < kMetadataChoices.size(); ++i)
            if (kMetadataChoices[i].choice == choice)
                gtk_check_button_set_active(GTK_CHECK_BUTTON(checks[i]), TRUE);
        rows.show(c);
        rows.syncing = false;
        // The category switches are shown only for choices where custom_categories_visible() is
        // true, both here and after each choose().
        gtk_widget_set_visible(categories_group, custom_categories_visible(choice));
    }
    // A choice writes its mode (and for some the category flags), which the
    // switches then show.
    void choose(MetadataChoice choice) {
        // rows.show is given a copy of the config, taken after apply_metadata_choice has written
        // the mode and any category flags.
        JobConfig after;
        {
            JobConfig& c = *state.job_config;
            apply_metadata_choice(c, choice);
            after = c;
        }
        rows.show(after);
        gtk_widget_set_visible(categories_group, custom_categories_visible(choice));
    }
};

// One row per choice, a check button at its end; the checks form one group.
GtkWidget* mode_group(MetadataPage& p) {
    // The first check anchors the group and every later check joins it, so at most one mode is
    // active. `p.checks[i]` lines up with `kMetadataChoices[i]`, and the toggled handlers depend
    // on that index.
    GtkWidget* group = compat::preferences_group_new("Metadata Mode", nullptr);
    GtkCheckButton* first = nullptr;
    for (size_t i = 0; i < kMetadataChoices.size(); ++i) {
        const auto& m = kMetadataChoices[i];
        GtkWidget* row =
            compat::action_row_new(std::string(m.title).c_str(), std::string(m.subtitle).c_str());
        adw_action_row_add_prefix(ADW_ACTION_ROW(row),
                                  decorative_icon(std::string(m.icon).c_str()));
        GtkWidget* check = gtk_check_button_new();
        gtk_widget_set_valign(check, GTK_ALIGN_CENTER);
        set_accessible_label(check, std::string(m.title).c_str());
        if (first)
            gtk_check_button_set_group(GTK_CHECK_BUTTON(check), first);
        else
            first = GTK_CHECK_BUTTON(check);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), check);
        set_row_activatable_widget(row, check);
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
        p.checks[i] = check;
    }
    return group;
}

// Each category switch is added through `p.rows`, so rows.show and the `syncing` guard cover it.
// The group is kept in `p.categories_group` so show_settings and choose can hide it.
GtkWidget* categories_group(MetadataPage& p) {
    p.categories_group = compat::preferences_group_new("Custom Categories",
                                                       "Select which metadata categories to strip");
    for (const MetadataCategory& c : kMetadataCategories)
        adw_preferences_group_add(
            ADW_PREFERENCES_GROUP(p.categories_group),
            p.rows.add(SwitchRowSpec{c.title, c.subtitle, c.tooltip, c.flag}));
    return p.categories_group;
}

}  // namespace

PageHandle build_metadata_page(const PageContext& context) {
    const AppState& state = context.state;
    auto p = std::make_shared<MetadataPage>(state);
    auto frame = single_column_frame();

    GtkWidget* enable_group = adw_preferences_group_new();
    p->enable_row = enable_switch_row(
        state, &JobConfig::metadata_enabled, "Enable Metadata Handling",
        "Control what image metadata to keep or remove", "Toggle metadata handling on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(enable_group), p->enable_row);
    // mode_group and categories_group fill `p->checks` and `p->categories_group`, so they must run
    // before show_settings below dereferences them.
    for (GtkWidget* group : {enable_group, mode_group(*p), categories_group(*p)})
        gtk_box_append(GTK_BOX(frame.content), group);

    // The initial sync runs before any toggled handler is connected, so building the page writes
    // nothing back into the config.
    p->show_settings();

    std::weak_ptr<MetadataPage> weak = p;
    for (size_t i = 0; i < kMetadataChoices.size(); ++i)
        connect<void(GtkCheckButton*)>(p->checks[i], "toggled", [weak, i](GtkCheckButton* b) {
            auto p = weak.lock();
            if (p && !p->rows.syncing && gtk_check_button_get_active(b))
                p->choose(kMetadataChoices[i].choice);
        });

    p->page = context.navigation_page(frame.root);
    // Each time the page is mapped, the enable switch is reset from the config and show_settings
    // runs. Mode and categories then reflect changes made elsewhere, such as a preset or a reset.
    refresh_enable_row_on_map(p->page, p->enable_row, state, &JobConfig::metadata_enabled, [weak] {
        if (auto p = weak.lock()) p->show_settings();
    });
    set_data(p->page, "zintavel-metadata-page", p);
    return {p->page, {}};
}

}  // namespace zintavel::gtk::steps
