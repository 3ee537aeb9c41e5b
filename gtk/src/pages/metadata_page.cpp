// The Metadata step: what happens to the metadata embedded in the images.
#include "pages/metadata_page.hpp"

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/page_frame.hpp"
#include "state/forms/metadata_choices.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::steps {

namespace {

struct MetadataPage {
    AppState state;
    GtkWidget* page = nullptr;
    GtkWidget* enable_row = nullptr;
    std::array<GtkWidget*, kMetadataChoices.size()> checks{};
    std::array<GtkWidget*, kMetadataCategories.size()> category_rows{};
    GtkWidget* categories_group = nullptr;
    // Set while controls are set from the settings, so handlers write nothing.
    bool syncing = false;

    void show_settings() {
        const JobConfig c = *state.job_config;
        const MetadataChoice choice = metadata_choice_of(c);
        syncing = true;
        for (size_t i = 0; i < kMetadataChoices.size(); ++i)
            if (kMetadataChoices[i].choice == choice)
                gtk_check_button_set_active(GTK_CHECK_BUTTON(checks[i]), TRUE);
        for (size_t i = 0; i < kMetadataCategories.size(); ++i)
            compat::switch_row_set_active(category_rows[i], c.*kMetadataCategories[i].flag);
        syncing = false;
        gtk_widget_set_visible(categories_group, custom_categories_visible(choice));
    }
};

}  // namespace

PageHandle build_metadata_page(const PageContext& context) {
    const AppState& state = context.state;
    auto p = std::make_shared<MetadataPage>();
    p->state = state;
    auto frame = single_column_frame();

    GtkWidget* enable_group = adw_preferences_group_new();
    p->enable_row = enable_switch_row(
        state, &JobConfig::metadata_enabled, "Enable Metadata Handling",
        "Control what image metadata to keep or remove", "Toggle metadata handling on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(enable_group), p->enable_row);
    gtk_box_append(GTK_BOX(frame.content), enable_group);

    GtkWidget* mode_group = compat::preferences_group_new("Metadata Mode", nullptr);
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
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(mode_group), row);
        p->checks[i] = check;
    }
    gtk_box_append(GTK_BOX(frame.content), mode_group);

    p->categories_group = compat::preferences_group_new(
        "Custom Categories", "Select which metadata categories to strip");
    for (size_t i = 0; i < kMetadataCategories.size(); ++i) {
        const auto& c = kMetadataCategories[i];
        GtkWidget* row =
            compat::switch_row_new(std::string(c.title).c_str(), std::string(c.subtitle).c_str());
        gtk_widget_set_tooltip_text(row, std::string(c.tooltip).c_str());
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(p->categories_group), row);
        p->category_rows[i] = row;
    }
    gtk_box_append(GTK_BOX(frame.content), p->categories_group);

    p->show_settings();

    std::weak_ptr<MetadataPage> weak = p;
    for (size_t i = 0; i < kMetadataChoices.size(); ++i)
        connect<void(GtkCheckButton*)>(p->checks[i], "toggled", [weak, i](GtkCheckButton* b) {
            auto p = weak.lock();
            if (!p || p->syncing || !gtk_check_button_get_active(b)) return;
            const MetadataChoice choice = kMetadataChoices[i].choice;
            JobConfig after;
            {
                JobConfig& c = *p->state.job_config;
                apply_metadata_choice(c, choice);
                after = c;
            }
            p->syncing = true;
            for (size_t k = 0; k < kMetadataCategories.size(); ++k)
                compat::switch_row_set_active(p->category_rows[k],
                                              after.*kMetadataCategories[k].flag);
            p->syncing = false;
            gtk_widget_set_visible(p->categories_group, custom_categories_visible(choice));
        });
    for (size_t i = 0; i < kMetadataCategories.size(); ++i)
        compat::switch_row_on_toggled(p->category_rows[i], [weak, i](bool active) {
            auto p = weak.lock();
            if (!p || p->syncing) return;
            p->state.job_config.get()->*kMetadataCategories[i].flag = active;
        });

    p->page = context.navigation_page(frame.root);
    refresh_enable_row_on_map(p->page, p->enable_row, state, &JobConfig::metadata_enabled, [weak] {
        if (auto p = weak.lock()) p->show_settings();
    });
    set_data(p->page, "zintavel-metadata-page", p);
    return {p->page, {}};
}

}  // namespace zintavel::gtk::steps
