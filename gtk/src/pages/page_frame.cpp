#include "pages/page_frame.hpp"

#include <algorithm>
#include <optional>

#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "state/display/narrow_layout.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

namespace {

// The preview and controls columns side by side fit a window of 600 px
// (half of a small screen): previews shrink before anything else.
constexpr int kPictureMinHeight = 150;
constexpr int kPictureMinWidth = 220;
constexpr int kPictureNaturalWidth = 1024;

// Height for width of the resize preview's box: two thirds of its width, at
// least its minimum.
int picture_box_height(int width) {
    return std::max(kPictureMinHeight, width * 2 / 3);
}

// A box of fixed shape (3:2) around the resize preview. A picture sized by
// its image follows the preview's aspect, which rounding changes by a pixel
// from one width to the next: every edit of the width field then moved and
// redrew the whole page.
GtkWidget* fixed_shape_box(GtkWidget* child) {
    GtkWidget* box = adw_bin_new();
    gtk_widget_set_layout_manager(
        box, gtk_custom_layout_new(
                 [](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; },
                 [](GtkWidget*, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural, int* minimum_baseline, int* natural_baseline) {
                     *minimum_baseline = *natural_baseline = -1;
                     if (orientation == GTK_ORIENTATION_HORIZONTAL) {
                         *minimum = kPictureMinWidth;
                         *natural = kPictureNaturalWidth;
                         return;
                     }
                     // Short windows shrink the preview rather than grow.
                     *minimum = kPictureMinHeight;
                     *natural = picture_box_height(for_size < 0 ? kPictureMinWidth : for_size);
                 },
                 [](GtkWidget* widget, int width, int height, int baseline) {
                     if (GtkWidget* c = gtk_widget_get_first_child(widget))
                         gtk_widget_allocate(c, width, height, baseline, nullptr);
                 }));
    adw_bin_set_child(ADW_BIN(box), child);
    return box;
}

constexpr int kColumnSpacing = 12;
constexpr const char* kControlsKey = "zintavel-controls";

struct Columns {
    GtkWidget* preview;
    GtkWidget* controls;  // the scrolled window around them
    int preview_min;
    int controls_min;
    int controls_wanted;
};

// The resize page's two columns; their widths depend only on the width given,
// never on what the fields show, so the preview stays put while they are edited.
std::optional<Columns> columns_of(GtkWidget* box) {
    GtkWidget* first = gtk_widget_get_first_child(box);
    GtkWidget* last = gtk_widget_get_last_child(box);
    auto* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), kControlsKey));
    if (!first || first == last || !inner) return std::nullopt;
    Columns c{first, last, 0, 0, 0};
    int unused = 0;
    gtk_widget_measure(first, GTK_ORIENTATION_HORIZONTAL, -1, &c.preview_min, &unused, nullptr,
                       nullptr);
    gtk_widget_measure(last, GTK_ORIENTATION_HORIZONTAL, -1, &c.controls_min, &unused, nullptr,
                       nullptr);
    gtk_widget_measure(inner, GTK_ORIENTATION_HORIZONTAL, -1, &unused, &c.controls_wanted, nullptr,
                       nullptr);
    return c;
}

void measure_columns(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                     int* natural, int* minimum_baseline, int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    const auto c = columns_of(box);
    if (!c) return;
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        int preview_natural = 0;
        int unused = 0;
        gtk_widget_measure(c->preview, orientation, -1, &unused, &preview_natural, nullptr,
                           nullptr);
        *minimum = c->preview_min + kColumnSpacing + c->controls_min;
        *natural = preview_natural + kColumnSpacing + std::max(c->controls_min, c->controls_wanted);
        return;
    }
    int widths[] = {-1, -1};
    if (for_size >= 0) {
        const auto split = narrow::split_columns(for_size, kColumnSpacing, c->preview_min,
                                                 c->controls_min, c->controls_wanted);
        widths[0] = split.preview;
        widths[1] = split.controls;
    }
    GtkWidget* children[] = {c->preview, c->controls};
    for (int i = 0; i < 2; ++i) {
        int child_min = 0;
        int child_nat = 0;
        gtk_widget_measure(children[i], orientation, widths[i], &child_min, &child_nat, nullptr,
                           nullptr);
        *minimum = std::max(*minimum, child_min);
        *natural = std::max(*natural, child_nat);
    }
}

void allocate_columns(GtkWidget* box, int width, int height, int) {
    const auto c = columns_of(box);
    if (!c) return;
    const auto split = narrow::split_columns(width, kColumnSpacing, c->preview_min, c->controls_min,
                                             c->controls_wanted);
    const bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
    const int preview_x = rtl ? width - split.preview : 0;
    const int controls_x = rtl ? 0 : split.preview + kColumnSpacing;
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(preview_x), 0.f);
    gtk_widget_allocate(c->preview, split.preview, height, -1,
                        gsk_transform_translate(nullptr, &at));
    at = GRAPHENE_POINT_INIT(static_cast<float>(controls_x), 0.f);
    gtk_widget_allocate(c->controls, split.controls, height, -1,
                        gsk_transform_translate(nullptr, &at));
}

}  // namespace

