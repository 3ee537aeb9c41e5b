/*
 * Builds the Images page: a stack that switches between the drop zone and a toolbar over a
 * recycling grid of image items, keeping thumbnails, inclusion checks and the count heading in
 * step with the shared AppState. A GridRuntime, owned by the stack through object data, holds the
 * thumbnail pool and its bookkeeping, and factory handlers use it through a raw pointer. Binding a
 * cell queues it in bound. An idle flush then requests thumbnails in order of visibility and files
 * them in waiting by ticket, and the pool's wake hands finished pixels back through
 * poll_thumbnails. Unbinding withdraws a request, and tickets let stale results be dropped.
 */
#include "pages/images_grid.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "base/text.hpp"
#include "pages/image_item.hpp"
#include "pages/images_drop_zone.hpp"
#include "preview/thumbnail_pool.hpp"
#include "state/intake/removed_images.hpp"
#include "state/texts/wording.hpp"
#include "support/accessible.hpp"
#include "support/cell_tooltip.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/idle_memory.hpp"
#include "support/main_wake.hpp"
#include "support/single_tab_stop.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::steps {

namespace fs = std::filesystem;

namespace {

// Object-data keys: the runtime is kept on the page stack, the thumbnail ticket and bind count on
// each cell's picture stack, and the toggled handler id on each check button.
constexpr const char* kRuntimeKey = "zintavel-images-runtime";
constexpr const char* kBindGenKey = "bind-gen";
constexpr const char* kTicketKey = "thumb-ticket";
constexpr const char* kHandlerKey = "handler-id";
// Side of a cell's picture area in logical pixels, and the base of the thumbnail size.
constexpr int kCellSize = 120;

// What the grid keeps while the page lives: the shared state, the pool and
// the cells waiting for a thumbnail.
struct GridRuntime {
    AppState state;
    // Offers a removal back; none in windows without toasts.
    UndoToast undo_toast;
    // Weak self-reference for callbacks that can outlive the page, such as the undo toast, which
    // cannot rely on the raw pointer the handlers hold.
    std::weak_ptr<GridRuntime> self;
    std::unique_ptr<ThumbnailPool> pool;
    std::map<uint64_t, Ref<GtkWidget>> waiting;  // ticket -> the cell's picture stack
    // Cells bound since the last layout, asked for once their places are known.
    std::vector<std::pair<Ref<GtkWidget>, std::filesystem::path>> bound;
    // Woken by the pool for each finished thumbnail.
    std::shared_ptr<MainWake> wake;
    // While thumbnails are being made; the pool's decode memory goes back
    // once none have been for a while.
    std::optional<IdleRelease::Busy> busy;
    // The pending idle source that runs flush_bound, or 0 when none is pending. bind_cell sets it,
    // flush_bound clears it, and the destructor removes it so it never runs on a freed runtime.
    guint flush_id = 0;
    GtkWidget* grid = nullptr;
    GtkWidget* scroller = nullptr;  // the grid's scrolled window
    GListStore* store = nullptr;
    GtkWidget* stack = nullptr;
    GtkWidget* loaded = nullptr;
    GtkWidget* count_label = nullptr;
    GtkWidget* select_all = nullptr;
    GtkWidget* deselect_all = nullptr;
    GtkWidget* remove_all = nullptr;

