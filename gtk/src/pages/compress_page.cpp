// The Compress step: the overall quality level, the per-format values it
// stands for, and the before/after preview with a strip of the loaded images.
#include "pages/compress_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "base/formats.hpp"
#include "base/text.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "engine/output_plan.hpp"
#include "pages/output_style.hpp"
#include "pages/page_frame.hpp"
#include "preview/compression_view.hpp"
#include "preview/live_preview.hpp"
#include "preview/thumbnail_pool.hpp"
#include "state/forms/convert_choices.hpp"
#include "state/forms/quality_levels.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_wake.hpp"

namespace zintavel::gtk::steps {

namespace {

using preview::CompressionPreview;

// One per-format slider: its range, the JobConfig byte it edits, and the format the preview
// switches to when it moves. The effort and speed rows have no preview format and change only the
// setting.
struct FormatRow {
    const char* title;
    double low, high;
    uint8_t JobConfig::*field;
    const char* accessible;
    std::optional<ImageFormat> preview;
};
// The order is fixed. sync_from_settings pairs index 0 with JPEG, 1 with PNG, 2 and 3 with WebP,
// and 4 and 5 with AVIF.
const std::array<FormatRow, 6> kFormatRows = {{
    {"JPEG Quality", 1, 100, &JobConfig::jpeg_quality, "JPEG quality, 1 to 100", ImageFormat::Jpeg},
    {"PNG Compression", 1, 6, &JobConfig::png_level, "PNG compression level, 1 to 6",
     ImageFormat::Png},
    {"WebP Quality", 1, 100, &JobConfig::webp_quality, "WebP quality, 1 to 100", ImageFormat::WebP},
    {"WebP Encoding Effort", 0, 6, &JobConfig::webp_effort, "WebP encoding effort, 0 to 6",
     std::nullopt},
    {"AVIF Quality", 1, 100, &JobConfig::avif_quality, "AVIF quality, 1 to 100", ImageFormat::Avif},
    {"AVIF Encoding Speed", 1, 10, &JobConfig::avif_speed, "AVIF encoding speed, 1 to 10",
     std::nullopt},
}};
// The strip shows at most the first ten loaded files.
constexpr size_t kStripMax = 10;
constexpr int kThumbSize = 50;

// The quality a run would encode `f` with under the step's values, asked of
// the output plan so the preview and the batch agree.
uint8_t preview_quality(const JobConfig& c, ImageFormat f) {
    // A format the plan gives no quality for falls back to kDefaultQuality.
    return quality_for(compress_settings_of(c), f).value_or(kDefaultQuality);
}

// The formats the step has a quality for.
bool kind_tuned(ImageFormat f) {
    return FormatInfo::of(f).quality.has_value();
}

// Any format other than PNG, WebP and AVIF is answered by the JPEG flag. A query for GIF, for
// example, returns w.jpeg.
bool writes(const WrittenFormats& w, ImageFormat f) {
    switch (f) {
        case ImageFormat::Png:
            return w.png;
        case ImageFormat::WebP:
            return w.webp;
        case ImageFormat::Avif:
            return w.avif;
        default:
            break;
    }
    return w.jpeg;
}

// Falls back to "image" for an empty name or one that is not valid UTF-8, since the name goes into
// tooltips and accessible labels.
std::string display_name(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    return !name.empty() && is_valid_utf8(name) ? name : "image";
}

// The centre square of a thumbnail, for the strip's square pictures.
Ref<GdkTexture> square_texture(const ThumbnailPixels& px) {
    // The texture points at the centred square inside the full RGBA buffer and keeps the full row
    // stride. Example: for 120 x 80, side is 80, stride 480, x0 20 and y0 0, so offset is 80
    // bytes. Length is 79 × 480 + 320 = 38240, so the last row ends at the square's right edge,
    // not at the buffer's end.
    const uint32_t side = std::min(px.width, px.height);
    const size_t stride = size_t{px.width} * 4;
    const size_t x0 = (px.width - side) / 2, y0 = (px.height - side) / 2;
    const size_t offset = y0 * stride + x0 * 4;
    const size_t length = side == 0 ? 0 : (side - 1) * stride + size_t{side} * 4;
    // g_bytes_new copies the bytes, so the texture does not depend on `px` after this call.
    GBytes* bytes = g_bytes_new(px.rgba.data() + offset, length);
    GdkTexture* t = gdk_memory_texture_new(static_cast<int>(side), static_cast<int>(side),
                                           GDK_MEMORY_R8G8B8A8, bytes, stride);
    // The texture holds its own reference to the bytes, so this one can be dropped.
    g_bytes_unref(bytes);
    return Ref<GdkTexture>::adopt(t);
}

// Handlers reach the page through weak_from_this, so build must run only after a shared_ptr owns
// the object, as build_compress_page does.
struct CompressPage : std::enable_shared_from_this<CompressPage> {
    explicit CompressPage(const PageContext& c) : context(c), state(c.state) {}

