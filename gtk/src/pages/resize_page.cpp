/*
 * Builds the Resize page, which holds size presets, width and height fields with an aspect lock
 * and a pixel/percent switch, the mode, upscaling, algorithm and DPI rows, and a live preview of
 * the resized image. ResizeView holds the widgets and the job state that every handler shares.
 * Each handler writes its change into the job settings through resize_form, then re-shows the
 * fields and row looks and refreshes the preview. `rows.syncing` is raised around changes the code
 * makes itself, so the widgets' own handlers ignore them. build_resize_page shows the settings
 * before it connects the controls, creates the preview last, and re-syncs each time the page is
 * shown.
 */
#include "pages/resize_page.hpp"

#include <adwaita.h>

#include <memory>
#include <string>
#include <vector>

#include "compat/combo_row.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/dimension_line.hpp"
#include "pages/field_rows.hpp"
#include "pages/page_frame.hpp"
#include "preview/image_size.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "state/forms/resize_form.hpp"
#include "state/job/preview_settings.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

namespace {

using resize_form::Side;
using resize_form::Unit;

// The order is the mode's choice index: show_mode_tooltips treats index 1 as Fit Within Box and
// then labels the fields as maximums.
constexpr std::string_view kModes[] = {"Exact Size", "Fit Within Box"};
constexpr std::string_view kAlgorithms[] = {"Lanczos3 (Best quality)", "CatmullRom (Good, faster)",
                                            "Bilinear (Fast)", "Nearest (Pixelated)"};
// Its subtitle changes with the sizes (show_row_looks).
constexpr ChoiceRowSpec kModeRow{"Mode", resize_form::kModeSubtitle, resize_form::kModeTooltip,
                                 kModes, choice_field<&JobConfig::resize_mode>()};
// Its subtitle and tooltip change with the mode (show_row_looks).
constexpr SwitchRowSpec kUpscaleRow{"Allow Upscaling", resize_form::kUpscaleSubtitle, "",
                                    &JobConfig::allow_upscale};
// No subtitle or tooltip; choice_field maps the selected position in kAlgorithms to
// `resize_algorithm`, so the list order must match that field's values.
constexpr ChoiceRowSpec kAlgorithmRow{"Resize Algorithm", "", "", kAlgorithms,
                                      choice_field<&JobConfig::resize_algorithm>()};
// Its range comes from kDpiRange, and the spin value reaches `output_dpi` through dpi_from_field.
constexpr NumberRowSpec kDpiRow{
    "DPI",
    "Output resolution in dots per inch",
    "",
    "DPI",
    resize_form::kDpiRange,
    field_access<&JobConfig::output_dpi, double, &resize_form::dpi_from_field>()};

// Everything the handlers share; lives as long as the page body.
struct ResizeView {
    // The row table is built from the same state, so its rows read and write the same job settings
    // as the handlers here.
    explicit ResizeView(const PageContext& c)
        : state(c.state), sources(c.preview_sources), rows(c.state) {}

    // Every handler reads and writes the job settings through `state.job_config`.
    AppState state;
    std::shared_ptr<preview::PreviewSourceCache> sources;
    // The mode, upscaling, algorithm and DPI rows. `rows.syncing` is set
    // while a handler moves a field itself, so the field's own handler does
    // nothing.
    FieldRows rows;
    // The widget pointers stay null until the group builders run; sync_from_config and
    // connect_controls need all of them set.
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
    // Null until build_resize_page creates it after the controls are connected, so refresh and
    // preview_index check it first.
    std::shared_ptr<LivePreview> preview;

    // Before the preview exists this does nothing, so handlers may call it during setup.
    void refresh() {
        if (preview) preview->refresh();
    }
    // The size last read: one edit asks for the same image's size from the
    // fields and the caption, and its header is read once.
    struct SizeLookup {
        std::filesystem::path path;
        preview_settings::JobTurn turn;
        std::optional<Dimensions> size;
    };
    // Empty until the first lookup, and cleared by sync_from_config.
    std::optional<SizeLookup> last_size;