    ~GridRuntime() {
        if (flush_id) g_source_remove(flush_id);
    }
};

// Null for a stack that build_images_view did not build.
GridRuntime* runtime_of(GtkWidget* stack) {
    auto* holder = get_data<std::shared_ptr<GridRuntime>>(stack, kRuntimeKey);
    return holder ? holder->get() : nullptr;
}

// 0 when no ticket was stored, or after withdraw_cell reset it.
uint64_t ticket_of(GtkWidget* cell_stack) {
    auto* t = get_data<uint64_t>(cell_stack, kTicketKey);
    return t ? *t : 0;
}

// Falls back to "unknown" when the path has no file name or the name is not valid UTF-8, since GTK
// labels take UTF-8 text.
std::string shown_name(const fs::path& path) {
    const std::string name = path.filename().native();
    return !name.empty() && is_valid_utf8(name) ? name : std::string("unknown");
}

// No pixels means the pool could not decode the file, so the cell shows its unsupported page.
// Otherwise the RGBA bytes are copied into a GBytes and wrapped as a texture whose stride is four
// bytes per pixel; a width of 240 gives 960. The local references are dropped once the picture
// holds the texture.
void set_thumbnail(GtkWidget* cell_stack, const std::optional<ThumbnailPixels>& pixels) {
    if (!pixels) {
        gtk_stack_set_visible_child_name(GTK_STACK(cell_stack), "unsupported");
        return;
    }
    GBytes* bytes = g_bytes_new(pixels->rgba.data(), pixels->rgba.size());
    GdkTexture* texture =
        gdk_memory_texture_new(static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                               GDK_MEMORY_R8G8B8A8, bytes, size_t{pixels->width} * 4);
    g_bytes_unref(bytes);
    GtkWidget* picture = gtk_stack_get_child_by_name(GTK_STACK(cell_stack), "picture");
    gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    gtk_stack_set_visible_child_name(GTK_STACK(cell_stack), "picture");
}

// Where a cell stands in reading order when it is inside the grid's visible
// area; nothing when it is not.
std::optional<double> shown_at(GridRuntime* rt, GtkWidget* cell) {
    // An unmapped scroller or cell has no place on screen, so it counts as not shown.
    if (!rt->scroller || !gtk_widget_get_mapped(rt->scroller) || !gtk_widget_get_mapped(cell))
        return std::nullopt;
    graphene_point_t top;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    if (!gtk_widget_compute_point(cell, rt->scroller, &origin, &top)) return std::nullopt;
    // Partly visible cells count; only a cell wholly above the top edge or below the bottom edge
    // is left out.
    if (top.y + gtk_widget_get_height(cell) < 0 || top.y > gtk_widget_get_height(rt->scroller))
        return std::nullopt;
    // One number that sorts by row, then column, because y weighs 10000 times more than x. A cell
    // at (130, 260) gives 2600130, which sorts before any cell at y 261.
    return top.y * 10000 + top.x;
}

// Thumbnail size in device pixels: the cell's size at the window's scale.
uint32_t thumbnail_side(GridRuntime* rt) {
    // The scale is at least 1, and the side is capped at twice kThumbnailSide: at scale 2 a cell
    // asks for 240 device pixels unless that passes the cap.
    const int scale = rt->grid ? std::max(1, gtk_widget_get_scale_factor(rt->grid)) : 1;
    return static_cast<uint32_t>(std::min<int>(kCellSize * scale, 2 * kThumbnailSide));
}

// The waiting cells inside the grid's visible area, top row first: their
// thumbnails are made before those of cells bound beyond the edges.
void promote_visible(GridRuntime* rt) {
    // Pairs of place and ticket sort by place, so the tickets handed to the pool run top row
    // first, left to right. Waiting cells out of view are not listed.
    std::vector<std::pair<double, uint64_t>> shown;
    for (const auto& [ticket, cell] : rt->waiting)
        if (const auto at = shown_at(rt, cell.get())) shown.emplace_back(*at, ticket);
    std::sort(shown.begin(), shown.end());
    std::vector<uint64_t> tickets;
    for (const auto& s : shown)
        tickets.push_back(s.second);
    rt->pool->promote(tickets);
}

// Hands finished thumbnails to their cells; a cell rebound since its
// request has another ticket and the picture is dropped.
void poll_thumbnails(GridRuntime* rt) {
    // Visible cells are reordered on every wake, before the finished batch is taken.
    promote_visible(rt);
    for (auto& done : rt->pool->take_finished()) {
        auto it = rt->waiting.find(done.ticket);
        if (it == rt->waiting.end()) continue;
        GtkWidget* cell_stack = it->second.get();
        if (ticket_of(cell_stack) == done.ticket) set_thumbnail(cell_stack, done.pixels);
        rt->waiting.erase(it);
    }
    // Once nothing waits, busy is released so IdleRelease can start counting idle time.
    if (rt->waiting.empty()) rt->busy.reset();
}

void note_busy(GridRuntime* rt) {
    // Only one Busy is held at a time: it is taken when requests start waiting and reset by
    // poll_thumbnails when the last one finishes.
    if (!rt->waiting.empty() && !rt->busy) rt->busy.emplace(IdleRelease::shared().busy());
}

// Asks for the thumbnails of the cells bound by the last layout: those in
// view last, so the pool (newest first) starts with the top-left one.
gboolean flush_bound(GridRuntime* rt) {
    // The id is cleared first so a bind during this run schedules a new idle, and exchange empties
    // bound so no cell is requested twice.
    rt->flush_id = 0;
    auto bound = std::exchange(rt->bound, {});
    std::vector<std::tuple<bool, double, size_t>> order;  // shown, -place, index
    for (size_t i = 0; i < bound.size(); ++i) {
        const auto at = shown_at(rt, bound[i].first.get());
        // Tuples sort off-screen cells (false) before shown ones, and shown cells by negated
        // place, so the pool's newest request is the top-left cell. Off-screen cells keep their
        // bind order through the index.
        order.emplace_back(at.has_value(), at ? -*at : static_cast<double>(i), i);
    }
    std::sort(order.begin(), order.end());
    const uint32_t side = thumbnail_side(rt);
    for (const auto& [shown, place, i] : order) {
        GtkWidget* cell_stack = bound[i].first.get();
        // Each request gets a fresh ticket, stored on the stack so a later result can be matched
        // against the current binding.
        const uint64_t ticket = rt->pool->request(bound[i].second, side);
        set_data<uint64_t>(cell_stack, kTicketKey, ticket);
        rt->waiting.emplace(ticket, std::move(bound[i].first));
    }
    note_busy(rt);
    return G_SOURCE_REMOVE;
}

void withdraw_cell(GridRuntime* rt, GtkWidget* cell_stack) {
    // Clears both a request not yet made (still in bound) and one already sent (the ticket), so a
    // cell that was unbound or rebound never receives an old picture.
    std::erase_if(rt->bound, [cell_stack](const auto& b) { return b.first.get() == cell_stack; });
    const uint64_t ticket = ticket_of(cell_stack);
    if (!ticket) return;
    rt->pool->withdraw(ticket);
    rt->waiting.erase(ticket);
    set_data<uint64_t>(cell_stack, kTicketKey, 0);
}

// An excluded image's cell is dimmed (the window's style sheet), so left-out
// photos stand apart from included ones at a glance.
void show_included(GtkWidget* cell_box, bool included) {
    if (included)
        gtk_widget_remove_css_class(cell_box, "excluded");
    else
        gtk_widget_add_css_class(cell_box, "excluded");
}

// Runs once per recycled list item, in setup; bind_cell fills the cell in. cell_parts finds its
// pieces again by this exact layout: a box holding an overlay (a frame with the stack, plus the
// check) followed by the caption.
GtkWidget* build_cell() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_add_css_class(box, "thumbnail-cell");
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(box, 4);
    gtk_widget_set_margin_bottom(box, 4);
    gtk_widget_set_margin_start(box, 4);
    gtk_widget_set_margin_end(box, 4);