    PageContext context;
    AppState state;
    GtkWidget* page = nullptr;
    GtkWidget* enable_row = nullptr;
    GtkWidget* level_scale = nullptr;
    GtkWidget* description = nullptr;
    GtkWidget* format_group = nullptr;
    std::array<GtkWidget*, 6> rows{};
    std::array<GtkWidget*, 6> scales{};
    std::array<std::shared_ptr<uint32_t>, 6> debounce{};
    std::shared_ptr<CompressionPreview> preview;
    GtkWidget* strip_scroller = nullptr;
    GtkWidget* strip_box = nullptr;
    // Parallel vectors with one entry per strip slot, in the same order as strip_paths.
    std::vector<GtkWidget*> thumb_buttons, thumb_frames, thumb_pictures;
    std::vector<std::filesystem::path> strip_paths;
    ThumbnailPool pool{2};
    // The tickets still wanted for the current strip. A finished result whose ticket is missing
    // here is dropped.
    std::map<uint64_t, std::filesystem::path> waiting;  // ticket -> file
    // Finished square textures by path, kept across strip rebuilds so that a file already shown
    // needs no new request.
    std::map<std::filesystem::path, Ref<GdkTexture>> thumbs;
    std::shared_ptr<MainWake> thumb_wake;
    // Set while controls are being set from the job settings, so their
    // handlers write nothing back.
    bool syncing = false;