    // As the batch's resize sees the image: upright and turned as the job asks.
    std::optional<Dimensions> size_of(const std::filesystem::path& path) {
        // The turn is worked out again on every call, so changing the job's rotation or flip makes
        // the cached size stale even when the path is the same.
        const preview_settings::JobTurn turn = preview_settings::job_turn(*state.job_config);
        if (!last_size || last_size->path != path || last_size->turn.rotation != turn.rotation ||
            last_size->turn.flip != turn.flip)
            last_size = SizeLookup{path, turn, preview::read_image_size(path, turn)};
        return last_size->size;
    }
    // The size of image `index` (wrapping), none without images.
    std::optional<Dimensions> image_size(size_t index) {
        // The index wraps, so with 3 files an index of 4 reads the size of files[1].
        const auto& files = *state.loaded_files;
        if (files.empty()) return std::nullopt;
        return size_of(files[index % files.size()]);
    }
    // The image the preview shows, whose size a following side shows.
    size_t preview_index() const { return preview ? preview->counters()->preview_index : 0; }
    // Raises `rows.syncing` around the write so that the value-changed handler, edit, returns
    // without writing the value back into the settings.
    void set_field(GtkWidget* spin, double value) {
        // Left alone when it shows the value already: a field being edited
        // keeps its text.
        if (gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)) == value) return;
        rows.syncing = true;
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
        rows.syncing = false;
    }
    void show_fields() { show_fields(image_size(preview_index())); }
    void show_fields(std::optional<Dimensions> previewed) {
        // The shown values come from the settings, the lock and the previewed image's size; a side
        // that follows the other needs that size to show a number.
        const auto shown = resize_form::shown_fields(*state.job_config, lock_on(), previewed);
        set_field(width, shown.width);
        set_field(height, shown.height);
    }
    // Highlights the active unit button and puts "currently active" into its accessible label and
    // tooltip, then sets the spin ranges for that unit.
    void set_unit_looks(Unit to) {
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
        // Changing the range can clamp a field's value and emit value-changed, so syncing stays
        // raised for the whole loop.
        rows.syncing = true;
        for (GtkWidget* spin : {width, height}) {
            gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), r.lower, r.upper);
            gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), r.step, r.page);
        }
        rows.syncing = false;
    }
    // Choosing the unit that is already active returns early, so the settings are not converted a
    // second time.
    void switch_unit(Unit to) {
        if (state.job_config->resize_unit == to) return;
        // The conversion uses the first loaded image's size, not the previewed image's; with no
        // images it gets nullopt.
        resize_form::switch_unit(*state.job_config, to, image_size(0));
        // The ranges change before show_fields writes the converted values; otherwise a percent
        // value could be clamped to the pixel range, or the reverse.
        set_unit_looks(to);
        show_fields();
        show_row_looks();
        refresh();
    }
    // Edits made by the code itself return here; only the user's typing or stepping reaches the
    // settings.
    void edit(Side side, double value) {
        if (rows.syncing) return;
        resize_form::edit_dimension(*state.job_config, side, value, lock_on());
        // A hand-typed size no longer matches a preset, so the Size row goes back to item 0.
        // Syncing is raised so that pick_preset ignores the change.
        if (adw_combo_row_get_selected(ADW_COMBO_ROW(size)) != 0) {
            rows.syncing = true;
            adw_combo_row_set_selected(ADW_COMBO_ROW(size), 0);
            rows.syncing = false;
        }
        show_fields();
        show_row_looks();
        refresh();
    }
    // The lock is read from the toggle button, not from the job settings.
    bool lock_on() const { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lock)); }
    // Updates the icon, tooltip and label, then re-shows the fields, because locking or unlocking
    // can change the values they show.
    void show_lock() {
        const bool on = lock_on();
        gtk_button_set_icon_name(GTK_BUTTON(lock),
                                 on ? "changes-prevent-symbolic" : "changes-allow-symbolic");
        gtk_widget_set_tooltip_text(lock, on ? "Aspect ratio locked" : "Aspect ratio unlocked");
        set_accessible_label(lock, on ? "Aspect ratio locked - click to unlock"
                                      : "Aspect ratio unlocked - click to lock");
        show_fields();
    }
    // Index 1 is Fit Within Box by the order of kModes, where the fields are upper bounds.
    void show_mode_tooltips(guint mode_index) {
        gtk_widget_set_tooltip_text(width, mode_index == 1 ? "Maximum width" : "Width");
        gtk_widget_set_tooltip_text(height, mode_index == 1 ? "Maximum height" : "Height");
    }
    // The mode and upscaling rows are insensitive, and say why, where they
    // would change nothing. Where Mode applies, its subtitle is the chosen
    // mode, as every choice row's is.
    void show_row_looks() {
        // Applies the looks resize_form gives for the current settings to the mode row and to the
        // upscaling row.
        for (const auto& [row, look] : {std::pair{mode, resize_form::mode_look(*state.job_config)},
                                        {upscale, resize_form::upscale_look(*state.job_config)}}) {
            gtk_widget_set_sensitive(row, look.applies);
            // Only the mode row shows its chosen text as subtitle, and only while it applies;
            // otherwise the look's subtitle explains why it is greyed out.
            const bool shows_choice = row == mode && look.applies;
            compat::row_set_subtitle(row, shows_choice ? compat::combo_row_chosen_text(row)
                                                       : std::string(look.subtitle));
            // The temporary string lives to the end of the statement, long enough for the call to
            // read c_str().
            gtk_widget_set_tooltip_text(row, std::string(look.tooltip).c_str());
        }
    }
    // Ignores changes made by the code itself, such as the reset in edit or rebuild_size_model
    // selecting item 0.
    void pick_preset(guint item) {
        if (rows.syncing) return;
        const auto preset =
            resize_form::preset_at(adw_combo_row_get_selected(ADW_COMBO_ROW(category)), item);
        // preset_at gives nothing for a position that is not a preset, and then the settings are
        // left alone.
        if (!preset) return;
        resize_form::choose_size_preset(*state.job_config, *preset);
        // A preset is in pixels and keeps its proportions, so the pixel unit is shown and the lock
        // is turned on. Turning the lock on fires toggled and runs show_lock.
        set_unit_looks(Unit::Pixels);
        if (!lock_on()) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(lock), TRUE);
        show_fields();
        show_row_looks();
        refresh();
    }
    // The controls show JobConfig as it is now (a preset or a queued batch
    // may have changed it).
    void sync_from_config() {
        // The files may have changed while the page was hidden, so the cached size is dropped.
        last_size.reset();  // the files may have changed while the page was away
        const JobConfig c = *state.job_config;
        // Syncing keeps the enable switch and the row handlers from treating these writes as user
        // edits.
        rows.syncing = true;
        compat::switch_row_set_active(enable_row, c.resize_enabled);
        rows.show(c);
        rows.syncing = false;
        // The tooltips follow the mode row's selection, which rows.show has just set from the
        // settings.
        show_mode_tooltips(adw_combo_row_get_selected(ADW_COMBO_ROW(mode)));
        show_row_looks();
        // The unit ranges are set before show_fields, so the shown values fit them.
        set_unit_looks(c.resize_unit);
        show_fields();
    }
};