    GtkWidget* overlay = gtk_overlay_new();
    // The overlay and the stack both request a kCellSize square, so placeholder, picture and note
    // take the same space.
    gtk_widget_set_size_request(overlay, kCellSize, kCellSize);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
    gtk_widget_add_css_class(frame, "thumbnail-frame");
    GtkWidget* stack = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(stack), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_stack_set_transition_duration(GTK_STACK(stack), 150);
    gtk_widget_set_size_request(stack, kCellSize, kCellSize);

    GtkWidget* placeholder = decorative_icon("image-x-generic-symbolic", 48);
    gtk_widget_add_css_class(placeholder, "dim-label");
    gtk_widget_set_halign(placeholder, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(placeholder, GTK_ALIGN_CENTER);
    gtk_stack_add_named(GTK_STACK(stack), placeholder, "placeholder");

    GtkWidget* picture = gtk_picture_new();
    // COVER crops the image to fill the square rather than leaving bars.
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_COVER);
    gtk_widget_set_size_request(picture, kCellSize, kCellSize);
    gtk_widget_add_css_class(picture, "thumbnail-image");
    gtk_stack_add_named(GTK_STACK(stack), picture, "picture");

    // Files the engine cannot decode say so instead of waiting forever.
    GtkWidget* unsupported = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_halign(unsupported, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(unsupported, GTK_ALIGN_CENTER);
    GtkWidget* missing = decorative_icon("image-missing-symbolic", 40);
    gtk_widget_add_css_class(missing, "dim-label");
    gtk_box_append(GTK_BOX(unsupported), missing);
    GtkWidget* note = gtk_label_new("No preview");
    gtk_widget_add_css_class(note, "caption");
    gtk_widget_add_css_class(note, "dim-label");
    gtk_box_append(GTK_BOX(unsupported), note);
    gtk_stack_add_named(GTK_STACK(stack), unsupported, "unsupported");
    // Starts on the placeholder; bind_cell switches back to it on every rebind.
    gtk_stack_set_visible_child_name(GTK_STACK(stack), "placeholder");

    gtk_frame_set_child(GTK_FRAME(frame), stack);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), frame);

    GtkWidget* check = gtk_check_button_new();
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
    set_cell_tooltip(check, "Include in processing");
    gtk_widget_set_halign(check, GTK_ALIGN_START);
    gtk_widget_set_valign(check, GTK_ALIGN_START);
    gtk_widget_set_margin_start(check, 4);
    gtk_widget_set_margin_top(check, 4);
    gtk_widget_add_css_class(check, "thumbnail-check");
    make_toggleable(check);
    // The cell around it takes the focus and Space, so the grid stays one
    // Tab stop; the mouse still clicks the box. Only unfocusable, GTK 4.8's
    // check box would still report a Tab move it never makes.
    gtk_widget_set_focusable(check, FALSE);
    gtk_widget_set_can_focus(check, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), check);
    gtk_box_append(GTK_BOX(box), overlay);

    GtkWidget* caption = gtk_label_new("");
    gtk_widget_add_css_class(caption, "caption");
    gtk_widget_set_halign(caption, GTK_ALIGN_CENTER);
    gtk_label_set_ellipsize(GTK_LABEL(caption), PANGO_ELLIPSIZE_MIDDLE);
    // Long names are cut in the middle to about 14 characters, so the end of the name stays
    // visible.
    gtk_label_set_max_width_chars(GTK_LABEL(caption), 14);
    gtk_box_append(GTK_BOX(box), caption);
    return box;
}

