/*
 * Builds the Watermark step: a two-column frame whose control groups edit the watermark fields of
 * the shared JobConfig and whose picture shows a live preview rendered from that config. A
 * WatermarkView, held by shared_ptr and attached to the frame root, keeps the widget pointers, the
 * FieldRows for the table-driven rows and the debounce counters; handlers reach it through a raw
 * pointer or a weak_ptr. Construction runs in a fixed order: build the groups, load values with
 * sync_from_config, connect the remaining controls, then create the LivePreview. Each showing
 * re-syncs the controls, enables them only when files are loaded, and refreshes the preview.
 */
#include "pages/watermark_page.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <array>
#include <memory>
#include <string>

#include "base/text.hpp"
#include "compat/chooser_buttons.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/field_rows.hpp"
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

// Subtitle of the logo row while no image path is stored; both image_group and show_logo use it.
constexpr const char* kNoLogo = "No image selected";

constexpr std::string_view kTypes[] = {"Text Watermark", "Image Watermark"};
// Index 0 is text and index 1 is image, in the order of kTypes; storing any index other than 1
// selects text.
constexpr ChoiceRowSpec kTypeRow{
    "Type",
    "Choose text or image watermark",
    "Choose between text or image/logo overlay",
    kTypes,
    {[](const JobConfig& c) -> uint32_t { return c.watermark_use_image ? 1 : 0; },
     [](JobConfig& c, uint32_t index) { c.watermark_use_image = index == 1; }}};
// Binds the row directly to watermark_text; text_group delays the preview refresh for its edits by
// 300 ms.
constexpr TextRowSpec kTextRow{"Watermark Text",
                               "The text that appears as a watermark on each image",
                               &JobConfig::watermark_text};
// The font size is read and written as a double through field_access and is limited to the form's
// kFontSizeRange.
constexpr NumberRowSpec kFontSizeRow{
    "Font Size", "Size in pixels",   "Size of watermark text in pixels",
    "Font Size", wf::kFontSizeRange, field_access<&JobConfig::watermark_font_size, double>()};
constexpr SwitchRowSpec kTiledRow{"Tiled / Repeated", "Repeat watermark across the entire image",
                                  "Repeat the watermark in a grid pattern across the entire image",
                                  &JobConfig::watermark_tiled};

// Everything the handlers share; lives as long as the page body.
struct WatermarkView {
    // Copies the context's state and context; sources shares the context's preview source cache.
    explicit WatermarkView(const PageContext& c)
        : state(c.state), context(c), sources(c.preview_sources), rows(c.state) {}