// Replaces the Size row's list with the items of `category` and selects item 0. That selection
// fires notify::selected, so callers that are already connected raise syncing around this call.
void rebuild_size_model(GtkWidget* size, size_t category) {
    GtkStringList* model = gtk_string_list_new(nullptr);
    for (const auto& item : resize_form::size_model_items(category))
        gtk_string_list_append(model, item.c_str());
    adw_combo_row_set_model(ADW_COMBO_ROW(size), G_LIST_MODEL(model));
    // The combo row holds its own reference, so the local ones to the model and the factory are
    // dropped.
    g_object_unref(model);
    GtkListItemFactory* factory = compat::combo_label_factory(size);
    adw_combo_row_set_list_factory(ADW_COMBO_ROW(size), factory);
    g_object_unref(factory);
    adw_combo_row_set_selected(ADW_COMBO_ROW(size), 0);
}

// Starts with the pixel range; set_unit_looks changes it later for percent.
GtkWidget* dimension_field(const char* name, uint32_t value) {
    const FieldRange& r = resize_form::kPixelRange;
    GtkWidget* spin = gtk_spin_button_new_with_range(r.lower, r.upper, r.step);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), r.step, r.page);
    // Numeric mode accepts only number input in the field.
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_editable_set_width_chars(GTK_EDITABLE(spin), 6);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_widget_set_tooltip_text(spin, name);
    set_accessible_label(spin, name);
    return spin;
}

// The presentation role keeps screen readers from reading the letter; each field carries its own
// accessible label.
GtkWidget* dim_letter(const char* letter) {
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", letter, "accessible-role",
                                               GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_add_css_class(label, "dim-label");
    return label;
}

// The Size list starts with category 0's items, matching the Category row's first entry.
GtkWidget* presets_group(ResizeView& v) {
    GtkWidget* group = compat::preferences_group_new("Preset", "Pick a category, then a size");
    v.category = compat::combo_row_new(
        "Category", nullptr,
        std::vector<std::string>(resize_form::kCategories.begin(), resize_form::kCategories.end()));
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(v.category), TRUE);
    gtk_widget_set_tooltip_text(v.category, "Choose a category of size presets");
    v.size = compat::combo_row_new("Size", "Select a preset to fill dimensions", {});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(v.size), TRUE);
    gtk_widget_set_tooltip_text(v.size, "Pick a preset size to fill dimensions");
    rebuild_size_model(v.size, 0);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.category);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.size);
    return group;
}