struct CellParts {
    GtkWidget* stack = nullptr;
    GtkWidget* picture = nullptr;
    GtkWidget* check = nullptr;
    GtkWidget* caption = nullptr;
};

// Walks the layout build_cell makes and returns nothing if any piece is missing or of another
// type, so a handler given an unexpected child does nothing.
std::optional<CellParts> cell_parts(GtkWidget* cell) {
    if (!cell || !GTK_IS_BOX(cell)) return std::nullopt;
    GtkWidget* overlay = gtk_widget_get_first_child(cell);
    GtkWidget* caption = overlay ? gtk_widget_get_next_sibling(overlay) : nullptr;
    if (!overlay || !GTK_IS_OVERLAY(overlay) || !caption || !GTK_IS_LABEL(caption))
        return std::nullopt;
    GtkWidget* frame = gtk_overlay_get_child(GTK_OVERLAY(overlay));
    GtkWidget* stack =
        frame && GTK_IS_FRAME(frame) ? gtk_frame_get_child(GTK_FRAME(frame)) : nullptr;
    GtkWidget* check = find_check_button(overlay);
    if (!stack || !GTK_IS_STACK(stack) || !check) return std::nullopt;
    return CellParts{stack, gtk_stack_get_child_by_name(GTK_STACK(stack), "picture"), check,
                     caption};
}