    // The config is reached through job_config, so writes made through this copy change the same
    // JobConfig the rest of the window reads.
    AppState state;
    PageContext context;
    std::shared_ptr<preview::PreviewSourceCache> sources;
    // The type, text, font size and tiling rows; `rows.syncing` guards every control.
    FieldRows rows;
    // The page's enable switch, built by enable_switch_row; connect_controls hooks it only to
    // refresh the preview.
    GtkWidget* enable_row = nullptr;
    // The whole controls column, made insensitive by on_shown while no files are loaded.
    GtkWidget* controls = nullptr;
    GtkWidget* text_group = nullptr;
    GtkWidget* image_group = nullptr;
    // Holds both groups and keeps the wider one's width, so the preview
    // column does not change width when the type is switched.
    GtkWidget* type_stack = nullptr;
    // Font chooser button; its changes store only the font family.
    GtkWidget* font = nullptr;
    GtkWidget* logo_row = nullptr;
    GtkWidget* logo_button = nullptr;
    // One toggle per position in row-major order: toggle i sits at column i % 3 and row i / 3.
    std::array<GtkWidget*, 9> positions{};
    // Shows the name of the chosen position under the grid.
    GtkWidget* position_name = nullptr;
    GtkWidget* colour = nullptr;
    // Indexed like wf::kSliders; slider_debounce uses the same indices.
    std::array<SliderRow, 4> sliders{};
    std::shared_ptr<LivePreview> preview;
    // Text and each slider get their own counter for debounce_refresh.
    std::shared_ptr<uint32_t> text_debounce = std::make_shared<uint32_t>(0);
    std::array<std::shared_ptr<uint32_t>, 4> slider_debounce{
        std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0), std::make_shared<uint32_t>(0),
        std::make_shared<uint32_t>(0)};

    // Does nothing until the LivePreview is created at the end of build_watermark_page, so sync
    // and handler calls made during setup draw nothing.
    void refresh() {
        if (preview) preview->refresh();
    }
    // Only image watermarks show the Scale slider.
    void show_type(bool use_image) {
        gtk_stack_set_visible_child(GTK_STACK(type_stack), use_image ? image_group : text_group);
        gtk_widget_set_visible(sliders[static_cast<size_t>(wf::Slider::Scale)].row, use_image);
    }
    // position_index maps the stored value to a grid index. That toggle gets the checked icon and
    // every other toggle gets the plain one.
    void show_position(uint32_t index) {
        const uint32_t shown = wf::position_index(index);
        for (size_t i = 0; i < positions.size(); ++i)
            gtk_button_set_icon_name(GTK_BUTTON(positions[i]),
                                     i == shown ? "radio-checked-symbolic" : "radio-symbolic");
        gtk_label_set_text(GTK_LABEL(position_name),
                           std::string(wf::kPositionNames[shown]).c_str());
    }
    // display_path formats a stored path for the subtitle; no path shows kNoLogo.
    void show_logo(const std::optional<std::filesystem::path>& path) {
        compat::row_set_subtitle(logo_row, path ? display_path(*path) : kNoLogo);
    }
    // Reads the slider's position back from the config and truncates it to an integer for the
    // subtitle. The reset button is enabled as reset_available decides for the current config.
    void show_slider(size_t i) {
        const wf::SliderSpec& spec = wf::kSliders[i];
        const JobConfig& c = *state.job_config;
        const auto value = static_cast<int32_t>(wf::slider_position(spec, c));
        slider_row_show(sliders[i], wf::slider_subtitle(spec, value), wf::reset_available(spec, c));
    }
    // Works from a copy of the config. While rows.syncing is set, every handler that checks it
    // skips writing to the config.
    void sync_from_config() {
        const JobConfig c = *state.job_config;
        rows.syncing = true;
        compat::switch_row_set_active(enable_row, c.watermark_enabled);
        rows.show(c);
        // An empty family leaves the font button as it is. Otherwise the button gets a description
        // of the family and the size truncated to int; family Sans at size 24.0 gives "Sans 24".
        if (!c.watermark_font_family.empty())
            compat::font_dialog_button_set_font(
                font, fmt::format("{} {}", c.watermark_font_family,
                                  static_cast<int>(c.watermark_font_size)));
        show_logo(c.watermark_image_path);
        // Setting a toggle that is already active emits no toggled signal. On the first call no
        // handlers are connected yet. show_position therefore runs below.
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(positions[wf::position_index(c.watermark_position)]), TRUE);
        // Config channels are 0–255 bytes and the colour button takes 0–1 floats; 128 becomes
        // about 0.502.
        const GdkRGBA rgba{c.watermark_color.r / 255.0f, c.watermark_color.g / 255.0f,
                           c.watermark_color.b / 255.0f, c.watermark_color.a / 255.0f};
        compat::color_dialog_button_set_rgba(colour, rgba);
        for (size_t i = 0; i < sliders.size(); ++i) {
            // Each slider is moved before show_slider runs. Its value-changed handler sees syncing
            // and stores nothing.
            gtk_range_set_value(GTK_RANGE(sliders[i].scale),
                                wf::slider_position(wf::kSliders[i], c));
            show_slider(i);
        }
        // show_type and show_position run after syncing ends, so the visible group, the icons and
        // the name always match the copied config even when no signal fired.
        rows.syncing = false;
        show_type(c.watermark_use_image);
        show_position(c.watermark_position);
    }
};

// A window root is needed as the dialog's parent; a button that is not yet in a window opens
// nothing.
void choose_logo(const std::shared_ptr<WatermarkView>& view, GtkWidget* button) {
    GtkRoot* root = gtk_widget_get_root(button);
    if (!root || !GTK_IS_WINDOW(root)) return;
    compat::FileFilter filter;
    filter.name = "Images";
    filter.mime_types = wf::logo_mime_types();
    filter.patterns = wf::logo_patterns();
    // The dialog answers later, so the callback holds only a weak reference and does nothing if
    // the view is gone.
    std::weak_ptr<WatermarkView> weak = view;
    compat::file_dialog_open(GTK_WINDOW(root), "Choose Watermark Image", {filter},
                             [weak](std::optional<std::filesystem::path> path) {
                                 auto v = weak.lock();
                                 // A cancelled dialog (no path) or a view that is already gone
                                 // ends silently.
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
                                 // The path is stored only after the readability check passes, and
                                 // the subtitle and the preview follow it.
                                 v->state.job_config->watermark_image_path = *path;
                                 v->show_logo(*path);
                                 v->refresh();
                             });
}

