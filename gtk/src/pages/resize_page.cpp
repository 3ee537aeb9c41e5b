#include "pages/resize_page.hpp"

#include <adwaita.h>

#include <memory>
#include <string>
#include <vector>

#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "pages/dimension_line.hpp"
#include "pages/page_frame.hpp"
#include "preview/image_size.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "state/preview_settings.hpp"
#include "state/resize_form.hpp"
#include "support/gobject_ptr.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {

namespace {

using resize_form::Side;
using resize_form::Unit;

// Everything the handlers share; lives as long as the page body.
struct ResizeView {
    AppState state;
    GtkWidget* enable_row = nullptr;
    GtkWidget* category = nullptr;
    GtkWidget* size = nullptr;
    GtkWidget* width = nullptr;
    GtkWidget* height = nullptr;
    GtkWidget* lock = nullptr;
    GtkWidget* px = nullptr;
    GtkWidget* percent = nullptr;
    GtkWidget* mode = nullptr;
    GtkWidget* upscale = nullptr;
    GtkWidget* algorithm = nullptr;
    GtkWidget* dpi = nullptr;
    std::shared_ptr<LivePreview> preview;
    std::shared_ptr<preview::PreviewSourceCache> sources;
    Unit unit = Unit::Pixels;
    // Set while a handler moves a field itself, so the field's own handler
    // does nothing.
    bool updating = false;

    void refresh() {
        if (preview) preview->refresh();
    }
    std::optional<Dimensions> first_image() const {
        if (state.loaded_files->empty()) return std::nullopt;
        return preview::read_image_size(state.loaded_files->front());
    }
    double field(GtkWidget* spin) const { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)); }
    void set_field(GtkWidget* spin, double value) {
        updating = true;
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
        updating = false;
    }
    void set_unit_looks(Unit to) {
        unit = to;
        const bool pixels = to == Unit::Pixels;
        gtk_widget_remove_css_class(pixels ? percent : px, "suggested-action");
        gtk_widget_add_css_class(pixels ? px : percent, "suggested-action");
        set_accessible_label(px, pixels ? "Pixels - currently active" : "Pixels");
        set_accessible_label(percent, pixels ? "Percentage" : "Percentage - currently active");
        gtk_widget_set_tooltip_text(
            px, pixels ? "Use pixel dimensions (currently active)" : "Use pixel dimensions");
        gtk_widget_set_tooltip_text(percent, pixels
                                                 ? "Use percentage dimensions"
                                                 : "Use percentage dimensions (currently active)");
        const FieldRange& r = resize_form::field_range(to);
        updating = true;
        for (GtkWidget* spin : {width, height}) {
            gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), r.lower, r.upper);
            gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), r.step, r.page);
        }
        updating = false;
    }
    void store(uint32_t w, uint32_t h) {
        state.job_config->resize_width = w;
        state.job_config->resize_height = h;
    }
    void switch_unit(Unit to) {
        if (unit == to) return;
        const auto s = resize_form::switch_unit(to, field(width), field(height), first_image());
        set_unit_looks(to);
        set_field(width, s.width_field);
        set_field(height, s.height_field);
        store(s.width_pixels, s.height_pixels);
        refresh();
    }
    void edit(Side side, double value) {
        if (updating) return;
        const auto e = resize_form::edit_dimension(side, value, unit, lock_on(), first_image());
        JobConfig& c = *state.job_config;
        (side == Side::Width ? c.resize_width : c.resize_height) = e.edited_pixels;
        if (e.edited_field) set_field(side == Side::Width ? width : height, *e.edited_field);
        if (adw_combo_row_get_selected(ADW_COMBO_ROW(size)) != 0) {
            updating = true;
            adw_combo_row_set_selected(ADW_COMBO_ROW(size), 0);
            updating = false;
        }
        if (e.other_field) {
            set_field(side == Side::Width ? height : width, *e.other_field);
            (side == Side::Width ? c.resize_height : c.resize_width) = *e.other_pixels;
        }
        show_upscale();
        refresh();
    }
    bool lock_on() const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lock)); }
    void show_lock() {
        const bool on = lock_on();
        gtk_button_set_icon_name(GTK_BUTTON(lock),
                                 on ? "changes-prevent-symbolic" : "changes-allow-symbolic");
        gtk_widget_set_tooltip_text(lock, on ? "Aspect ratio locked" : "Aspect ratio unlocked");
        set_accessible_label(lock, on ? "Aspect ratio locked - click to unlock"
                                      : "Aspect ratio unlocked - click to lock");
    }
    void show_mode_tooltips(guint mode_index) {
        gtk_widget_set_tooltip_text(width, mode_index == 1 ? "Maximum width" : "Width");
        gtk_widget_set_tooltip_text(height, mode_index == 1 ? "Maximum height" : "Height");
    }
    // The switch is insensitive, and says why, where it would change nothing.
    void show_upscale() {
        const bool applies = resize_form::upscale_applies(*state.job_config);
        gtk_widget_set_sensitive(upscale, applies);
        compat::row_set_subtitle(upscale,
                                 std::string(applies ? resize_form::kUpscaleSubtitle
                                                     : resize_form::kUpscaleExactSubtitle));
        gtk_widget_set_tooltip_text(
            upscale,
            std::string(applies ? resize_form::kUpscaleTooltip : resize_form::kUpscaleExactTooltip)
                .c_str());
    }
    void pick_preset(guint item) {
        if (updating) return;
        const auto preset =
            resize_form::preset_at(adw_combo_row_get_selected(ADW_COMBO_ROW(category)), item);
        if (!preset) return;
        set_unit_looks(Unit::Pixels);
        set_field(width, preset->width);
        set_field(height, preset->height);
        if (!lock_on()) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(lock), TRUE);
        store(preset->width, preset->height);
        show_upscale();
        refresh();
    }
    // The controls show JobConfig as it is now (a preset or a queued batch
    // may have changed it). A percentage that no longer stands for the
    // stored size goes back to pixels.
    void sync_from_config() {
        const JobConfig c = *state.job_config;
        updating = true;
        compat::switch_row_set_active(enable_row, c.resize_enabled);
        adw_combo_row_set_selected(ADW_COMBO_ROW(mode), c.resize_mode <= 1 ? c.resize_mode : 0);
        compat::switch_row_set_active(upscale, c.allow_upscale);
        adw_combo_row_set_selected(ADW_COMBO_ROW(algorithm),
                                   c.resize_algorithm <= 3 ? c.resize_algorithm : 0);
        compat::spin_row_set_value(dpi, c.output_dpi);
        updating = false;
        show_mode_tooltips(adw_combo_row_get_selected(ADW_COMBO_ROW(mode)));
        show_upscale();
        if (unit == Unit::Percent) {
            const Dimensions ref = resize_form::reference_size(first_image());
            const uint32_t pw = resize_form::pixels_to_percent(c.resize_width, ref.width);
            const uint32_t ph = resize_form::pixels_to_percent(c.resize_height, ref.height);
            if (resize_form::percent_to_pixels(pw, ref.width) == c.resize_width &&
                resize_form::percent_to_pixels(ph, ref.height) == c.resize_height) {
                set_field(width, pw);
                set_field(height, ph);
                return;
            }
            set_unit_looks(Unit::Pixels);
        }
        set_field(width, c.resize_width);
        set_field(height, c.resize_height);
    }
};