// Set on the list's own cell, which holds the focus, so the inclusion is read out with it.
void set_accessible_checked(GtkWidget* cell, bool included) {
    gtk_accessible_update_state(
        GTK_ACCESSIBLE(cell), GTK_ACCESSIBLE_STATE_CHECKED,
        included ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

// Space on the focused cell: its box flips as if clicked.
bool toggle_inclusion(GtkWidget* cell) {
    // The focused widget is the list cell, whose first child is the box from build_cell. Flipping
    // the check runs its toggled handler, so state, style and count change as they would for a
    // click. Returns false when the cell holds no such box.
    const auto parts = cell_parts(gtk_widget_get_first_child(cell));
    if (!parts) return false;
    GtkCheckButton* check = GTK_CHECK_BUTTON(parts->check);
    gtk_check_button_set_active(check, !gtk_check_button_get_active(check));
    return true;
}

// Recounts from the state rather than adjusting the old count, so it is right after any mix of
// changes.
void refresh_count(GridRuntime* rt) {
    update_count_label(rt->loaded, *rt->state.loaded_files, *rt->state.excluded_files,
                       *rt->state.file_sizes);
}

// Runs each time a recycled cell shows another item: it resets the picture, queues a thumbnail
// request and connects a check handler for this item's path.
void bind_cell(GridRuntime* rt, GtkListItem* item) {
    GObject* obj = static_cast<GObject*>(gtk_list_item_get_item(item));
    if (!obj || !G_TYPE_CHECK_INSTANCE_TYPE(obj, image_item_get_type())) return;
    const auto parts = cell_parts(gtk_list_item_get_child(item));
    if (!parts) return;
    const fs::path path = image_item_path(obj);
    const std::string name = shown_name(path);
    gtk_label_set_text(GTK_LABEL(parts->caption), name.c_str());
    set_cell_tooltip(parts->caption, name.c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(parts->stack), "placeholder");
    gtk_picture_set_paintable(GTK_PICTURE(parts->picture), nullptr);

    const int gen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parts->stack), kBindGenKey)) + 1;
    g_object_set_data(G_OBJECT(parts->stack), kBindGenKey, GINT_TO_POINTER(gen));
    // Any earlier request for this stack is cancelled before the new one is queued.
    withdraw_cell(rt, parts->stack);
    // Requested after this layout, once the cell's place is known.
    rt->bound.emplace_back(Ref<GtkWidget>::ref(parts->stack), path);
    // One idle per layout, which later binds join through bound. REDRAW + 10 is a lower priority
    // than redraw, so the idle runs after layout has placed the cells.
    if (!rt->flush_id)
        rt->flush_id = g_idle_add_full(GDK_PRIORITY_REDRAW + 10,
                                       reinterpret_cast<GSourceFunc>(flush_bound), rt, nullptr);

    // The list's own cell takes the focus; GTK 4.8 would read its type name.
    // It carries the inclusion too, read out as the focus reaches it.
    GtkWidget* cell = gtk_widget_get_parent(gtk_list_item_get_child(item));
    if (cell) set_accessible_label(cell, name.c_str());
    set_accessible_label(parts->picture, fmt::format("Thumbnail of {}", name).c_str());
    // Inclusion is read from the excluded set and applied before the handler is connected, so this
    // set_active neither writes back nor recounts.
    const bool included = !rt->state.excluded_files->contains(path);
    GtkWidget* cell_box = gtk_list_item_get_child(item);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(parts->check), included);
    show_included(cell_box, included);
    if (cell) set_accessible_checked(cell, included);
    set_accessible_label(parts->check, fmt::format("Include {} in processing", name).c_str());
    // A fresh handler per bind captures this item's path. Its id is kept so unbind_cell can
    // disconnect it, and a recycled check never edits another item's path.
    const gulong id = connect<void(GtkCheckButton*)>(
        parts->check, "toggled", [rt, path, cell, cell_box](GtkCheckButton* b) {
            const bool on = gtk_check_button_get_active(b);
            if (on)
                rt->state.excluded_files->erase(path);
            else
                rt->state.excluded_files->insert(path);
            show_included(cell_box, on);
            if (cell) set_accessible_checked(cell, on);
            // During set_all the count is refreshed once at the end instead of once per cell.
            if (*rt->state.bulk_selection_update) return;
            refresh_count(rt);
        });
    set_data<gulong>(parts->check, kHandlerKey, id);
}

void unbind_cell(GridRuntime* rt, GtkListItem* item) {
    const auto parts = cell_parts(gtk_list_item_get_child(item));
    if (!parts) return;
    // The id is zeroed after disconnecting, so a second unbind does not disconnect the same
    // handler again.
    if (auto* id = get_data<gulong>(parts->check, kHandlerKey); id && *id) {
        g_signal_handler_disconnect(parts->check, *id);
        *id = 0;
    }
    // A cell scrolled away no longer wants its picture.
    withdraw_cell(rt, parts->stack);
}