PreviewFrame two_column_preview_frame(PreviewLayout layout) {
    PreviewFrame f{};
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(page, TRUE);
    f.root = readable_width(page, kPreviewPageWidth);
    gtk_widget_set_vexpand(f.root, TRUE);

    f.enable_group = adw_preferences_group_new();
    gtk_widget_set_margin_start(f.enable_group, 12);
    gtk_widget_set_margin_end(f.enable_group, 12);
    gtk_widget_set_margin_top(f.enable_group, 12);
    gtk_box_append(GTK_BOX(page), f.enable_group);

    GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kColumnSpacing);
    gtk_widget_set_margin_top(columns, 12);
    gtk_widget_set_margin_bottom(columns, 12);
    gtk_widget_set_margin_start(columns, 12);
    gtk_widget_set_margin_end(columns, 12);
    gtk_widget_set_vexpand(columns, TRUE);
    gtk_box_append(GTK_BOX(page), columns);

    f.picture = gtk_picture_new();
    gtk_picture_set_content_fit(GTK_PICTURE(f.picture), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_set_hexpand(f.picture, TRUE);
    f.caption = gtk_label_new(nullptr);
    gtk_widget_add_css_class(f.caption, "dim-label");
    gtk_widget_add_css_class(f.caption, "caption");
    gtk_widget_set_halign(f.caption, GTK_ALIGN_CENTER);
    // A long file name or size line never widens the column past its minimum.
    if (layout == PreviewLayout::Resize) {
        gtk_label_set_wrap(GTK_LABEL(f.caption), TRUE);
        gtk_label_set_justify(GTK_LABEL(f.caption), GTK_JUSTIFY_CENTER);
    } else {
        gtk_label_set_ellipsize(GTK_LABEL(f.caption), PANGO_ELLIPSIZE_MIDDLE);
    }

    // Framed pages: a row wider than the column scrolls sideways rather than
    // widening the window past half a small screen. The resize controls get
    // their width from the columns' layout below, and their rows wrap.
    GtkWidget* scroller = gtk_scrolled_window_new();
    const bool sideways = layout == PreviewLayout::Framed;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller),
                                   sideways ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), sideways);
    gtk_widget_set_vexpand(scroller, TRUE);
    f.controls = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), f.controls);

    if (layout == PreviewLayout::Resize) {
        f.preview_column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_widget_set_hexpand(f.preview_column, TRUE);
        gtk_widget_set_valign(f.preview_column, GTK_ALIGN_START);
        gtk_widget_add_css_class(f.picture, "card");
        gtk_widget_set_margin_top(f.caption, 4);
        f.placeholder = gtk_label_new(nullptr);
        gtk_widget_add_css_class(f.placeholder, "dim-label");
        gtk_widget_set_halign(f.placeholder, GTK_ALIGN_CENTER);
        // The placeholder sits in the middle of the picture's box, not
        // below an empty one.
        gtk_widget_set_valign(f.placeholder, GTK_ALIGN_CENTER);
        GtkWidget* overlay = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(overlay), fixed_shape_box(f.picture));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), f.placeholder);
        gtk_box_append(GTK_BOX(f.preview_column), overlay);
        gtk_box_append(GTK_BOX(f.preview_column), f.caption);
        gtk_widget_set_size_request(scroller, kControlsMinWidth, -1);
    } else {
        f.preview_column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_widget_set_hexpand(f.preview_column, TRUE);
        gtk_widget_set_vexpand(f.preview_column, TRUE);
        gtk_widget_set_size_request(f.preview_column, kPictureMinWidth, -1);
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_widget_set_hexpand(frame, TRUE);
        gtk_widget_set_vexpand(frame, TRUE);
        gtk_widget_set_vexpand(f.picture, TRUE);
        gtk_frame_set_child(GTK_FRAME(frame), f.picture);
        gtk_widget_set_margin_top(f.caption, 4);
        gtk_widget_set_margin_bottom(f.caption, 4);
        gtk_label_set_text(GTK_LABEL(f.caption), "No images loaded");
        gtk_box_append(GTK_BOX(f.preview_column), frame);
        gtk_box_append(GTK_BOX(f.preview_column), f.caption);
        gtk_widget_set_size_request(scroller, kControlsMinWidth, -1);
        gtk_widget_set_margin_start(f.controls, 12);
    }
    gtk_box_append(GTK_BOX(columns), f.preview_column);
    gtk_box_append(GTK_BOX(columns), scroller);
    if (layout == PreviewLayout::Resize) {
        // The controls as wide as they would like while the preview keeps its
        // minimum; narrower windows narrow the controls too (their rows wrap).
        g_object_set_data(G_OBJECT(columns), kControlsKey, f.controls);
        gtk_widget_set_layout_manager(
            columns,
            gtk_custom_layout_new([](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; },
                                  measure_columns, allocate_columns));
    }
    return f;
}

GtkWidget* enable_switch_row(const AppState& state, bool JobConfig::*flag, const char* title,
                             const char* subtitle, const char* tooltip) {
    GtkWidget* row = compat::switch_row_new(title, subtitle);
    gtk_widget_set_tooltip_text(row, tooltip);
    // Set before the handler is connected, so building writes nothing back.
    compat::switch_row_set_active(row, (*state.job_config).*flag);
    compat::switch_row_on_toggled(
        row, [cfg = state.job_config, flag](bool active) { (*cfg).*flag = active; });
    return row;
}

void refresh_enable_row_on_map(GtkWidget* page, GtkWidget* row, const AppState& state,
                               bool JobConfig::*flag, std::function<void()> after) {
    connect<void(GtkWidget*)>(page, "map", [row, cfg = state.job_config, flag, after](GtkWidget*) {
        const bool value = (*cfg).*flag;
        compat::switch_row_set_active(row, value);
        if (after) after();
    });
}

void remember_section_expanded(GtkWidget* expander_row, const AppState& state,
                               std::string_view key) {
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(expander_row), state.is_section_expanded(key));
    connect<void(GObject*, GParamSpec*)>(
        expander_row, "notify::expanded",
        [state, key = std::string(key)](GObject* row, GParamSpec*) {
            state.track_section_expanded(key, adw_expander_row_get_expanded(ADW_EXPANDER_ROW(row)));
        });
}

}  // namespace zintavel::gtk::steps