    void build();
    GtkWidget* format_group_new();
    GtkWidget* preview_group_new();
    void connect_controls();
    void on_level_changed();
    void on_format_changed(size_t i);
    void show_level_of_settings();
    void sync_from_settings();
    void preview_written_format();
    void rebuild_strip();
    void select_thumbnail(size_t index);
    void poll_thumbnails();
};

GtkWidget* level_box(CompressPage& p) {
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(card, "card");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_margin_top(box, 8);
    gtk_widget_set_margin_bottom(box, 8);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_box_append(GTK_BOX(card), box);
    // Eight whole levels, labelled at 1, 3, 5 and 8. Rounding to 0 digits keeps the value on whole
    // steps while dragging.
    p.level_scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 1, 8, 1);
    gtk_range_set_increments(GTK_RANGE(p.level_scale), 1, 1);
    gtk_range_set_round_digits(GTK_RANGE(p.level_scale), 0);
    gtk_scale_set_digits(GTK_SCALE(p.level_scale), 0);
    gtk_scale_set_draw_value(GTK_SCALE(p.level_scale), FALSE);
    gtk_widget_set_hexpand(p.level_scale, TRUE);
    const std::pair<int, const char*> marks[] = {{1, "Low"},   {2, nullptr}, {3, "Medium"},
                                                 {4, nullptr}, {5, "High"},  {6, nullptr},
                                                 {7, nullptr}, {8, "Max"}};
    for (auto [at, text] : marks)
        gtk_scale_add_mark(GTK_SCALE(p.level_scale), at, GTK_POS_BOTTOM, text);
    set_accessible_label(p.level_scale, "Compression quality, from Low to Maximum");
    // The text is filled in by show_level_of_settings.
    p.description = gtk_label_new(nullptr);
    gtk_widget_add_css_class(p.description, "dim-label");
    gtk_widget_set_margin_top(p.description, 4);
    gtk_label_set_wrap(GTK_LABEL(p.description), TRUE);
    gtk_label_set_xalign(GTK_LABEL(p.description), 0.0f);
    gtk_box_append(GTK_BOX(box), p.level_scale);
    gtk_box_append(GTK_BOX(box), p.description);
    return card;
}

// The per-format sliders from kFormatRows, folded.
GtkWidget* CompressPage::format_group_new() {
    format_group = adw_preferences_group_new();
    GtkWidget* expander = adw_expander_row_new();
    compat::row_set_title(expander, "Per-Format Quality");
    adw_expander_row_set_subtitle(ADW_EXPANDER_ROW(expander),
                                  "Fine-tune quality for each output format individually");
    remember_section_expanded(expander, state, section_keys::kCompressPerFormat);
    for (size_t i = 0; i < kFormatRows.size(); ++i) {
        const auto& r = kFormatRows[i];
        rows[i] = compat::action_row_new(r.title, nullptr);
        scales[i] = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, r.low, r.high, 1);
        gtk_range_set_round_digits(GTK_RANGE(scales[i]), 0);
        gtk_scale_set_digits(GTK_SCALE(scales[i]), 0);
        gtk_scale_set_draw_value(GTK_SCALE(scales[i]), FALSE);
        gtk_widget_set_valign(scales[i], GTK_ALIGN_CENTER);
        gtk_widget_set_size_request(scales[i], 200, -1);
        set_accessible_label(scales[i], r.accessible);
        adw_action_row_add_suffix(ADW_ACTION_ROW(rows[i]), scales[i]);
        adw_expander_row_add_row(ADW_EXPANDER_ROW(expander), rows[i]);
        // One counter per slider, used by on_format_changed to debounce that slider's preview
        // refresh.
        debounce[i] = std::make_shared<uint32_t>(0);
    }
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(format_group), expander);
    return format_group;
}

// The before/after view and, below it, a strip of the loaded images.
GtkWidget* CompressPage::preview_group_new() {
    GtkWidget* group = compat::preferences_group_new(
        "Quality Preview", "Drag the divider to compare. Drag the image to pan.");
    // The preview must exist before sync_from_settings runs in build, because that call sets its
    // request.
    preview = CompressionPreview::create(state);
    GtkWidget* preview_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_append(GTK_BOX(preview_box), preview->caption_bar());
    gtk_box_append(GTK_BOX(preview_box), preview->split_view());
    gtk_box_append(GTK_BOX(preview_box), preview->empty_notice());
    strip_scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(strip_scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_NEVER);
    // The strip scrolls sideways when the thumbnails are wider than the group, and its height is
    // capped at 60 px.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(strip_scroller), 60);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(strip_scroller), TRUE);
    strip_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_margin_top(strip_box, 4);
    gtk_widget_set_margin_bottom(strip_box, 4);
    gtk_widget_set_halign(strip_box, GTK_ALIGN_CENTER);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(strip_scroller), strip_box);
    gtk_box_append(GTK_BOX(preview_box), strip_scroller);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), preview_box);
    return group;
}