GtkWidget* toolbar_button(const char* icon, const char* tooltip, const char* accessible) {
    GtkWidget* b = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(b, tooltip);
    gtk_widget_add_css_class(b, "flat");
    if (accessible) set_accessible_label(b, accessible);
    return b;
}

// The state is set first. Each check button under loaded is then flipped while
// bulk_selection_update is set, which rewrites the same set entries, and the count is refreshed
// once. Items with no bound cell have no check and pick up the state when they are next bound.
void set_all(GridRuntime* rt, bool included) {
    if (included)
        rt->state.excluded_files->clear();
    else
        rt->state.excluded_files->insert(rt->state.loaded_files->begin(),
                                         rt->state.loaded_files->end());
    *rt->state.bulk_selection_update = true;
    walk_widgets(rt->loaded, [included](GtkWidget* w) {
        if (GTK_IS_CHECK_BUTTON(w)) gtk_check_button_set_active(GTK_CHECK_BUTTON(w), included);
    });
    *rt->state.bulk_selection_update = false;
    refresh_count(rt);
}

}  // namespace

// Three of five included gives "3/5 images selected (size)"; when all are included, the count_of
// wording is used instead.
std::string images_heading_text(size_t total, size_t included, const std::string& size_text) {
    if (total == included) return fmt::format("{} ({})", count_of(total, "image"), size_text);
    return fmt::format("{}/{} images selected ({})", included, total, size_text);
}

// Only included files are summed, and a file with no recorded size adds nothing. Every label with
// the heading class under loaded gets the text; in this page that is the toolbar's count label.
void update_count_label(GtkWidget* loaded, const std::vector<fs::path>& files,
                        const std::set<fs::path>& excluded,
                        const std::map<fs::path, uint64_t>& sizes) {
    size_t included = 0;
    uint64_t bytes = 0;
    for (const auto& p : files) {
        if (excluded.contains(p)) continue;
        ++included;
        if (auto it = sizes.find(p); it != sizes.end()) bytes += it->second;
    }
    const std::string text = images_heading_text(files.size(), included, format_size(bytes));
    walk_widgets(loaded, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && gtk_widget_has_css_class(w, "heading"))
            gtk_label_set_text(GTK_LABEL(w), text.c_str());
    });
}

void rebuild_grid_model(GtkWidget* loaded, const std::vector<fs::path>& files,
                        const std::set<fs::path>& excluded, std::map<fs::path, uint64_t>& sizes) {
    // A size is read once per path and kept. An unreadable file is stored as 0, so it is not read
    // again.
    for (const auto& p : files) {
        if (sizes.contains(p)) continue;
        std::error_code ec;
        const auto size = fs::file_size(p, ec);
        sizes[p] = ec ? 0 : static_cast<uint64_t>(size);
    }
    update_count_label(loaded, files, excluded, sizes);
    GtkWidget* grid = find_grid_view(loaded);
    if (!grid) return;
    GtkSelectionModel* model = gtk_grid_view_get_model(GTK_GRID_VIEW(grid));
    // Returns quietly unless the grid's model is the NoSelection over a list store that
    // build_images_view sets up.
    if (!model || !GTK_IS_NO_SELECTION(model)) return;
    GListModel* inner = gtk_no_selection_get_model(GTK_NO_SELECTION(model));
    if (!inner || !G_IS_LIST_STORE(inner)) return;
    std::vector<gpointer> items;
    items.reserve(files.size());
    for (const auto& p : files)
        items.push_back(image_item_new(p));
    // One splice: one items-changed for the whole list.
    g_list_store_splice(G_LIST_STORE(inner), 0, g_list_model_get_n_items(inner), items.data(),
                        static_cast<guint>(items.size()));
    // The splice took the store's own references, so the creation references are released.
    for (gpointer item : items)
        g_object_unref(item);
}

GtkWidget* find_grid_view(GtkWidget* root) {
    return find_widget_by_type(root, GTK_TYPE_GRID_VIEW);
}

GtkWidget* find_check_button(GtkWidget* root) {
    return find_widget_by_type(root, GTK_TYPE_CHECK_BUTTON);
}

