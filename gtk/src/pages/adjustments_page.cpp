#include "pages/adjustments_page.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "compat/combo_row.hpp"
#include "compat/plain_text.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "pages/page_frame.hpp"
#include "pages/slider_row.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "state/forms/adjustments_form.hpp"
#include "state/job/preview_settings.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

namespace {

// A row of buttons that wraps onto more lines when it is too narrow for them
// all (large text at half a small screen), each line from the start edge.
constexpr int kWrapSpacing = 8;

struct Placed {
    GtkWidget* child;
    int x, y, width, height;
};

std::vector<Placed> place_wrapping(GtkWidget* box, int width, int* total_height) {
    std::vector<Placed> out;
    int x = 0;
    int y = 0;
    int line = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(box); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_should_layout(c)) continue;
        int min = 0;
        int nat = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
        const int w = width < 0 ? nat : std::min(nat, width);
        if (x > 0 && width >= 0 && x + w > width) {
            y += line + kWrapSpacing;
            x = 0;
            line = 0;
        }
        int h = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, w, &h, nullptr, nullptr, nullptr);
        out.push_back({c, x, y, w, h});
        line = std::max(line, h);
        x += w + kWrapSpacing;
    }
    *total_height = y + line;
    return out;
}

void measure_wrapping(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural, int* minimum_baseline, int* natural_baseline) {
    if (minimum_baseline) *minimum_baseline = -1;
    if (natural_baseline) *natural_baseline = -1;
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        place_wrapping(box, for_size, minimum);
        *natural = *minimum;
        return;
    }
    *minimum = *natural = 0;
    int count = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(box); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_should_layout(c)) continue;
        int min = 0;
        int nat = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr, nullptr);
        *minimum = std::max(*minimum, min);
        *natural += nat + (count++ > 0 ? kWrapSpacing : 0);
    }
}

void allocate_wrapping(GtkWidget* box, int width, int, int) {
    const bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
    int unused = 0;
    for (const Placed& p : place_wrapping(box, width, &unused)) {
        const graphene_point_t at = GRAPHENE_POINT_INIT(
            static_cast<float>(rtl ? width - p.x - p.width : p.x), static_cast<float>(p.y));
        gtk_widget_allocate(p.child, p.width, p.height, -1, gsk_transform_translate(nullptr, &at));
    }
}

struct ColourSlider {
    const char* title;
    const char* label;
    int32_t JobConfig::*field;
};
constexpr std::array<ColourSlider, 3> kColourSliders = {{
    {"Brightness", "Brightness adjustment, -100 to +100", &JobConfig::brightness},
    {"Contrast", "Contrast adjustment, -100 to +100", &JobConfig::contrast},
    {"Saturation", "Saturation adjustment, -100 to +100", &JobConfig::saturation},
}};

struct Effect {
    const char* label;
    const char* tooltip;
    const char* accessible;
    bool JobConfig::*field;
};
constexpr std::array<Effect, 3> kEffects = {{
    {"Grayscale", "Convert to grayscale", "Grayscale effect toggle", &JobConfig::grayscale},
    {"Sepia", "Apply sepia tone", "Sepia effect toggle", &JobConfig::sepia},
    {"Sharpen", "Sharpen the image", "Sharpen effect toggle", &JobConfig::sharpen},
}};

struct Choice {
    const char* title;
    const char* subtitle;
    const char* tooltip;
    std::vector<std::string> items;
    ChoiceField field;
};