void CompressPage::build() {
    ensure_output_steps_style();
    auto frame = single_column_frame();
    std::weak_ptr<CompressPage> weak = weak_from_this();
    // Each finished thumbnail wakes the main loop, which puts it in the strip.
    thumb_wake = MainWake::create([weak] {
        auto p = weak.lock();
        if (p) p->poll_thumbnails();
        // The callback reports whether the page still exists, after polling when it does.
        return p != nullptr;
    });
    pool.set_on_finished(thumb_wake->waker());

    GtkWidget* enable_group = adw_preferences_group_new();
    enable_row =
        enable_switch_row(state, &JobConfig::compress_enabled, "Enable Compression",
                          "Reduce file size with quality control", "Toggle compression on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(enable_group), enable_row);
    GtkWidget* level_group = compat::preferences_group_new(
        "Quality Level",
        "Higher quality means larger files. This sets the overall quality target.");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(level_group), level_box(*this));
    for (GtkWidget* group : {enable_group, level_group, format_group_new(), preview_group_new()})
        gtk_box_append(GTK_BOX(frame.content), group);

    // `page` must be set before connect_controls, which ties the enable row's refresh to it.
    page = context.navigation_page(frame.root);

    // Controls take the settings before any handler is connected.
    sync_from_settings();
    rebuild_strip();
    connect_controls();
    // The first full preview waits for an idle callback, so it runs after building finishes. The
    // weak pointer skips it if the page is gone by then.
    idle_add_once([weak] {
        if (auto p = weak.lock()) p->preview->refresh(true);
    });
}

void CompressPage::connect_controls() {
    std::weak_ptr<CompressPage> weak = weak_from_this();
    connect<void(GtkRange*)>(level_scale, "value-changed", [weak](GtkRange*) {
        if (auto p = weak.lock()) p->on_level_changed();
    });
    for (size_t i = 0; i < scales.size(); ++i)
        connect<void(GtkRange*)>(scales[i], "value-changed", [weak, i](GtkRange*) {
            if (auto p = weak.lock()) p->on_format_changed(i);
        });
    // Each time the page is mapped, the controls, the selected index, the strip and the preview
    // are brought up to date with the current files and settings.
    refresh_enable_row_on_map(page, enable_row, state, &JobConfig::compress_enabled, [weak] {
        auto p = weak.lock();
        if (!p) return;
        p->sync_from_settings();
        const size_t count = p->state.loaded_files->size();
        // An index past the end of the file list resets to 0; for example, with 5 files an index
        // of 7 becomes 0. count 0 is tested first, so count - 1 cannot wrap around.
        if (count == 0 || p->preview->selected_thumbnail > count - 1)
            p->preview->selected_thumbnail = 0;
        p->rebuild_strip();
        p->preview->refresh(true);
    });
}

void CompressPage::on_level_changed() {
    if (syncing) return;
    const auto level =
        static_cast<uint32_t>(std::lround(gtk_range_get_value(GTK_RANGE(level_scale))));
    // apply_quality_level rewrites the per-format values through a reference into the config. The
    // copy is then used for the preview quality after the sync.
    JobConfig snapshot;
    {
        JobConfig& c = *state.job_config;
        apply_quality_level(c, level);
        snapshot = c;
    }
    // The per-format sliders move to the new values under syncing, so on_format_changed ignores
    // those moves.
    sync_from_settings();
    preview->request.quality = preview_quality(snapshot, preview->request.format);
    preview->refresh(false);
}

void CompressPage::on_format_changed(size_t i) {
    if (syncing) return;
    const auto& r = kFormatRows[i];
    // The value is clamped to a byte. The scale ranges already stay within 0 to 100.
    const long v = std::clamp(std::lround(gtk_range_get_value(GTK_RANGE(scales[i]))), 0L, 255L);
    (*state.job_config).*r.field = static_cast<uint8_t>(v);
    compat::row_set_subtitle(rows[i], fmt::format("{}", v));
    // A value set by hand may match no level, and the description then says so.
    show_level_of_settings();
    // The effort and speed rows stop here, with only the setting changed.
    if (!r.preview) return;
    // The preview switches to this row's format at the new value.
    preview->request = {*r.preview, static_cast<uint8_t>(v)};
    std::weak_ptr<CompressPage> weak = weak_from_this();
    debounce_refresh(debounce[i], 150, [weak] {
        if (auto p = weak.lock()) p->preview->refresh(false);
    });
}

