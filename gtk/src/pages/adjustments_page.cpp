/*
 * Builds the Adjustments page: a framed two-column layout with an enable switch, groups for
 * orientation, colour, effects, and crop and canvas, and a live preview that renders the selected
 * image with the current adjustment settings. All handlers share one AdjustmentsView held by
 * shared_ptr. It is stored on the page root with set_data and in the preview's options, while the
 * handlers hold either a raw pointer or a weak_ptr to it. Each control writes straight into the
 * job configuration and then refreshes the preview. The colour sliders and the padding field do so
 * through a 150 ms debounce. When the page is shown, sync_from_config copies the configuration
 * back into every control with `rows.syncing` set.
 */
#include "pages/adjustments_page.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/field_rows.hpp"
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

// One child's position and size from a layout pass, in left-to-right coordinates.
// allocate_wrapping mirrors x for right-to-left text.
struct Placed {
    GtkWidget* child;
    int x, y, width, height;
};

// Lays the children out left to right at their natural width, capped at `width`. A new line starts
// when the next child would pass the right edge, and a negative width keeps everything on one
// line. Example: width 200 and three children of natural width 90 give x 0 and 98; then 196 + 90 >
// 200, so the third child goes to x 0 on the next line, at y = the first line's height + 8.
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
        // The `x > 0` test keeps the first child of a line on that line even when it alone is too
        // wide, so no empty line is ever produced.
        if (x > 0 && width >= 0 && x + w > width) {
            y += line + kWrapSpacing;
            x = 0;
            line = 0;
        }
        int h = 0;
        // Height is measured for the width actually given, so a child whose text wraps reports its
        // wrapped height.
        gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, w, &h, nullptr, nullptr, nullptr);
        out.push_back({c, x, y, w, h});
        // `line` tracks the tallest child on the current line, which sets where the next line
        // starts.
        line = std::max(line, h);
        x += w + kWrapSpacing;
    }
    *total_height = y + line;
    return out;
}

// The height for a width comes from a full placement pass. Minimum and natural height are equal
// because extra height changes nothing in the layout. No baseline is offered.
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
    // The minimum width is the widest single child, since any narrower row would cut that child.
    // The natural width is every child on one line with spacing between them. Example: widths 80,
    // 60 and 70 give a natural width of 80 + 8 + 60 + 8 + 70 = 226.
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

// Uses the same pass as the measure, so the lines allocated match the height measured for this
// width. In right-to-left text each x is mirrored. Example: a child at x 0 with width 90, in a box
// 200 wide, lands at 110.
void allocate_wrapping(GtkWidget* box, int width, int, int) {
    const bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
    int unused = 0;
    for (const Placed& p : place_wrapping(box, width, &unused)) {
        const graphene_point_t at = GRAPHENE_POINT_INIT(
            static_cast<float>(rtl ? width - p.x - p.width : p.x), static_cast<float>(p.y));
        gtk_widget_allocate(p.child, p.width, p.height, -1, gsk_transform_translate(nullptr, &at));
    }
}

// `field` is a member pointer into JobConfig, so a single loop reads and writes all three values.
struct ColourSlider {
    const char* title;
    const char* label;
    int32_t JobConfig::*field;
};
// A slider's index in this array is also its index in AdjustmentsView::sliders and its debounce
// counter.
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
// An effect's index in this array matches its toggle's index in AdjustmentsView::effects.
constexpr std::array<Effect, 3> kEffects = {{
    {"Grayscale", "Convert to grayscale", "Grayscale effect toggle", &JobConfig::grayscale},
    {"Sepia", "Apply sepia tone", "Sepia effect toggle", &JobConfig::sepia},
    {"Sharpen", "Sharpen the image", "Sharpen effect toggle", &JobConfig::sharpen},
}};

constexpr std::string_view kRotations[] = {"None", "90 clockwise", "180", "270 clockwise",
                                           "Auto-orient (from EXIF)"};
constexpr std::string_view kFlips[] = {"None", "Horizontal", "Vertical"};
constexpr std::string_view kCropRatios[] = {
    "None",           "1:1 (Square)",  "4:3", "3:2", "16:9", "9:16 (Portrait)",
    "3:4 (Portrait)", "2:3 (Portrait)"};
// These specs are handed to FieldRows. choice_field and field_access name the JobConfig member
// that each row reads and writes.
constexpr ChoiceRowSpec kOrientationRows[] = {
    {"Rotate", "Rotation applied to all images",
     "Rotate all images by a fixed angle or auto-orient from EXIF", kRotations,
     choice_field<&JobConfig::rotation>()},
    {"Flip", "Mirror the image", "Mirror images horizontally or vertically", kFlips,
     choice_field<&JobConfig::flip>()},
};
constexpr ChoiceRowSpec kCropRow{"Crop to Aspect Ratio", "Crop from center to a specific ratio",
                                 "Crop from center to a specific aspect ratio", kCropRatios,
                                 choice_field<&JobConfig::crop_aspect_ratio>()};