// An action row with a chooser button at its end.
GtkWidget* chooser_row(const char* title, const char* subtitle, GtkWidget* button) {
    // The button is centred vertically so it does not stretch to the row's height.
    GtkWidget* row = compat::action_row_new(title, subtitle);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), button);
    return row;
}

GtkWidget* type_group(WatermarkView& v) {
    GtkWidget* group = compat::preferences_group_new("Watermark Type", nullptr);
    // The callback reads the type back from the config to pick the visible group, then redraws the
    // preview.
    GtkWidget* type = v.rows.add(kTypeRow, [&v] {
        v.show_type(v.state.job_config->watermark_use_image);
        v.refresh();
    });
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), type);
    return group;
}

GtkWidget* text_group(WatermarkView& v, const std::weak_ptr<WatermarkView>& weak) {
    GtkWidget* group = compat::preferences_group_new("Text Watermark", nullptr);
    // Text edits go through debounce_refresh with a 300 ms delay. The delayed refresh locks weak
    // and does nothing if the view has been freed.
    GtkWidget* text = v.rows.add(kTextRow, [&v, weak] {
        debounce_refresh(v.text_debounce, 300, [weak] {
            if (auto p = weak.lock()) p->refresh();
        });
    });
    // Kept in the view so that sync_from_config and connect_controls can reach the font button.
    v.font = compat::font_dialog_button_new();
    set_composite_accessible_label(v.font, "Choose watermark font");
    compat::font_dialog_button_set_title(v.font, "Choose Watermark Font");
    GtkWidget* font_row =
        chooser_row("Font Family", "Choose a typeface for the watermark text", v.font);
    // Font size changes refresh the preview at once, with no debounce.
    GtkWidget* font_size = v.rows.add(kFontSizeRow, [&v] { v.refresh(); });
    for (GtkWidget* row : {text, font_row, font_size})
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    return group;
}

GtkWidget* image_group(WatermarkView& v) {
    GtkWidget* group = compat::preferences_group_new("Image Watermark", nullptr);
    // Starts with kNoLogo; sync_from_config later shows any stored path.
    v.logo_row = compat::action_row_new("Logo Image", kNoLogo);
    adw_action_row_add_prefix(ADW_ACTION_ROW(v.logo_row),
                              decorative_icon("image-x-generic-symbolic"));
    v.logo_button = gtk_button_new_from_icon_name("document-open-symbolic");
    gtk_widget_add_css_class(v.logo_button, "flat");
    gtk_widget_set_valign(v.logo_button, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(v.logo_button, "Choose logo image");
    set_accessible_label(v.logo_button, "Choose logo image");
    adw_action_row_add_suffix(ADW_ACTION_ROW(v.logo_row), v.logo_button);
    // Activating the row triggers the button, which opens the chooser.
    set_row_activatable_widget(v.logo_row, v.logo_button);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.logo_row);
    return group;
}

// The text and image groups in one stack, one shown at a time.
GtkWidget* type_stack(WatermarkView& v, const std::weak_ptr<WatermarkView>& weak) {
    v.type_stack = gtk_stack_new();
    gtk_stack_set_hhomogeneous(GTK_STACK(v.type_stack), TRUE);
    // Height is not homogeneous, so the shorter image group does not reserve the text group's
    // height.
    gtk_stack_set_vhomogeneous(GTK_STACK(v.type_stack), FALSE);
    // The text group is added first; show_type later chooses which child is visible.
    v.text_group = text_group(v, weak);
    gtk_stack_add_child(GTK_STACK(v.type_stack), v.text_group);
    v.image_group = image_group(v);
    gtk_stack_add_child(GTK_STACK(v.type_stack), v.image_group);
    return v.type_stack;
}

