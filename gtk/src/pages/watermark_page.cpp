#include "pages/watermark_page.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <string>

#include "base/text.hpp"
#include "compat/chooser_buttons.hpp"
#include "compat/combo_row.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "pages/page_frame.hpp"
#include "pages/slider_row.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "state/forms/watermark_form.hpp"
#include "state/job/preview_settings.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::steps {

namespace {

namespace wf = watermark_form;

constexpr const char* kNoLogo = "No image selected";

// Everything the handlers share; lives as long as the page body.
struct WatermarkView {
    AppState state;
    PageContext context;
    GtkWidget* enable_row = nullptr;
    GtkWidget* controls = nullptr;
    GtkWidget* type = nullptr;
    GtkWidget* text_group = nullptr;
    GtkWidget* image_group = nullptr;
    // Holds both groups and keeps the wider one's width, so the preview
    // column does not change width when the type is switched.
    GtkWidget* type_stack = nullptr;
    GtkWidget* text = nullptr;
    GtkWidget* font = nullptr;
    GtkWidget* font_size = nullptr;
    GtkWidget* logo_row = nullptr;
    std::array<GtkWidget*, 9> positions{};
    GtkWidget* position_name = nullptr;
    GtkWidget* colour = nullptr;
    std::array<SliderRow, 4> sliders{};
    GtkWidget* tiled = nullptr;
    std::shared_ptr<LivePreview> preview;
    std::shared_ptr<preview::PreviewSourceCache> sources;
    std::shared_ptr<uint32_t> text_debounce = std::make_shared<uint32_t>(0);
    std::array<std::shared_ptr<uint32_t>, 4> slider_debounce{
        std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0),
        std::make_shared<uint32_t>(0)};
    // Set while controls are set from JobConfig, so their handlers write nothing.
    bool syncing = false;

    void refresh() {
        if (preview) preview->refresh();
    }
    void show_type(bool use_image) {
        gtk_stack_set_visible_child(GTK_STACK(type_stack), use_image ? image_group : text_group);
        gtk_widget_set_visible(sliders[static_cast<size_t>(wf::Slider::Scale)].row, use_image);
    }
    void show_position(uint32_t index) {
        const uint32_t shown = wf::position_index(index);
        for (size_t i = 0; i < positions.size(); ++i)
            gtk_button_set_icon_name(GTK_BUTTON(positions[i]),
                                     i == shown ? "radio-checked-symbolic" : "radio-symbolic");
        gtk_label_set_text(GTK_LABEL(position_name),
                           std::string(wf::kPositionNames[shown]).c_str());
    }
    void show_logo(const std::optional<std::filesystem::path>& path) {
        compat::row_set_subtitle(logo_row, path ? display_path(*path) : kNoLogo);
    }
    void show_slider(size_t i) {
        const wf::SliderSpec& spec = wf::kSliders[i];
        const JobConfig& c = *state.job_config;
        const auto value = static_cast<int32_t>(wf::slider_position(spec, c));
        slider_row_show(sliders[i], wf::slider_subtitle(spec, value), wf::reset_available(spec, c));
    }
    void sync_from_config() {
        const JobConfig c = *state.job_config;
        syncing = true;
        compat::switch_row_set_active(enable_row, c.watermark_enabled);
        adw_combo_row_set_selected(ADW_COMBO_ROW(type), c.watermark_use_image ? 1 : 0);
        if (c.watermark_text != gtk_editable_get_text(GTK_EDITABLE(text)))
            gtk_editable_set_text(GTK_EDITABLE(text), c.watermark_text.c_str());
        if (!c.watermark_font_family.empty())
            compat::font_dialog_button_set_font(
                font, fmt::format("{} {}", c.watermark_font_family,
                                  static_cast<int>(c.watermark_font_size)));
        compat::spin_row_set_value(font_size, c.watermark_font_size);
        show_logo(c.watermark_image_path);
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(positions[wf::position_index(c.watermark_position)]), TRUE);
        const GdkRGBA rgba{c.watermark_color.r / 255.0f, c.watermark_color.g / 255.0f,
                           c.watermark_color.b / 255.0f, c.watermark_color.a / 255.0f};
        compat::color_dialog_button_set_rgba(colour, rgba);
        for (size_t i = 0; i < sliders.size(); ++i) {
            gtk_range_set_value(GTK_RANGE(sliders[i].scale),
                                wf::slider_position(wf::kSliders[i], c));
            show_slider(i);
        }
        compat::switch_row_set_active(tiled, c.watermark_tiled);
        syncing = false;
        show_type(c.watermark_use_image);
        show_position(c.watermark_position);
    }
};