// Everything the handlers share; lives as long as the page body.
struct AdjustmentsView {
    AppState state;
    GtkWidget* enable_row = nullptr;
    GtkWidget* controls = nullptr;
    std::vector<std::pair<GtkWidget*, ChoiceField>> choices;
    std::array<SliderRow, 3> sliders{};
    std::array<GtkWidget*, 3> effects{};
    GtkWidget* trim = nullptr;
    GtkWidget* padding = nullptr;
    std::shared_ptr<LivePreview> preview;
    std::shared_ptr<preview::PreviewSourceCache> sources;
    std::array<std::shared_ptr<uint32_t>, 4> debounce{
        std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0),
        std::make_shared<uint32_t>(0)};
    // Set while controls are set from JobConfig, so their handlers write nothing.
    bool syncing = false;

    void refresh() {
        if (preview) preview->refresh();
    }
    void debounced(size_t counter, std::weak_ptr<AdjustmentsView> self) {
        debounce_refresh(debounce[counter], 150, [self] {
            if (auto v = self.lock()) v->refresh();
        });
    }
    void show_slider(size_t i, int32_t value) {
        slider_row_show(sliders[i], fmt::format("{}", value), value != 0);
    }
    void sync_from_config() {
        const JobConfig cfg = *state.job_config;
        syncing = true;
        compat::switch_row_set_active(enable_row, cfg.adjustments_enabled);
        for (auto& [row, field] : choices)
            adw_combo_row_set_selected(ADW_COMBO_ROW(row), field.get(cfg));
        for (size_t i = 0; i < kColourSliders.size(); ++i) {
            const int32_t value = cfg.*kColourSliders[i].field;
            gtk_range_set_value(GTK_RANGE(sliders[i].scale), value);
            show_slider(i, value);
        }
        for (size_t i = 0; i < kEffects.size(); ++i)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(effects[i]), cfg.*kEffects[i].field);
        compat::switch_row_set_active(trim, cfg.trim_whitespace);
        compat::spin_row_set_value(padding, cfg.canvas_padding);
        syncing = false;
    }
};

}  // namespace