// Width, the aspect lock, height and the unit buttons, in a row of its own.
GtkWidget* dimensions_row(ResizeView& v) {
    // The fields start from the settings' width and height; sync_from_config re-shows them with
    // the lock and unit taken into account.
    const JobConfig& cfg = *v.state.job_config;
    v.width = dimension_field("Width", cfg.resize_width);
    v.height = dimension_field("Height", cfg.resize_height);
    v.lock = gtk_toggle_button_new();
    // The lock starts on, and nothing here reads it from the settings.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.lock), TRUE);
    gtk_button_set_icon_name(GTK_BUTTON(v.lock), "changes-prevent-symbolic");
    gtk_widget_set_tooltip_text(v.lock, "Aspect ratio locked");
    set_accessible_label(v.lock, "Lock aspect ratio");
    gtk_widget_set_valign(v.lock, GTK_ALIGN_CENTER);
    GtkWidget* units = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(units, "linked");
    v.px = gtk_button_new_with_label("px");
    v.percent = gtk_button_new_with_label("%");
    gtk_box_append(GTK_BOX(units), v.px);
    gtk_box_append(GTK_BOX(units), v.percent);
    // Starts with the pixel looks; sync_from_config then applies the unit stored in the settings.
    v.set_unit_looks(Unit::Pixels);
    // On one line where the column allows, else the fields one above the other.
    GtkWidget* line =
        dimension_line_new({dim_letter("W"), v.width, v.lock, v.height, dim_letter("H"), units});
    gtk_widget_set_margin_start(line, 12);
    gtk_widget_set_margin_end(line, 12);
    gtk_widget_set_margin_top(line, 10);
    gtk_widget_set_margin_bottom(line, 10);
    // A row of its own, so the fields sit in the group's list above Mode.
    GtkWidget* line_row = adw_preferences_row_new();
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(line_row), FALSE);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(line_row), line);
    set_accessible_label(line_row, "Width and height");
    return line_row;
}

GtkWidget* dimensions_group(ResizeView& v) {
    GtkWidget* group = compat::preferences_group_new("Dimensions", nullptr);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), dimensions_row(v));
    // Changing the mode changes the field tooltips, which rows apply, and the shown sizes, so all
    // of them are re-shown before the preview refreshes.
    v.mode = v.rows.add(kModeRow, [&v] {
        v.show_mode_tooltips(v.state.job_config->resize_mode);
        v.show_row_looks();
        v.show_fields();
        v.refresh();
    });
    // Upscaling can change what the fields show, so they are re-shown.
    v.upscale = v.rows.add(kUpscaleRow, [&v] {
        v.show_fields();
        v.refresh();
    });
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.mode);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.upscale);
    return group;
}

GtkWidget* advanced_group(ResizeView& v) {
    GtkWidget* group = compat::preferences_group_new("Advanced", nullptr);
    GtkWidget* expander = adw_expander_row_new();
    compat::row_set_title(expander, "Advanced Settings");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(expander), "Resize algorithm and output DPI");
    // The expanded state is kept in the app state under kResizeAdvanced.
    remember_section_expanded(expander, v.state, section_keys::kResizeAdvanced);
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander),
                             v.rows.add(kAlgorithmRow, [&v] { v.refresh(); }));
    // The DPI row gets no handler, so changing it does not refresh the preview here.
    adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), v.rows.add(kDpiRow));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), expander);
    return group;
}

// The controls outside the row tables, connected once they show JobConfig.
void connect_controls(ResizeView* v) {
    // Changing the category rebuilds the Size list. Syncing keeps the reset to item 0 from being
    // taken as picking a preset.
    connect<void(GObject*, GParamSpec*)>(
        v->category, "notify::selected", [v](GObject* row, GParamSpec*) {
            v->rows.syncing = true;
            rebuild_size_model(v->size, adw_combo_row_get_selected(ADW_COMBO_ROW(row)));
            v->rows.syncing = false;
        });
    connect<void(GObject*, GParamSpec*)>(
        v->size, "notify::selected", [v](GObject* row, GParamSpec*) {
            v->pick_preset(adw_combo_row_get_selected(ADW_COMBO_ROW(row)));
        });
    // Both fields go through edit, which returns while syncing is raised, so values the code sets
    // are not written back.
    connect<void(GtkSpinButton*)>(v->width, "value-changed", [v](GtkSpinButton* spin) {
        v->edit(Side::Width, gtk_spin_button_get_value(spin));
    });
    connect<void(GtkSpinButton*)>(v->height, "value-changed", [v](GtkSpinButton* spin) {
        v->edit(Side::Height, gtk_spin_button_get_value(spin));
    });
    connect<void(GtkToggleButton*)>(v->lock, "toggled", [v](GtkToggleButton*) { v->show_lock(); });
    connect<void(GtkButton*)>(v->px, "clicked", [v](GtkButton*) { v->switch_unit(Unit::Pixels); });
    connect<void(GtkButton*)>(v->percent, "clicked",
                              [v](GtkButton*) { v->switch_unit(Unit::Percent); });
}