// The slider and its description show the level the values stand for, or
// that they were tuned by hand.
void CompressPage::show_level_of_settings() {
    // matching_level finds a level whose values equal the current ones. Without a match, the
    // slider shows the level of the stored preset.
    const JobConfig& c = *state.job_config;
    const auto level = matching_level(c);
    // syncing is restored rather than cleared, so moving the level slider here never runs
    // on_level_changed, and a caller that is already syncing stays syncing.
    const bool was = syncing;
    syncing = true;
    gtk_range_set_value(GTK_RANGE(level_scale), level ? *level : preset_level(c.quality_preset));
    syncing = was;
    const std::string text = level ? quality_description(*level) : kCustomQualityDescription;
    gtk_label_set_text(GTK_LABEL(description), text.c_str());
}

void CompressPage::sync_from_settings() {
    // The settings are copied once, and every control is set from that copy.
    const JobConfig c = *state.job_config;
    syncing = true;
    for (size_t i = 0; i < kFormatRows.size(); ++i) {
        const uint8_t v = c.*kFormatRows[i].field;
        gtk_range_set_value(GTK_RANGE(scales[i]), v);
        compat::row_set_subtitle(rows[i], fmt::format("{}", v));
    }
    syncing = false;
    show_level_of_settings();
    const WrittenFormats w = written_formats(c);
    // The rows follow the written formats. With only WebP written, for example, rows 2 and 3 show.
    const bool shown[6] = {w.jpeg, w.png, w.webp, w.webp, w.avif, w.avif};
    for (size_t i = 0; i < rows.size(); ++i)
        gtk_widget_set_visible(rows[i], shown[i]);
    // The whole group is hidden when no tuned format is written.
    gtk_widget_set_visible(format_group, w.any());
    preview_written_format();
}

// The selected image in the format the batch writes it in, at the value it
// will use; an image the step does not tune (GIF, TIFF, BMP out) leaves the
// preview on a format the batch writes.
void CompressPage::preview_written_format() {
    const JobConfig c = *state.job_config;
    const auto& files = *state.loaded_files;
    std::optional<ImageFormat> own;
    if (!files.empty()) {
        // A one-file job built from the same config tells which format the batch writes for the
        // selected file. The index is clamped to the last file.
        const ProcessingJob job = build_processing_job(
            {files[std::min(preview->selected_thumbnail, files.size() - 1)]}, std::nullopt, c);
        own = output_format_for(job, job.sources.front());
    }
    const WrittenFormats w = written_formats(c);
    // The file's own output format is used when the batch writes it and the step tunes it.
    // Otherwise the current preview format stays if it is still written, or else the first written
    // format in the order JPEG, WebP, AVIF, PNG is taken. Example: with a GIF out, WebP written
    // and JPEG not, a JPEG preview moves to WebP.
    if (own && writes(w, *own) && kind_tuned(*own))
        preview->request.format = *own;
    else if (!writes(w, preview->request.format))
        for (auto f : {ImageFormat::Jpeg, ImageFormat::WebP, ImageFormat::Avif, ImageFormat::Png})
            if (writes(w, f)) {
                preview->request.format = f;
                break;
            }
    preview->request.quality = preview_quality(c, preview->request.format);
}