void choose_logo(const std::shared_ptr<WatermarkView>& view, GtkWidget* button) {
    GtkRoot* root = gtk_widget_get_root(button);
    if (!root || !GTK_IS_WINDOW(root)) return;
    compat::FileFilter filter;
    filter.name = "Images";
    filter.mime_types = wf::logo_mime_types();
    filter.patterns = wf::logo_patterns();
    std::weak_ptr<WatermarkView> weak = view;
    compat::file_dialog_open(GTK_WINDOW(root), "Choose Watermark Image", {filter},
                             [weak](std::optional<std::filesystem::path> path) {
                                 auto v = weak.lock();
                                 if (!v || !path) return;
                                 // A logo the engine cannot read would fail every image of the
                                 // batch.
                                 if (!wf::is_readable_logo(*path)) {
                                     if (v->context.toast)
                                         v->context.toast(
                                             fmt::format("{} is not an image the watermark can use",
                                                         display_path(path->filename())),
                                             0);
                                     return;
                                 }
                                 v->state.job_config->watermark_image_path = *path;
                                 v->show_logo(*path);
                                 v->refresh();
                             });
}

}  // namespace

PageHandle build_watermark_page(const PageContext& context) {
    const AppState& state = context.state;
    auto view = std::make_shared<WatermarkView>();
    view->state = state;
    view->sources = context.preview_sources;
    view->context = context;
    std::weak_ptr<WatermarkView> weak = view;
    WatermarkView* v = view.get();  // handlers die with the widgets, before the view

    auto frame = two_column_preview_frame(PreviewLayout::Framed);
    view->controls = frame.controls;
    view->enable_row = enable_switch_row(state, &JobConfig::watermark_enabled, "Enable Watermark",
                                         "Add text or image watermark to processed images",
                                         "Toggle watermark on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), view->enable_row);
    set_accessible_label(frame.picture, "Watermark preview - press Space to cycle images");

    GtkWidget* type_group = compat::preferences_group_new("Watermark Type", nullptr);
    view->type = compat::combo_row_new("Type", "Choose text or image watermark",
                                       {"Text Watermark", "Image Watermark"});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(view->type), TRUE);
    gtk_widget_set_tooltip_text(view->type, "Choose between text or image/logo overlay");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(type_group), view->type);
    gtk_box_append(GTK_BOX(frame.controls), type_group);

    view->text_group = compat::preferences_group_new("Text Watermark", nullptr);
    view->text = adw_entry_row_new();
    compat::row_set_title(view->text, "Watermark Text");
    gtk_widget_set_tooltip_text(view->text, "The text that appears as a watermark on each image");
    GtkWidget* font_row =
        compat::action_row_new("Font Family", "Choose a typeface for the watermark text");
    view->font = compat::font_dialog_button_new();
    gtk_widget_set_valign(view->font, GTK_ALIGN_CENTER);
    set_composite_accessible_label(view->font, "Choose watermark font");
    compat::font_dialog_button_set_title(view->font, "Choose Watermark Font");
    adw_action_row_add_suffix(ADW_ACTION_ROW(font_row), view->font);
    view->font_size = compat::spin_row_new("Font Size", "Size in pixels", 8, 200, 1, 0);
    gtk_spin_button_set_increments(compat::spin_row_get_spin_button(view->font_size), 1, 10);
    gtk_widget_set_tooltip_text(view->font_size, "Size of watermark text in pixels");
    set_accessible_label(GTK_WIDGET(compat::spin_row_get_spin_button(view->font_size)),
                         "Font Size");
    for (GtkWidget* row : {view->text, font_row, view->font_size})
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(view->text_group), row);
    view->type_stack = gtk_stack_new();
    gtk_stack_set_hhomogeneous(GTK_STACK(view->type_stack), TRUE);
    gtk_stack_set_vhomogeneous(GTK_STACK(view->type_stack), FALSE);
    gtk_stack_add_child(GTK_STACK(view->type_stack), view->text_group);
    gtk_box_append(GTK_BOX(frame.controls), view->type_stack);

    view->image_group = compat::preferences_group_new("Image Watermark", nullptr);
    view->logo_row = compat::action_row_new("Logo Image", kNoLogo);
    adw_action_row_add_prefix(ADW_ACTION_ROW(view->logo_row),
                              decorative_icon("image-x-generic-symbolic"));
    GtkWidget* open = gtk_button_new_from_icon_name("document-open-symbolic");
    gtk_widget_add_css_class(open, "flat");
    gtk_widget_set_valign(open, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(open, "Choose logo image");
    set_accessible_label(open, "Choose logo image");
    adw_action_row_add_suffix(ADW_ACTION_ROW(view->logo_row), open);
    set_row_activatable_widget(view->logo_row, open);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(view->image_group), view->logo_row);
    gtk_stack_add_child(GTK_STACK(view->type_stack), view->image_group);

    GtkWidget* position_group = compat::preferences_group_new(
        "Position", "Choose where the watermark appears on the image");
    GtkWidget* grid_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_halign(grid_box, GTK_ALIGN_CENTER);
    GtkWidget* image_label = gtk_label_new("Image");
    gtk_widget_add_css_class(image_label, "dim-label");
    gtk_widget_add_css_class(image_label, "caption");
    gtk_widget_set_margin_bottom(image_label, 4);
    GtkWidget* grid_frame = gtk_frame_new(nullptr);
    gtk_widget_set_halign(grid_frame, GTK_ALIGN_CENTER);
    set_accessible_label(
        grid_frame, "Watermark position grid. Select where the watermark appears on the image.");
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
    gtk_widget_set_halign(grid, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(grid, 8);
    gtk_widget_set_margin_bottom(grid, 8);
    gtk_widget_set_margin_start(grid, 8);
    gtk_widget_set_margin_end(grid, 8);
    for (size_t i = 0; i < view->positions.size(); ++i) {
        GtkWidget* toggle = gtk_toggle_button_new();
        gtk_widget_set_size_request(toggle, 48, 48);
        const std::string name(wf::kPositionNames[i]);
        gtk_widget_set_tooltip_text(toggle, name.c_str());
        set_accessible_label(toggle, fmt::format("Watermark position: {}", name).c_str());
        if (i > 0)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(toggle),
                                        GTK_TOGGLE_BUTTON(view->positions[0]));
        gtk_grid_attach(GTK_GRID(grid), toggle, static_cast<int>(i % 3), static_cast<int>(i / 3), 1,
                        1);
        view->positions[i] = toggle;
    }
    gtk_frame_set_child(GTK_FRAME(grid_frame), grid);
    gtk_box_append(GTK_BOX(grid_box), image_label);
    gtk_box_append(GTK_BOX(grid_box), grid_frame);
    view->position_name = gtk_label_new(nullptr);
    gtk_widget_add_css_class(view->position_name, "dim-label");
    gtk_widget_set_margin_top(view->position_name, 6);
    gtk_widget_set_margin_bottom(view->position_name, 4);
    gtk_box_append(GTK_BOX(grid_box), view->position_name);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(position_group), grid_box);
    gtk_box_append(GTK_BOX(frame.controls), position_group);

    GtkWidget* advanced_group = compat::preferences_group_new("Advanced", nullptr);
    GtkWidget* advanced = adw_expander_row_new();
    compat::row_set_title(advanced, "Advanced Options");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(advanced),
                                  "Color, opacity, rotation, tiling, margin, scale");
    remember_section_expanded(advanced, state, section_keys::kWatermarkAdvanced);
    GtkWidget* colour_row = compat::action_row_new("Text Color", "Color of the watermark text");
    view->colour = compat::color_dialog_button_new(true);
    gtk_widget_set_valign(view->colour, GTK_ALIGN_CENTER);
    set_composite_accessible_label(view->colour, "Choose watermark text color");
    compat::color_dialog_button_set_title(view->colour, "Watermark Text Color");
    adw_action_row_add_suffix(ADW_ACTION_ROW(colour_row), view->colour);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced), colour_row);
    view->tiled =
        compat::switch_row_new("Tiled / Repeated", "Repeat watermark across the entire image");
    gtk_widget_set_tooltip_text(view->tiled,
                                "Repeat the watermark in a grid pattern across the entire image");
    for (size_t i = 0; i < wf::kSliders.size(); ++i) {
        const wf::SliderSpec& s = wf::kSliders[i];
        SliderRowSpec spec;
        spec.title = s.title;
        spec.lower = s.lower;
        spec.upper = s.upper;
        spec.reset_to = s.reset;
        spec.slider_label = s.slider_label;
        spec.reset_tooltip = s.reset_tooltip;
        spec.reset_label = s.reset_label;
        // Fixed-width sliders at the row's end line up whatever the title.
        spec.expand_slider = false;
        view->sliders[i] = slider_row_new(spec);
        adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced), view->sliders[i].row);
        // The switch sits between Rotation and Margin.
        if (s.slider == wf::Slider::Rotation)
            adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced), view->tiled);
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(advanced_group), advanced);
    gtk_box_append(GTK_BOX(frame.controls), advanced_group);

    // Controls show JobConfig before any handler is connected.
    view->sync_from_config();

    connect<void(GObject*, GParamSpec*)>(
        view->type, "notify::selected", [v](GObject* row, GParamSpec*) {
            const bool use_image = adw_combo_row_get_selected(ADW_COMBO_ROW(row)) == 1;
            v->show_type(use_image);
            if (v->syncing) return;
            v->state.job_config->watermark_use_image = use_image;
            v->refresh();
        });
    connect<void(GtkEditable*)>(view->text, "changed", [v, weak](GtkEditable* e) {
        if (v->syncing) return;
        v->state.job_config->watermark_text = gtk_editable_get_text(e);
        debounce_refresh(v->text_debounce, 300, [weak] {
            if (auto p = weak.lock()) p->refresh();
        });
    });
    compat::font_dialog_button_on_changed(view->font, [v](const std::string& description) {
        if (v->syncing) return;
        PangoFontDescription* desc = pango_font_description_from_string(description.c_str());
        const char* family = desc ? pango_font_description_get_family(desc) : nullptr;
        if (family && *family) {
            v->state.job_config->watermark_font_family = family;
            v->refresh();
        }
        if (desc) pango_font_description_free(desc);
    });
    compat::spin_row_on_value_changed(view->font_size, [v](double value) {
        if (v->syncing) return;
        v->state.job_config->watermark_font_size = static_cast<float>(value);
        v->refresh();
    });
    connect<void(GtkButton*)>(open, "clicked", [weak](GtkButton* b) {
        if (auto p = weak.lock()) choose_logo(p, GTK_WIDGET(b));
    });
    for (size_t i = 0; i < view->positions.size(); ++i)
        connect<void(GtkToggleButton*)>(view->positions[i], "toggled", [v, i](GtkToggleButton* b) {
            if (!gtk_toggle_button_get_active(b)) return;
            v->show_position(static_cast<uint32_t>(i));
            if (v->syncing) return;
            v->state.job_config->watermark_position =
                WatermarkPosition(static_cast<WatermarkPosition::Value>(i));
            v->refresh();
        });
    compat::color_dialog_button_on_changed(view->colour, [v](const GdkRGBA& rgba) {
        if (v->syncing) return;
        v->state.job_config->watermark_color = {
            wf::colour_byte(rgba.red), wf::colour_byte(rgba.green), wf::colour_byte(rgba.blue),
            wf::colour_byte(rgba.alpha)};
        v->refresh();
    });
    for (size_t i = 0; i < view->sliders.size(); ++i)
        slider_row_on_changed(view->sliders[i], [v, weak, i](double raw) {
            if (v->syncing) return;
            const wf::SliderSpec& spec = wf::kSliders[i];
            wf::store_slider(spec, wf::slider_value(spec, raw), *v->state.job_config);
            v->show_slider(i);
            debounce_refresh(v->slider_debounce[i], 150, [weak] {
                if (auto p = weak.lock()) p->refresh();
            });
        });
    compat::switch_row_on_toggled(view->tiled, [v](bool on) {
        if (v->syncing) return;
        v->state.job_config->watermark_tiled = on;
        v->refresh();
    });
    compat::switch_row_on_toggled(view->enable_row, [v](bool) {
        if (!v->syncing) v->refresh();
    });

    LivePreview::Options options;
    options.rule = IndexRule::Clamp;
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        return preview::render_on_source(v->sources, path,
                                         preview_settings::watermark_preview(*v->state.job_config),
                                         &preview::render_watermark_preview);
    };
    view->preview = LivePreview::create(state, frame.picture, frame.caption, std::move(options));

    set_data(frame.root, "zintavel-watermark-view", view);
    PageHandle handle;
    handle.root = context.navigation_page(frame.root);
    handle.on_shown = [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->sync_from_config();
        gtk_widget_set_sensitive(v->controls, !v->state.loaded_files->empty());
        v->refresh();
    };
    return handle;
}

}  // namespace zintavel::gtk::steps