PageHandle build_adjustments_page(const PageContext& context) {
    const AppState& state = context.state;
    auto view = std::make_shared<AdjustmentsView>();
    view->state = state;
    view->sources = context.preview_sources;
    std::weak_ptr<AdjustmentsView> weak = view;
    AdjustmentsView* v = view.get();  // handlers die with the widgets, before the view
    const JobConfig cfg = *state.job_config;

    auto frame = two_column_preview_frame(PreviewLayout::Framed);
    view->controls = frame.controls;
    view->enable_row = enable_switch_row(
        state, &JobConfig::adjustments_enabled, "Enable Adjustments",
        "Rotate, flip, brightness, contrast, effects", "Toggle image adjustments on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), view->enable_row);
    set_accessible_label(frame.picture, "Adjustments preview - press Space to cycle images");

    auto add_choice = [&](GtkWidget* group, const Choice& c) {
        GtkWidget* row = compat::combo_row_new(c.title, c.subtitle, c.items);
        adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(row), TRUE);
        gtk_widget_set_tooltip_text(row, c.tooltip);
        adw_combo_row_set_selected(ADW_COMBO_ROW(row), c.field.get(cfg));
        connect<void(GObject*, GParamSpec*)>(
            row, "notify::selected", [v, field = c.field](GObject* r, GParamSpec*) {
                if (v->syncing) return;
                const guint selected = adw_combo_row_get_selected(ADW_COMBO_ROW(r));
                if (selected == GTK_INVALID_LIST_POSITION) return;
                field.set(*v->state.job_config, selected);
                v->refresh();
            });
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
        view->choices.emplace_back(row, c.field);
    };

    GtkWidget* orientation = compat::preferences_group_new("Orientation", nullptr);
    add_choice(orientation,
               {"Rotate",
                "Rotation applied to all images",
                "Rotate all images by a fixed angle or auto-orient from EXIF",
                {"None", "90 clockwise", "180", "270 clockwise", "Auto-orient (from EXIF)"},
                choice_field<&JobConfig::rotation>()});
    add_choice(orientation, {"Flip",
                             "Mirror the image",
                             "Mirror images horizontally or vertically",
                             {"None", "Horizontal", "Vertical"},
                             choice_field<&JobConfig::flip>()});
    gtk_box_append(GTK_BOX(frame.controls), orientation);

    GtkWidget* colour = compat::preferences_group_new("Color", nullptr);
    for (size_t i = 0; i < kColourSliders.size(); ++i) {
        const ColourSlider& s = kColourSliders[i];
        SliderRowSpec spec;
        spec.title = s.title;
        spec.lower = -100;
        spec.upper = 100;
        spec.value = cfg.*s.field;
        spec.reset_to = 0;
        spec.slider_label = s.label;
        spec.reset_tooltip = "Reset to 0";
        spec.reset_label = fmt::format("Reset {} to 0", s.title);
        view->sliders[i] = slider_row_new(spec);
        view->show_slider(i, cfg.*s.field);
        slider_row_on_changed(view->sliders[i], [v, weak, i, field = s.field](double raw) {
            if (v->syncing) return;
            const int32_t value = adjustments_form::slider_value(raw);
            (*v->state.job_config).*field = value;
            v->show_slider(i, value);
            v->debounced(i, weak);
        });
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(colour), view->sliders[i].row);
    }
    gtk_box_append(GTK_BOX(frame.controls), colour);

    GtkWidget* effects = compat::preferences_group_new("Effects", nullptr);
    // The toggles wrap onto more lines in a narrow window with large text.
    GtkWidget* effect_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_layout_manager(
        effect_box,
        gtk_custom_layout_new([](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; },
                              measure_wrapping, allocate_wrapping));
    gtk_widget_set_margin_top(effect_box, 4);
    gtk_widget_set_margin_bottom(effect_box, 4);
    for (size_t i = 0; i < kEffects.size(); ++i) {
        const Effect& e = kEffects[i];
        GtkWidget* toggle = gtk_toggle_button_new_with_label(e.label);
        gtk_widget_set_tooltip_text(toggle, e.tooltip);
        set_accessible_label(toggle, e.accessible);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), cfg.*e.field);
        connect<void(GtkToggleButton*)>(
            toggle, "toggled", [v, field = e.field](GtkToggleButton* b) {
                if (v->syncing) return;
                (*v->state.job_config).*field = gtk_toggle_button_get_active(b);
                v->refresh();
            });
        gtk_box_append(GTK_BOX(effect_box), toggle);
        view->effects[i] = toggle;
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(effects), effect_box);
    gtk_box_append(GTK_BOX(frame.controls), effects);

    GtkWidget* canvas = compat::preferences_group_new("Crop and Canvas", nullptr);
    add_choice(canvas, {"Crop to Aspect Ratio",
                        "Crop from center to a specific ratio",
                        "Crop from center to a specific aspect ratio",
                        {"None", "1:1 (Square)", "4:3", "3:2", "16:9", "9:16 (Portrait)",
                         "3:4 (Portrait)", "2:3 (Portrait)"},
                        choice_field<&JobConfig::crop_aspect_ratio>()});
    view->trim =
        compat::switch_row_new("Trim Whitespace", "Remove uniform borders around the image");
    gtk_widget_set_tooltip_text(view->trim, "Detect and remove uniform borders around the image");
    compat::switch_row_set_active(view->trim, cfg.trim_whitespace);
    compat::switch_row_on_toggled(view->trim, [v](bool active) {
        if (v->syncing) return;
        v->state.job_config->trim_whitespace = active;
        v->refresh();
    });
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(canvas), view->trim);
    view->padding =
        compat::spin_row_new("Canvas Padding", "Add uniform padding (pixels)", 0, 500, 1, 0);
    gtk_spin_button_set_increments(compat::spin_row_get_spin_button(view->padding), 1, 10);
    gtk_widget_set_tooltip_text(view->padding, "Add a white border around each image in pixels");
    set_accessible_label(GTK_WIDGET(compat::spin_row_get_spin_button(view->padding)),
                         "Canvas Padding");
    compat::spin_row_set_value(view->padding, cfg.canvas_padding);
    compat::spin_row_on_value_changed(view->padding, [v, weak](double raw) {
        if (v->syncing) return;
        v->state.job_config->canvas_padding = adjustments_form::padding_value(raw);
        v->debounced(3, weak);
    });
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(canvas), view->padding);
    gtk_box_append(GTK_BOX(frame.controls), canvas);

    LivePreview::Options options;
    options.rule = IndexRule::Clamp;
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        return preview::render_on_source(v->sources, path,
                                         preview_settings::adjustments(*v->state.job_config),
                                         &preview::render_adjustments);
    };
    view->preview = LivePreview::create(state, frame.picture, frame.caption, std::move(options));

    set_data(frame.root, "zintavel-adjustments-view", view);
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