void CompressPage::rebuild_strip() {
    // The old buttons are removed, and their click handlers go with them.
    while (GtkWidget* child = gtk_widget_get_first_child(strip_box))
        gtk_box_remove(GTK_BOX(strip_box), child);
    thumb_buttons.clear();
    thumb_frames.clear();
    thumb_pictures.clear();
    const auto& files = *state.loaded_files;
    strip_paths.assign(files.begin(), files.begin() + std::min(files.size(), kStripMax));
    std::weak_ptr<CompressPage> weak = weak_from_this();
    std::vector<std::filesystem::path> missing;
    for (size_t i = 0; i < strip_paths.size(); ++i) {
        // Square thumbnails (cropped by the pool) shown at 50 px.
        GtkWidget* picture = gtk_image_new();
        gtk_image_set_pixel_size(GTK_IMAGE(picture), kThumbSize);
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_widget_add_css_class(frame, "preview-thumb");
        gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
        gtk_frame_set_child(GTK_FRAME(frame), picture);
        GtkWidget* button = gtk_button_new();
        gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
        gtk_button_set_child(GTK_BUTTON(button), frame);
        gtk_widget_set_tooltip_text(button, display_name(strip_paths[i]).c_str());
        connect<void(GtkButton*)>(button, "clicked", [weak, i](GtkButton*) {
            if (auto p = weak.lock()) p->select_thumbnail(i);
        });
        // A cached texture is shown at once. Every other path is requested after the loop.
        if (auto it = thumbs.find(strip_paths[i]); it != thumbs.end())
            gtk_image_set_from_paintable(GTK_IMAGE(picture), GDK_PAINTABLE(it->second.get()));
        else
            missing.push_back(strip_paths[i]);
        gtk_box_append(GTK_BOX(strip_box), button);
        thumb_buttons.push_back(button);
        thumb_frames.push_back(frame);
        thumb_pictures.push_back(picture);
    }
    // With fewer than two files there is nothing to switch between, so the strip is hidden.
    gtk_widget_set_visible(strip_scroller, files.size() >= 2);
    // This reapplies the highlight and labels. It refreshes the preview only if the index changed.
    select_thumbnail(preview->selected_thumbnail);
    // Only this strip's pictures are wanted now.
    for (const auto& [ticket, path] : waiting)
        pool.withdraw(ticket);
    waiting.clear();
    for (const auto& path : missing)
        waiting.emplace(pool.request(path), path);
}

void CompressPage::poll_thumbnails() {
    for (auto& done : pool.take_finished()) {
        const auto it = waiting.find(done.ticket);
        // A result is dropped when its ticket is no longer in `waiting`, as after a rebuild.
        if (it == waiting.end()) continue;  // withdrawn by a newer strip
        const std::filesystem::path path = it->second;
        waiting.erase(it);
        // A failed thumbnail leaves its slot blank and is not cached, so a later rebuild requests
        // it again.
        if (!done.pixels) continue;
        Ref<GdkTexture> texture = square_texture(*done.pixels);
        thumbs[path] = texture;
        // Every slot showing that path gets the texture, which covers a file loaded twice.
        for (size_t i = 0; i < strip_paths.size(); ++i)
            if (strip_paths[i] == path)
                gtk_image_set_from_paintable(GTK_IMAGE(thumb_pictures[i]),
                                             GDK_PAINTABLE(texture.get()));
    }
}

void CompressPage::select_thumbnail(size_t index) {
    // The format is worked out again and the preview refreshed only for a new index. The highlight
    // and the accessible labels are updated on every call.
    const bool changed = index != preview->selected_thumbnail;
    preview->selected_thumbnail = index;
    if (changed) preview_written_format();
    for (size_t i = 0; i < thumb_buttons.size(); ++i) {
        const bool selected = i == index;
        if (selected)
            gtk_widget_add_css_class(thumb_frames[i], "accent");
        else
            gtk_widget_remove_css_class(thumb_frames[i], "accent");
        const std::string name = display_name(strip_paths[i]);
        const std::string label =
            selected ? fmt::format("Preview thumbnail: {} (currently selected)", name)
                     : fmt::format("Preview thumbnail: {}", name);
        set_accessible_label(thumb_buttons[i], label.c_str());
    }
    if (changed) preview->refresh(true);
}

}  // namespace

PageHandle build_compress_page(const PageContext& context) {
    auto p = std::make_shared<CompressPage>(context);
    p->build();
    // set_data keeps the page object alive with its root widget, since every handler holds only a
    // weak pointer.
    set_data(p->page, "zintavel-compress-page", p);
    // No on_shown callback is given; the page resyncs itself when mapped, through
    // connect_controls.
    return {p->page, {}};
}

}  // namespace zintavel::gtk::steps