// Nine toggles in a 3 x 3 grid framed as the image, the chosen one named below.
GtkWidget* position_group(WatermarkView& v) {
    GtkWidget* group = compat::preferences_group_new(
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
    for (size_t i = 0; i < v.positions.size(); ++i) {
        GtkWidget* toggle = gtk_toggle_button_new();
        gtk_widget_set_size_request(toggle, 48, 48);
        const std::string name(wf::kPositionNames[i]);
        gtk_widget_set_tooltip_text(toggle, name.c_str());
        set_accessible_label(toggle, fmt::format("Watermark position: {}", name).c_str());
        // Toggles 1 to 8 join toggle 0's group, which makes the nine toggles mutually exclusive.
        if (i > 0)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(toggle),
                                        GTK_TOGGLE_BUTTON(v.positions[0]));
        // Column i % 3 and row i / 3: index 4 lands in the middle cell and index 8 in the
        // bottom-right cell.
        gtk_grid_attach(GTK_GRID(grid), toggle, static_cast<int>(i % 3), static_cast<int>(i / 3), 1,
                        1);
        v.positions[i] = toggle;
    }
    gtk_frame_set_child(GTK_FRAME(grid_frame), grid);
    gtk_box_append(GTK_BOX(grid_box), image_label);
    gtk_box_append(GTK_BOX(grid_box), grid_frame);
    // Empty until show_position fills it in sync_from_config.
    v.position_name = gtk_label_new(nullptr);
    gtk_widget_add_css_class(v.position_name, "dim-label");
    gtk_widget_set_margin_top(v.position_name, 6);
    gtk_widget_set_margin_bottom(v.position_name, 4);
    gtk_box_append(GTK_BOX(grid_box), v.position_name);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), grid_box);
    return group;
}

// Copies the range, reset target and labels from the form's slider spec. value stays 0 because
// sync_from_config sets each slider from the config.
SliderRowSpec slider_row_spec(const wf::SliderSpec& s) {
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
    return spec;
}

// Colour, the four sliders and the tiling switch, folded.
GtkWidget* advanced_group(WatermarkView& v) {
    GtkWidget* group = compat::preferences_group_new("Advanced", nullptr);
    GtkWidget* advanced = adw_expander_row_new();
    compat::row_set_title(advanced, "Advanced Options");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(advanced),
                                  "Color, opacity, rotation, tiling, margin, scale");
    // Ties the expander's open state to the kWatermarkAdvanced section key.
    remember_section_expanded(advanced, v.state, section_keys::kWatermarkAdvanced);
    v.colour = compat::color_dialog_button_new(true);
    set_composite_accessible_label(v.colour, "Choose watermark text color");
    compat::color_dialog_button_set_title(v.colour, "Watermark Text Color");
    adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced),
                             chooser_row("Text Color", "Color of the watermark text", v.colour));
    // The tiling row is built before the loop so that it can be inserted in the middle of the
    // slider rows.
    GtkWidget* tiled = v.rows.add(kTiledRow, [&v] { v.refresh(); });
    for (size_t i = 0; i < wf::kSliders.size(); ++i) {
        // Each slider row is built from the form table at the same index, so sliders[i] always
        // matches kSliders[i].
        v.sliders[i] = slider_row_new(slider_row_spec(wf::kSliders[i]));
        adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced), v.sliders[i].row);
        // The switch sits between Rotation and Margin.
        if (wf::kSliders[i].slider == wf::Slider::Rotation)
            adw_expander_row_add_row(ADW_EXPANDER_ROW(advanced), tiled);
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), advanced);
    return group;
}