constexpr SwitchRowSpec kTrimRow{"Trim Whitespace", "Remove uniform borders around the image",
                                 "Detect and remove uniform borders around the image",
                                 &JobConfig::trim_whitespace};
// The padding row takes its range from adjustments_form and stores its value through
// padding_value.
constexpr NumberRowSpec kPaddingRow{
    "Canvas Padding",
    "Add uniform padding (pixels)",
    "Add a white border around each image in pixels",
    "Canvas Padding",
    adjustments_form::kPaddingRange,
    field_access<&JobConfig::canvas_padding, double, &adjustments_form::padding_value>()};
// The debounce counter of the padding field; the sliders have 0 to 2.
constexpr size_t kPaddingDebounce = 3;

// The job's defaults, to which the colour sliders reset.
const JobConfig kDefaults{};

// Everything the handlers share; lives as long as the page body.
struct AdjustmentsView {
    explicit AdjustmentsView(const PageContext& c)
        : state(c.state), sources(c.preview_sources), rows(c.state) {}

    AppState state;
    // A shared cache of preview sources that is passed to every render.
    std::shared_ptr<preview::PreviewSourceCache> sources;
    // The orientation, crop, trim and padding rows; `rows.syncing` guards
    // every control.
    FieldRows rows;
    GtkWidget* enable_row = nullptr;
    GtkWidget* controls = nullptr;
    std::array<SliderRow, 3> sliders{};
    std::array<GtkWidget*, 3> effects{};
    std::shared_ptr<LivePreview> preview;
    // Four separate counters, one for each colour slider and the fourth for padding. Each
    // control's pending refresh is kept apart from the others'.
    std::array<std::shared_ptr<uint32_t>, 4> debounce{
        std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0),
        std::make_shared<uint32_t>(0)};

    // `preview` is null until the page is fully built, so a handler that fires before then only
    // updates the config.
    void refresh() {
        if (preview) preview->refresh();
    }
    // Waits 150 ms on the chosen counter. The callback holds only a weak pointer, so a refresh due
    // after the view is gone does nothing.
    void debounced(size_t counter, std::weak_ptr<AdjustmentsView> self) {
        debounce_refresh(debounce[counter], 150, [self] {
            if (auto v = self.lock()) v->refresh();
        });
    }
    // Shows the value as text and flags the row when the value differs from the JobConfig default
    // for that slider.
    void show_slider(size_t i, int32_t value) {
        slider_row_show(sliders[i], fmt::format("{}", value),
                        value != kDefaults.*kColourSliders[i].field);
    }
    void sync_from_config() {
        // The configuration is copied first, and every control is set from that copy.
        const JobConfig cfg = *state.job_config;
        // Setting a control fires its handler. With syncing set, every handler here returns before
        // writing back into the config or refreshing.
        rows.syncing = true;
        compat::switch_row_set_active(enable_row, cfg.adjustments_enabled);
        rows.show(cfg);
        for (size_t i = 0; i < kColourSliders.size(); ++i) {
            const int32_t value = cfg.*kColourSliders[i].field;
            gtk_range_set_value(GTK_RANGE(sliders[i].scale), value);
            show_slider(i, value);
        }
        for (size_t i = 0; i < kEffects.size(); ++i)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(effects[i]), cfg.*kEffects[i].field);
        rows.syncing = false;
    }
};

GtkWidget* orientation_group(AdjustmentsView& v) {
    GtkWidget* group = compat::preferences_group_new("Orientation", nullptr);
    for (const ChoiceRowSpec& spec : kOrientationRows)
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group),
                                  v.rows.add(spec, [&v] { v.refresh(); }));
    return group;
}

// The colour sliders reset to the job's defaults.
GtkWidget* colour_group(AdjustmentsView& v, const std::weak_ptr<AdjustmentsView>& weak) {
    GtkWidget* group = compat::preferences_group_new("Color", nullptr);
    const JobConfig& cfg = *v.state.job_config;
    for (size_t i = 0; i < kColourSliders.size(); ++i) {
        const ColourSlider& s = kColourSliders[i];
        SliderRowSpec spec;
        spec.title = s.title;
        spec.lower = adjustments_form::kColourRange.lower;
        spec.upper = adjustments_form::kColourRange.upper;
        spec.value = cfg.*s.field;
        // The reset button brings the slider back to this slider's JobConfig default.
        spec.reset_to = kDefaults.*s.field;
        spec.slider_label = s.label;
        spec.reset_tooltip = fmt::format("Reset to {}", spec.reset_to);
        spec.reset_label = fmt::format("Reset {} to {}", s.title, spec.reset_to);
        v.sliders[i] = slider_row_new(spec);
        v.show_slider(i, cfg.*s.field);
        // The raw pointer is used to write the config. The weak pointer goes to the delayed
        // refresh, which may run after the widgets are gone.
        slider_row_on_changed(v.sliders[i], [v = &v, weak, i, field = s.field](double raw) {
            if (v->rows.syncing) return;
            const int32_t value = adjustments_form::slider_value(raw);
            (*v->state.job_config).*field = value;
            v->show_slider(i, value);
            // The slider's index doubles as its debounce counter, so dragging one slider does not
            // disturb another's pending refresh.
            v->debounced(i, weak);
        });
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.sliders[i].row);
    }
    return group;
}