// The Modulo rule makes the preview index wrap over the loaded files, as image_size does.
LivePreview::Options preview_options(ResizeView* v, GtkWidget* placeholder) {
    LivePreview::Options options;
    options.rule = IndexRule::Modulo;
    options.placeholder = placeholder;
    options.placeholder_text = "Add images to see resize preview";
    options.pointer_cursor = true;
    // The message replaces the picture when the settings call for no resize.
    options.nothing_to_show = [v]() -> std::optional<std::string> {
        // Whatever the unit, no resize means nothing to show.
        if (!preview_settings::resize(*v->state.job_config).resize)
            return "Set dimensions to preview";
        return std::nullopt;
    };
    // Uses the cached header size, so the caption and the fields read the image only once. Without
    // a plan the caption is empty.
    options.caption = [v](const std::filesystem::path& path, size_t index, size_t count) {
        // The picked image may be another one now (a click cycles them): a
        // side that follows the other shows its size for this one.
        const auto size = v->size_of(path);
        v->show_fields(size);
        const auto plan = resize_form::resize_preview_plan(*v->state.job_config, size);
        return plan ? resize_form::resize_caption(*plan, index, count) : std::string();
    };
    options.make_render = [v](const std::filesystem::path& path) -> PreviewRender {
        // The render captures the source cache and a copy of the settings, not the view, so it
        // uses the job as it was when the render was made.
        return [sources = v->sources, path, cfg = *v->state.job_config]() -> PreviewImage {
            auto source = sources->get(path);
            if (!source) return std::nullopt;
            // The target from the decoded picture's size, turned as the job
            // turns it, as the job finds it.
            const preview_settings::ResizeSettings settings = preview_settings::resize(cfg);
            // The target is computed from the decoded picture's size, turned by the same rotation
            // and flip, rather than from the header size the caption uses.
            const Dimensions shown = preview::shown_size(**source, settings.turn);
            const auto plan = resize_form::resize_preview_plan(cfg, shown);
            // It gives nothing when the source cannot be had, when there is no plan, or when
            // rendering fails.
            if (!plan) return std::nullopt;
            auto image =
                preview::render_resize(**source, plan->preview, settings.algorithm, settings.turn);
            if (!image) return std::nullopt;
            return std::move(*image);
        };
    };
    return options;
}

}  // namespace

PageHandle build_resize_page(const PageContext& context) {
    auto view = std::make_shared<ResizeView>(context);
    std::weak_ptr<ResizeView> weak = view;
    // Handlers capture this raw pointer; the comment's ordering, with the widgets and their
    // handlers going before the view, is what keeps it valid.
    ResizeView* v = view.get();  // handlers die with the widgets, before the view

    auto frame = two_column_preview_frame(PreviewLayout::Resize);
    v->enable_row =
        enable_switch_row(v->state, &JobConfig::resize_enabled, "Enable Resize",
                          "Scale images to new dimensions", "Toggle resizing of images on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(frame.enable_group), v->enable_row);
    set_accessible_label(frame.picture, "Resize preview - click to cycle images");
    for (GtkWidget* group : {presets_group(*v), dimensions_group(*v), advanced_group(*v)})
        gtk_box_append(GTK_BOX(frame.controls), group);

    // The controls show the settings before their handlers are connected, so the setup writes fire
    // no edits.
    v->sync_from_config();
    connect_controls(v);

    LivePreview::Options options = preview_options(v, frame.placeholder);
    // The preview holds the view, so the view lives as long as the preview's callbacks that read
    // it.
    options.owner = view;  // the callbacks read the view
    v->preview = LivePreview::create(v->state, frame.picture, frame.caption, std::move(options));
    // The first refresh waits for idle; the weak pointer skips it if the view is gone by then.
    idle_add_once([weak] {
        if (auto p = weak.lock()) p->refresh();
    });

    // Ties the view's life to the page's root widget.
    set_data(frame.root, "zintavel-resize-view", view);
    PageHandle handle;
    handle.root = context.navigation_page(frame.root);
    // Each time the page is shown, the settings may have changed elsewhere, so the controls
    // re-sync and the preview refreshes; if the view is already gone, this does nothing.
    handle.on_shown = [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->sync_from_config();
        v->refresh();
    };
    return handle;
}

}  // namespace zintavel::gtk::steps