// The controls outside the row tables, connected once they show JobConfig.
void connect_controls(const std::shared_ptr<WatermarkView>& view) {
    WatermarkView* v = view.get();  // handlers die with the widgets, before the view
    std::weak_ptr<WatermarkView> weak = view;
    // Parses the chosen description and stores only its family. The size in the description is
    // ignored, because font size has its own row.
    compat::font_dialog_button_on_changed(v->font, [v](const std::string& description) {
        if (v->rows.syncing) return;
        PangoFontDescription* desc = pango_font_description_from_string(description.c_str());
        const char* family = desc ? pango_font_description_get_family(desc) : nullptr;
        // A missing or empty family leaves the config unchanged and skips the refresh.
        if (family && *family) {
            v->state.job_config->watermark_font_family = family;
            v->refresh();
        }
        // The Pango description is freed on every path, including when no family was found.
        if (desc) pango_font_description_free(desc);
    });
    connect<void(GtkButton*)>(v->logo_button, "clicked", [weak](GtkButton* b) {
        if (auto p = weak.lock()) choose_logo(p, GTK_WIDGET(b));
    });
    for (size_t i = 0; i < v->positions.size(); ++i)
        connect<void(GtkToggleButton*)>(v->positions[i], "toggled", [v, i](GtkToggleButton* b) {
            if (!gtk_toggle_button_get_active(b)) return;
            // The icons and the name update even during sync, before the syncing check.
            v->show_position(static_cast<uint32_t>(i));
            if (v->rows.syncing) return;
            // Grid index i is cast straight to WatermarkPosition::Value, so the grid order and the
            // enum order must match.
            v->state.job_config->watermark_position =
                WatermarkPosition(static_cast<WatermarkPosition::Value>(i));
            v->refresh();
        });
    compat::color_dialog_button_on_changed(v->colour, [v](const GdkRGBA& rgba) {
        if (v->rows.syncing) return;
        // colour_byte turns each 0–1 channel back into a byte for the config.
        v->state.job_config->watermark_color = {
            wf::colour_byte(rgba.red), wf::colour_byte(rgba.green), wf::colour_byte(rgba.blue),
            wf::colour_byte(rgba.alpha)};
        v->refresh();
    });
    for (size_t i = 0; i < v->sliders.size(); ++i)
        slider_row_on_changed(v->sliders[i], [v, weak, i](double raw) {
            if (v->rows.syncing) return;
            const wf::SliderSpec& spec = wf::kSliders[i];
            wf::store_slider(spec, wf::slider_value(spec, raw), *v->state.job_config);
            v->show_slider(i);
            debounce_refresh(v->slider_debounce[i], 150, [weak] {
                if (auto p = weak.lock()) p->refresh();
            });
        });
    // The switch's value is not stored here; this handler only redraws the preview outside sync.
    compat::switch_row_on_toggled(v->enable_row, [v](bool) {
        if (!v->rows.syncing) v->refresh();
    });
}

}  // namespace

PageHandle build_watermark_page(const PageContext& context) {
    auto view = std::make_shared<WatermarkView>(context);
    std::weak_ptr<WatermarkView> weak = view;
    WatermarkView* v = view.get();  // handlers die with the widgets, before the view

    // Provides the enable group, the controls column, the preview picture and its caption.
    auto frame = two_column_preview_frame(PreviewLayout::Framed);
    v->controls = frame.controls;
    v->enable_row = enable_switch_row(v->state, &JobConfig::watermark_enabled, "Enable Watermark",
                                      "Add text or image watermark to processed images",
                                      "Toggle watermark on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), v->enable_row);
    set_accessible_label(frame.picture, "Watermark preview - press Space to cycle images");
    // Groups are appended in this order; type_stack takes weak so that the text debounce can reach
    // the view later.
    for (GtkWidget* group :
         {type_group(*v), type_stack(*v, weak), position_group(*v), advanced_group(*v)})
        gtk_box_append(GTK_BOX(frame.controls), group);

    // Values are loaded before connect_controls, so this first sync runs no handler that would
    // write to the config or refresh the preview.
    v->sync_from_config();
    connect_controls(view);

    LivePreview::Options options;
    options.rule = IndexRule::Clamp;
    // Each render reads the current config, so the preview reflects every edit made since the last
    // refresh.
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        return preview::render_on_source(v->sources, path,
                                         preview_settings::watermark_preview(*v->state.job_config),
                                         &preview::render_watermark_preview);
    };
    options.owner = view;  // the callbacks read the view
    v->preview = LivePreview::create(v->state, frame.picture, frame.caption, std::move(options));

    // The frame root holds a strong reference to the view, which ties its lifetime to the page
    // widgets.
    set_data(frame.root, "zintavel-watermark-view", view);
    PageHandle handle;
    handle.root = context.navigation_page(frame.root);
    handle.on_shown = [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->sync_from_config();
        // The controls are insensitive while no files are loaded.
        gtk_widget_set_sensitive(v->controls, !v->state.loaded_files->empty());
        v->refresh();
    };
    return handle;
}

}  // namespace zintavel::gtk::steps