void rebuild_size_model(GtkWidget* size, size_t category) {
    GtkStringList* model = gtk_string_list_new(nullptr);
    for (const auto& item : resize_form::size_model_items(category))
        gtk_string_list_append(model, item.c_str());
    adw_combo_row_set_model(ADW_COMBO_ROW(size), G_LIST_MODEL(model));
    g_object_unref(model);
    GtkListItemFactory* factory = combo_label_factory();
    adw_combo_row_set_list_factory(ADW_COMBO_ROW(size), factory);
    g_object_unref(factory);
    adw_combo_row_set_selected(ADW_COMBO_ROW(size), 0);
}

GtkWidget* dimension_field(const char* name, uint32_t value) {
    GtkWidget* spin = gtk_spin_button_new_with_range(0, 10000, 1);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), 1, 100);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_editable_set_width_chars(GTK_EDITABLE(spin), 6);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_widget_set_tooltip_text(spin, name);
    set_accessible_label(spin, name);
    return spin;
}

GtkWidget* dim_letter(const char* letter) {
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", letter, "accessible-role",
                                               GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_add_css_class(label, "dim-label");
    return label;
}

}  // namespace

PageHandle build_resize_page(const PageContext& context) {
    const AppState& state = context.state;
    auto view = std::make_shared<ResizeView>();
    view->state = state;
    view->sources = context.preview_sources;
    std::weak_ptr<ResizeView> weak = view;
    ResizeView* v = view.get();  // handlers die with the widgets, before the view
    const JobConfig cfg = *state.job_config;

    auto frame = two_column_preview_frame(PreviewLayout::Resize);
    view->enable_row =
        enable_switch_row(state, &JobConfig::resize_enabled, "Enable Resize",
                          "Scale images to new dimensions", "Toggle resizing of images on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), view->enable_row);
    set_accessible_label(frame.picture, "Resize preview - click to cycle images");

    // Presets.
    GtkWidget* presets = compat::preferences_group_new("Preset", "Pick a category, then a size");
    view->category = combo_row_new(
        "Category", nullptr,
        {std::string(resize_form::kCategories[0]), std::string(resize_form::kCategories[1]),
         std::string(resize_form::kCategories[2])});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(view->category), TRUE);
    gtk_widget_set_tooltip_text(view->category, "Choose a category of size presets");
    view->size = adw_combo_row_new();
    compat::row_set_title(view->size, "Size");
    compat::row_set_subtitle(view->size, "Select a preset to fill dimensions");
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(view->size), TRUE);
    gtk_widget_set_tooltip_text(view->size, "Pick a preset size to fill dimensions");
    rebuild_size_model(view->size, 0);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(presets), view->category);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(presets), view->size);
    gtk_box_append(GTK_BOX(frame.controls), presets);

    // Dimensions.
    GtkWidget* dimensions = compat::preferences_group_new("Dimensions", nullptr);
    view->width = dimension_field("Width", cfg.resize_width);
    view->height = dimension_field("Height", cfg.resize_height);
    view->lock = gtk_toggle_button_new();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view->lock), TRUE);
    gtk_button_set_icon_name(GTK_BUTTON(view->lock), "changes-prevent-symbolic");
    gtk_widget_set_tooltip_text(view->lock, "Aspect ratio locked");
    set_accessible_label(view->lock, "Lock aspect ratio");
    gtk_widget_set_valign(view->lock, GTK_ALIGN_CENTER);
    GtkWidget* units = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(units, "linked");
    view->px = gtk_button_new_with_label("px");
    view->percent = gtk_button_new_with_label("%");
    gtk_box_append(GTK_BOX(units), view->px);
    gtk_box_append(GTK_BOX(units), view->percent);
    view->set_unit_looks(Unit::Pixels);
    // On one line where the column allows, else the fields one above the other.
    GtkWidget* line = dimension_line_new(
        {dim_letter("W"), view->width, view->lock, view->height, dim_letter("H"), units});
    gtk_widget_set_margin_start(line, 12);
    gtk_widget_set_margin_end(line, 12);
    gtk_widget_set_margin_top(line, 10);
    gtk_widget_set_margin_bottom(line, 10);
    // A row of its own, so the fields sit in the group's list above Mode.
    GtkWidget* line_row = adw_preferences_row_new();
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(line_row), FALSE);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(line_row), line);
    set_accessible_label(line_row, "Width and height");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(dimensions), line_row);

    view->mode = combo_row_new("Mode", "How dimensions are applied to images",
                               {"Exact Size", "Fit Within Box"});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(view->mode), TRUE);
    gtk_widget_set_tooltip_text(view->mode,
                                "Exact stretches to dimensions; Fit keeps aspect ratio");
    view->upscale = compat::switch_row_new("Allow Upscaling",
                                           std::string(resize_form::kUpscaleSubtitle).c_str());

    adw_preferences_group_add(ADW_PREFERENCES_GROUP(dimensions), view->mode);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(dimensions), view->upscale);
    gtk_box_append(GTK_BOX(frame.controls), dimensions);

    // Advanced.
    GtkWidget* advanced = compat::preferences_group_new("Advanced", nullptr);
    GtkWidget* expander = adw_expander_row_new();
    compat::row_set_title(expander, "Advanced Settings");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(expander), "Resize algorithm and output DPI");
    remember_section_expanded(expander, state, section_keys::kResizeAdvanced);
    view->algorithm = combo_row_new("Resize Algorithm", nullptr,
                                    {"Lanczos3 (Best quality)", "CatmullRom (Good, faster)",
                                     "Bilinear (Fast)", "Nearest (Pixelated)"});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(view->algorithm), TRUE);
    view->dpi = compat::spin_row_new("DPI", "Output resolution in dots per inch", 72, 600, 1, 0);
    gtk_spin_button_set_increments(compat::spin_row_get_spin_button(view->dpi), 1, 10);
    set_accessible_label(GTK_WIDGET(compat::spin_row_get_spin_button(view->dpi)), "DPI");
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), view->algorithm);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), view->dpi);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(advanced), expander);
    gtk_box_append(GTK_BOX(frame.controls), advanced);

    // Controls show JobConfig before any handler is connected.
    view->sync_from_config();

    connect<void(GObject*, GParamSpec*)>(
        view->category, "notify::selected", [v](GObject* row, GParamSpec*) {
            v->updating = true;
            rebuild_size_model(v->size, adw_combo_row_get_selected(ADW_COMBO_ROW(row)));
            v->updating = false;
        });
    connect<void(GObject*, GParamSpec*)>(
        view->size, "notify::selected", [v](GObject* row, GParamSpec*) {
            v->pick_preset(adw_combo_row_get_selected(ADW_COMBO_ROW(row)));
        });
    connect<void(GtkSpinButton*)>(view->width, "value-changed", [v](GtkSpinButton* spin) {
        v->edit(Side::Width, gtk_spin_button_get_value(spin));
    });
    connect<void(GtkSpinButton*)>(view->height, "value-changed", [v](GtkSpinButton* spin) {
        v->edit(Side::Height, gtk_spin_button_get_value(spin));
    });
    connect<void(GtkToggleButton*)>(view->lock, "toggled",
                                    [v](GtkToggleButton*) { v->show_lock(); });
    connect<void(GtkButton*)>(view->px, "clicked",
                              [v](GtkButton*) { v->switch_unit(Unit::Pixels); });
    connect<void(GtkButton*)>(view->percent, "clicked",
                              [v](GtkButton*) { v->switch_unit(Unit::Percent); });
    connect<void(GObject*, GParamSpec*)>(
        view->mode, "notify::selected", [v](GObject* row, GParamSpec*) {
            if (v->updating) return;
            const guint index = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            v->state.job_config->resize_mode = index;
            v->show_mode_tooltips(index);
            v->show_upscale();
            v->refresh();
        });
    compat::switch_row_on_toggled(view->upscale, [v](bool on) {
        if (v->updating) return;
        v->state.job_config->allow_upscale = on;
        v->refresh();
    });
    connect<void(GObject*, GParamSpec*)>(
        view->algorithm, "notify::selected", [v](GObject* row, GParamSpec*) {
            if (v->updating) return;
            v->state.job_config->resize_algorithm = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            v->refresh();
        });
    compat::spin_row_on_value_changed(view->dpi, [v](double value) {
        if (v->updating) return;
        v->state.job_config->output_dpi = resize_form::dpi_from_field(value);
    });

    LivePreview::Options options;
    options.rule = IndexRule::Modulo;
    options.placeholder = frame.placeholder;
    options.placeholder_text = "Add images to see resize preview";
    options.pointer_cursor = true;
    options.nothing_to_show = [v]() -> std::optional<std::string> {
        const JobConfig& c = *v->state.job_config;
        if (c.resize_width == 0 && c.resize_height == 0) return "Set dimensions to preview";
        return std::nullopt;
    };
    options.caption = [v](const std::filesystem::path& path, size_t index, size_t count) {
        const auto plan =
            resize_form::resize_preview_plan(*v->state.job_config, preview::read_image_size(path));
        return plan ? resize_form::resize_caption(*plan, index, count) : std::string();
    };
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        return [sources = v->sources, path, cfg = *v->state.job_config]() -> PreviewImage {
            auto source = sources->get(path);
            if (!source) return std::nullopt;
            // The target from the decoded file's own size, as the job finds it.
            const auto plan = resize_form::resize_preview_plan(cfg, (*source)->full);
            if (!plan) return std::nullopt;
            auto image = preview::render_resize(**source, plan->preview,
                                                preview_settings::resize(cfg).algorithm);
            if (!image) return std::nullopt;
            return std::move(*image);
        };
    };
    view->preview = LivePreview::create(state, frame.picture, frame.caption, std::move(options));
    idle_add_once([weak] {
        if (auto p = weak.lock()) p->refresh();
    });

    set_data(frame.root, "zintavel-resize-view", view);
    PageHandle handle;
    handle.root = context.navigation_page(frame.root);
    handle.on_shown = [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->sync_from_config();
        v->refresh();
    };
    return handle;
}

}  // namespace zintavel::gtk::steps