// The toggles wrap onto more lines in a narrow window with large text.
GtkWidget* effects_group(AdjustmentsView& v) {
    GtkWidget* group = compat::preferences_group_new("Effects", nullptr);
    GtkWidget* effect_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Height-for-width lets GTK ask measure_wrapping for the height at the width it offers, so the
    // box grows when the toggles wrap.
    gtk_widget_set_layout_manager(
        effect_box,
        gtk_custom_layout_new([](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; },
                              measure_wrapping, allocate_wrapping));
    gtk_widget_set_margin_top(effect_box, 4);
    gtk_widget_set_margin_bottom(effect_box, 4);
    const JobConfig& cfg = *v.state.job_config;
    for (size_t i = 0; i < kEffects.size(); ++i) {
        const Effect& e = kEffects[i];
        GtkWidget* toggle = gtk_toggle_button_new_with_label(e.label);
        gtk_widget_set_tooltip_text(toggle, e.tooltip);
        set_accessible_label(toggle, e.accessible);
        // The toggle is set before its handler is connected, so this initial state writes nothing
        // back.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), cfg.*e.field);
        connect<void(GtkToggleButton*)>(
            toggle, "toggled", [v = &v, field = e.field](GtkToggleButton* b) {
                if (v->rows.syncing) return;
                (*v->state.job_config).*field = gtk_toggle_button_get_active(b);
                // Effects refresh at once, without a debounce, since each click changes them only
                // once.
                v->refresh();
            });
        gtk_box_append(GTK_BOX(effect_box), toggle);
        v.effects[i] = toggle;
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), effect_box);
    return group;
}

GtkWidget* canvas_group(AdjustmentsView& v, const std::weak_ptr<AdjustmentsView>& weak) {
    GtkWidget* group = compat::preferences_group_new("Crop and Canvas", nullptr);
    GtkWidget* rows[] = {
        v.rows.add(kCropRow, [&v] { v.refresh(); }),
        v.rows.add(kTrimRow, [&v] { v.refresh(); }),
        v.rows.add(kPaddingRow, [&v, weak] { v.debounced(kPaddingDebounce, weak); }),
    };
    for (GtkWidget* row : rows)
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    return group;
}

}  // namespace

PageHandle build_adjustments_page(const PageContext& context) {
    auto view = std::make_shared<AdjustmentsView>(context);
    std::weak_ptr<AdjustmentsView> weak = view;
    AdjustmentsView* v = view.get();  // handlers die with the widgets, before the view

    auto frame = two_column_preview_frame(PreviewLayout::Framed);
    v->controls = frame.controls;
    v->enable_row = enable_switch_row(
        v->state, &JobConfig::adjustments_enabled, "Enable Adjustments",
        "Rotate, flip, brightness, contrast, effects", "Toggle image adjustments on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), v->enable_row);
    set_accessible_label(frame.picture, "Adjustments preview - press Space to cycle images");
    // The groups are appended top to bottom in this order. The colour and canvas groups also get
    // the weak pointer for their debounced refreshes.
    for (GtkWidget* group :
         {orientation_group(*v), colour_group(*v, weak), effects_group(*v), canvas_group(*v, weak)})
        gtk_box_append(GTK_BOX(frame.controls), group);

    LivePreview::Options options;
    options.rule = IndexRule::Clamp;
    // The settings are read from the job configuration each time a render is made, so every render
    // reflects the controls' latest values.
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        return preview::render_on_source(v->sources, path,
                                         preview_settings::adjustments(*v->state.job_config),
                                         &preview::render_adjustments);
    };
    options.owner = view;  // the callbacks read the view
    v->preview = LivePreview::create(v->state, frame.picture, frame.caption, std::move(options));

    // Keeps a reference to the view on the page root, so the view outlives this function's
    // shared_ptr as long as the page exists.
    set_data(frame.root, "zintavel-adjustments-view", view);
    PageHandle handle;
    handle.root = context.navigation_page(frame.root);
    // Runs each time the page is shown. The controls catch up with changes made elsewhere, they
    // are greyed out while no files are loaded, and the preview redraws.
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