ImagesView build_images_view(const AppState& state, UndoToast undo_toast) {
    // The runtime is shared so the stack can own it while the wake and the toast keep only weak
    // references.
    auto rt = std::make_shared<GridRuntime>();
    rt->state = state;
    rt->undo_toast = std::move(undo_toast);
    rt->self = rt;
    rt->pool = std::make_unique<ThumbnailPool>();
    // The callback locks a weak reference and returns false once the runtime is gone.
    rt->wake = MainWake::create([weak = std::weak_ptr<GridRuntime>(rt)] {
        auto held = weak.lock();
        if (held) poll_thumbnails(held.get());
        return held != nullptr;
    });
    rt->pool->set_on_finished(rt->wake->waker());

    ImagesView view;
    view.stack = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(view.stack), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_widget_set_vexpand(view.stack, TRUE);
    // Scrolls in a short window rather than making it taller.
    GtkWidget* empty = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(empty), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(empty), build_drop_zone());
    gtk_stack_add_named(GTK_STACK(view.stack), empty, "empty");

    view.loaded = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_start(toolbar, 12);
    gtk_widget_set_margin_end(toolbar, 12);
    gtk_widget_set_margin_top(toolbar, 8);
    gtk_widget_set_margin_bottom(toolbar, 8);
    set_accessible_label(toolbar, "Image toolbar with count, selection, and add controls");
    rt->count_label = gtk_label_new("0 images");
    gtk_widget_set_hexpand(rt->count_label, TRUE);
    gtk_widget_set_halign(rt->count_label, GTK_ALIGN_START);
    gtk_widget_add_css_class(rt->count_label, "heading");
    gtk_box_append(GTK_BOX(toolbar), rt->count_label);
    rt->select_all = toolbar_button("edit-select-all-symbolic", "Select all images (Ctrl+A)",
                                    "Select all images for processing");
    rt->deselect_all = toolbar_button("edit-clear-symbolic", "Deselect all images (Ctrl+Shift+A)",
                                      "Deselect all images from processing");
    GtkWidget* add = toolbar_button("list-add-symbolic", "Add more images (Ctrl+O)", "Add images");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(add), "win.add-files");
    rt->remove_all = toolbar_button("edit-clear-all-symbolic", "Remove all images",
                                    "Remove all images from list");
    // The three buttons stay off until the store has items; the items-changed handler below turns
    // them on and off.
    for (GtkWidget* b : {rt->select_all, rt->deselect_all, rt->remove_all})
        gtk_widget_set_sensitive(b, FALSE);
    gtk_box_append(GTK_BOX(toolbar), rt->select_all);
    gtk_box_append(GTK_BOX(toolbar), rt->deselect_all);
    gtk_box_append(GTK_BOX(toolbar), add);
    gtk_box_append(GTK_BOX(toolbar), rt->remove_all);
    gtk_box_append(GTK_BOX(view.loaded), toolbar);
    gtk_box_append(GTK_BOX(view.loaded), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    rt->store = g_list_store_new(image_item_get_type());
    GtkNoSelection* selection = gtk_no_selection_new(G_LIST_MODEL(rt->store));  // takes the store
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // The handlers share this raw pointer; the runtime itself belongs to view.stack's data, set at
    // the end.
    GridRuntime* raw = rt.get();
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "setup", [](GtkSignalListItemFactory*, GtkListItem* item) {
            gtk_list_item_set_child(item, build_cell());
        });
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "bind",
        [raw](GtkSignalListItemFactory*, GtkListItem* item) { bind_cell(raw, item); });
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "unbind",
        [raw](GtkSignalListItemFactory*, GtkListItem* item) { unbind_cell(raw, item); });
    view.grid = gtk_grid_view_new(GTK_SELECTION_MODEL(selection), factory);
    gtk_grid_view_set_min_columns(GTK_GRID_VIEW(view.grid), 2);
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(view.grid), 10);
    gtk_widget_add_css_class(view.grid, "thumbnail-grid");
    set_accessible_label(view.grid, "Image thumbnail grid. Use arrow keys to navigate.");
    // Tab reaches the grid as one stop, and Space on a cell runs toggle_inclusion.
    make_single_tab_stop(view.grid, toggle_inclusion);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view.grid);
    gtk_box_append(GTK_BOX(view.loaded), scroller);
    rt->grid = view.grid;
    // shown_at and thumbnail_side measure against these two widgets.
    rt->scroller = scroller;
    // Cells scrolled into view are made before the ones scrolled away.
    connect<void(GtkAdjustment*)>(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "value-changed",
        [raw](GtkAdjustment*) {
            if (!raw->waiting.empty()) promote_visible(raw);
        });
    gtk_stack_add_named(GTK_STACK(view.stack), view.loaded, "loaded");
    gtk_stack_set_visible_child_name(GTK_STACK(view.stack), "empty");

    rt->stack = view.stack;
    rt->loaded = view.loaded;
    connect<void(GListModel*, guint, guint, guint)>(
        rt->store, "items-changed", [raw](GListModel* model, guint, guint, guint) {
            const bool any = g_list_model_get_n_items(model) > 0;
            for (GtkWidget* b : {raw->select_all, raw->deselect_all, raw->remove_all})
                gtk_widget_set_sensitive(b, any);
        });
    connect<void(GtkButton*)>(rt->select_all, "clicked", [raw](GtkButton*) { set_all(raw, true); });
    connect<void(GtkButton*)>(rt->deselect_all, "clicked",
                              [raw](GtkButton*) { set_all(raw, false); });
    connect<void(GtkButton*)>(rt->remove_all, "clicked", [raw](GtkButton* button) {
        // The button goes insensitive with the list: the focus it had goes
        // to the empty page's first control, not to nothing.
        const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(button));
        // Both lists are moved out, leaving the state empty, so the undo can restore exactly what
        // was there, exclusions included.
        RemovedImages removed{std::exchange(*raw->state.loaded_files, {}),
                              std::exchange(*raw->state.excluded_files, {})};
        g_list_store_remove_all(raw->store);
        // The text is set directly because the state is now empty.
        gtk_label_set_text(GTK_LABEL(raw->count_label), "0 images");
        gtk_stack_set_visible_child_name(GTK_STACK(raw->stack), "empty");
        if (had_focus)
            gtk_widget_child_focus(gtk_stack_get_visible_child(GTK_STACK(raw->stack)),
                                   GTK_DIR_TAB_FORWARD);
        // Without a toast, or with nothing removed, the removal is final.
        if (!raw->undo_toast || removed.loaded.empty()) return;
        // One click empties the list: the toast puts it back.
        const std::string text = removed_images_text(removed.loaded.size());
        raw->undo_toast(
            text, [weak = std::weak_ptr<GridRuntime>(raw->self), removed = std::move(removed)] {
                auto rt = weak.lock();
                if (!rt) return;
                // The restore runs only while the page still exists, then rebuilds the grid from
                // the restored state.
                put_back_images(removed, *rt->state.loaded_files, *rt->state.excluded_files);
                refresh_images_view(rt->stack, rt->state);
                // The toast's button goes with the toast: the focus goes to
                // the images put back, when they are in sight.
                if (gtk_widget_get_mapped(rt->grid)) gtk_widget_grab_focus(rt->grid);
            });
    });
    // The stack takes ownership of the runtime last, after every handler has captured it.
    set_data(view.stack, kRuntimeKey, std::move(rt));
    return view;
}

// Does nothing for a stack with no runtime. Otherwise it picks the page from whether any files are
// loaded and rebuilds the model, which also reads sizes and recounts.
void refresh_images_view(GtkWidget* stack, const AppState& state) {
    GridRuntime* rt = runtime_of(stack);
    if (!rt) return;
    gtk_stack_set_visible_child_name(GTK_STACK(stack),
                                     state.loaded_files->empty() ? "empty" : "loaded");
    rebuild_grid_model(rt->loaded, *state.loaded_files, *state.excluded_files, *state.file_sizes);
}

size_t thumbnails_pending(GtkWidget* stack) {
    GridRuntime* rt = runtime_of(stack);
    // Pending counts the cells queued for the next flush as well as those already sent to the
    // pool.
    return rt ? rt->waiting.size() + rt->bound.size() : 0;
}

size_t thumbnails_requested(GtkWidget* stack) {
    // Only requests already sent to the pool, not cells still waiting for the idle flush.
    GridRuntime* rt = runtime_of(stack);
    return rt ? rt->waiting.size() : 0;
}

}  // namespace zintavel::gtk::steps
