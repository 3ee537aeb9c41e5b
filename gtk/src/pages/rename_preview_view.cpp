#include "pages/rename_preview_view.hpp"

#include <time.h>

#include "base/channel.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/cell_tooltip.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/main_wake.hpp"
#include "support/position_model.hpp"
#include "support/single_tab_stop.hpp"
#include "support/thread_owner.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::steps {

namespace {

std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

// The names and the list items that have widgets now, so new names reach
// the rows on screen without the list rebuilding any.
struct RenamePreviewView::ListRows {
    RenamePreview preview;
    std::vector<GtkListItem*> bound;
};

namespace {

namespace fs = std::filesystem;

GtkWidget* caption_label(std::initializer_list<const char*> classes) {
    GtkWidget* label = gtk_label_new(nullptr);
    for (const char* c : classes)
        gtk_widget_add_css_class(label, c);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* name_label(std::initializer_list<const char*> classes) {
    GtkWidget* label = caption_label(classes);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    return label;
}

struct RowWidgets {
    GtkWidget* old_name;
    GtkWidget* icon;
    GtkWidget* new_name;
};

// Shows the row at the item's position in the item's widgets.
void fill_row(GtkListItem* item, const RenamePreview& preview) {
    GtkWidget* box = gtk_list_item_get_child(item);
    auto* w = box ? get_data<RowWidgets>(box, "rename-row") : nullptr;
    const guint i = gtk_list_item_get_position(item);
    if (!w || i == GTK_INVALID_LIST_POSITION || i >= preview.visible || i >= preview.rows.size())
        return;
    const RenamePreviewRow& row = preview.rows[i];
    gtk_label_set_text(GTK_LABEL(w->old_name), row.old_name.c_str());
    gtk_label_set_text(GTK_LABEL(w->new_name), row.new_name.c_str());
    gtk_widget_set_visible(w->icon, row.duplicate);
    if (row.duplicate)
        gtk_widget_add_css_class(w->new_name, "error");
    else
        gtk_widget_remove_css_class(w->new_name, "error");
    const std::string label =
        row.old_name + " becomes " + row.new_name + (row.duplicate ? ", duplicate filename" : "");
    // Assistive technologies read the list item around the row.
    GtkWidget* list_item = gtk_widget_get_parent(box);
    set_accessible_label(list_item ? list_item : box, label.c_str());
}

// Rows are list items, so only the rows on screen have widgets, even when
// every one of thousands of files is listed.
template <typename Rows>
GtkListItemFactory* row_factory(std::shared_ptr<Rows> rows) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "setup", [](GtkSignalListItemFactory*, GtkListItem* item) {
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
            gtk_widget_set_margin_top(box, 3);
            gtk_widget_set_margin_bottom(box, 3);
            gtk_widget_set_margin_start(box, 8);
            gtk_widget_set_margin_end(box, 8);
            RowWidgets w;
            w.old_name = name_label({"monospace", "caption", "dim-label"});
            gtk_box_append(GTK_BOX(box), w.old_name);
            GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            w.icon = decorative_icon("dialog-warning-symbolic", 12);
            set_cell_tooltip(w.icon, "Duplicate filename");
            gtk_widget_add_css_class(w.icon, "warning");
            gtk_box_append(GTK_BOX(line), w.icon);
            gtk_box_append(GTK_BOX(line), caption_label({"dim-label", "caption"}));
            gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(line)), "->");
            w.new_name = name_label({"monospace", "caption"});
            gtk_widget_set_hexpand(w.new_name, TRUE);
            gtk_box_append(GTK_BOX(line), w.new_name);
            gtk_box_append(GTK_BOX(box), line);
            set_data(box, "rename-row", w);
            gtk_list_item_set_child(item, box);
        });
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "bind", [rows](GtkSignalListItemFactory*, GtkListItem* item) {
            rows->bound.push_back(item);
            fill_row(item, rows->preview);
        });
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        factory, "unbind",
        [rows](GtkSignalListItemFactory*, GtkListItem* item) { std::erase(rows->bound, item); });
    return factory;
}

}  // namespace

RenamePreviewView::RenamePreviewView(const AppState& state)
    : state_(state), rows_(std::make_shared<ListRows>()) {}

const RenamePreview& RenamePreviewView::last() const {
    return rows_->preview;
}

std::shared_ptr<RenamePreviewView> RenamePreviewView::create(const AppState& state) {
    std::shared_ptr<RenamePreviewView> view(new RenamePreviewView(state));
    view->build();
    return view;
}

void RenamePreviewView::build() {
    root_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    g_object_set_data(G_OBJECT(root_), "rename-preview-view", this);
    gtk_widget_set_hexpand(root_, TRUE);
    gtk_widget_set_vexpand(root_, TRUE);
    gtk_widget_set_size_request(root_, 160, -1);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_bottom(header, 4);
    count_label_ = caption_label({"dim-label", "caption"});
    gtk_widget_set_hexpand(count_label_, TRUE);
    // Wraps beside the button in a narrow column rather than widening it.
    gtk_label_set_wrap(GTK_LABEL(count_label_), TRUE);
    gtk_box_append(GTK_BOX(header), count_label_);
    toggle_ = gtk_button_new_with_label("Show all");
    gtk_widget_set_valign(toggle_, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(toggle_, "pill");
    gtk_widget_add_css_class(toggle_, "caption");
    gtk_widget_set_visible(toggle_, FALSE);
    gtk_box_append(GTK_BOX(header), toggle_);
    gtk_box_append(GTK_BOX(root_), header);

    model_ = position_model_new(0);
    GtkNoSelection* selection = gtk_no_selection_new(model_);
    list_ = gtk_list_view_new(GTK_SELECTION_MODEL(selection), row_factory(rows_));
    set_accessible_label(list_, "Rename preview");
    // One Tab stop however many files; arrow keys read the rows.
    make_single_tab_stop(list_);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_widget_add_css_class(scroller, "card");
    gtk_widget_set_overflow(scroller, GTK_OVERFLOW_HIDDEN);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list_);
    gtk_box_append(GTK_BOX(root_), scroller);

    // The role can only be given at construction.
    warning_box_ =
        GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing",
                                8, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
    gtk_widget_set_margin_top(warning_box_, 8);
    gtk_widget_add_css_class(warning_box_, "card");
    GtkWidget* icon = decorative_icon("dialog-warning-symbolic");
    gtk_widget_set_margin_start(icon, 8);
    gtk_widget_set_margin_top(icon, 4);
    gtk_widget_set_margin_bottom(icon, 4);
    gtk_widget_add_css_class(icon, "warning");
    gtk_box_append(GTK_BOX(warning_box_), icon);
    warning_label_ = caption_label({"caption"});
    gtk_widget_set_hexpand(warning_label_, TRUE);
    gtk_label_set_wrap(GTK_LABEL(warning_label_), TRUE);
    gtk_widget_set_margin_top(warning_label_, 4);
    gtk_widget_set_margin_bottom(warning_label_, 4);
    gtk_widget_set_margin_end(warning_label_, 8);
    gtk_box_append(GTK_BOX(warning_box_), warning_label_);
    gtk_widget_set_visible(warning_box_, FALSE);
    gtk_box_append(GTK_BOX(root_), warning_box_);

    stats_label_ = caption_label({"dim-label", "caption"});
    gtk_label_set_wrap(GTK_LABEL(stats_label_), TRUE);
    gtk_widget_set_margin_top(stats_label_, 4);
    gtk_box_append(GTK_BOX(root_), stats_label_);

    connect<void(GtkButton*)>(toggle_, "clicked", [weak = weak_from_this()](GtkButton*) {
        if (auto self = weak.lock()) {
            self->show_all_ = !self->show_all_;
            self->refresh();
        }
    });
}

void RenamePreviewView::refresh() {
    using Clock = std::chrono::steady_clock;
    const auto requested = Clock::now();
    const auto requested_cpu = thread_cpu_time();
    // Copies only on the main thread; 5,000 names are made off it.
    const JobConfig config = *state_.job_config;
    RenamePreviewInput in;
    in.files = included_files(*state_.loaded_files, *state_.excluded_files);
    in.rename = rename_config_of(config);
    if (!in.files.empty()) in.job = build_processing_job({in.files.front()}, std::nullopt, config);
    in.show_all = show_all_;
    const uint32_t generation = ++generation_;
    using Made = std::pair<RenamePreview, Clock::time_point>;
    // Set below once the worker is on its way, before the result can arrive.
    auto handed_on = std::make_shared<Clock::time_point>();
    auto handing_cpu = std::make_shared<std::chrono::nanoseconds>();
    // Shown when the worker wakes the main loop, unless a newer refresh
    // started; nothing sent (no thread, or it failed) leaves the list as it was.
    auto end = take_on_main<Made>([weak = weak_from_this(), generation, requested, handed_on,
                                   handing_cpu](std::optional<Made> result) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || !result) return;
        const auto cpu_arrived = thread_cpu_time();
        self->timings_ = {requested, *handed_on, result->second, Clock::now(), {}, {}};
        self->show(std::move(result->first));
        self->timings_.shown = Clock::now();
        self->timings_.main_thread_cpu = *handing_cpu + (thread_cpu_time() - cpu_arrived);
    });
    // No thread: the list keeps its last names.
    (void)start_owned_thread([in = std::move(in), facts = facts_, end = std::move(end)]() mutable {
        try {
            RenamePreview preview = compute_rename_preview(in, *facts);
            end.send(Made{std::move(preview), Clock::now()});
        } catch (...) {
            // Nothing is sent; the list stays as it was.
        }
    });
    *handed_on = Clock::now();
    *handing_cpu = thread_cpu_time() - requested_cpu;
}

void RenamePreviewView::show(RenamePreview preview) {
    rows_->preview = std::move(preview);
    const RenamePreview& p = rows_->preview;
    std::string count = p.count_text;
    if (!p.facts_missing.empty()) count += " - reading photo details…";
    gtk_label_set_text(GTK_LABEL(count_label_), count.c_str());
    gtk_button_set_label(GTK_BUTTON(toggle_), p.button_label.c_str());
    gtk_widget_set_visible(toggle_, p.show_all_button);
    gtk_widget_set_visible(warning_box_, !p.warning_text.empty());
    gtk_label_set_text(GTK_LABEL(warning_label_), p.warning_text.c_str());
    gtk_label_set_text(GTK_LABEL(stats_label_), p.statistics_text.c_str());

    // The items only stand for positions: a changed count announces the
    // tail, and the rows on screen take their new names in place.
    position_model_set_size(model_, static_cast<guint>(p.visible));
    for (GtkListItem* item : std::vector<GtkListItem*>(rows_->bound))
        fill_row(item, p);

    if (!p.facts_unread.empty() && !reading_) read_facts(p.facts_unread);
}

void RenamePreviewView::read_facts(std::vector<fs::path> paths) {
    reading_ = true;
    // The worker also makes the new cache, so the main thread only swaps it in.
    using Read = std::pair<std::shared_ptr<const FileFactsCache>, size_t>;
    // Nothing sent (no thread, or it failed): the names keep empty values.
    auto end = take_on_main<Read>([weak = weak_from_this()](std::optional<Read> read) {
        auto self = weak.lock();
        if (!self) return;
        self->reading_ = false;
        if (read) {
            self->facts_ = std::move(read->first);
            self->files_read_ += read->second;
            self->refresh();
        }
    });
    // No thread: the hand-over's end went with it.
    (void)start_owned_thread(
        [paths = std::move(paths), base = facts_, end = std::move(end)]() mutable {
            try {
                auto merged = std::make_shared<FileFactsCache>(*base);
                base.reset();
                for (const auto& path : paths) {
                    // At quit the rest is left unread, and nothing is sent.
                    if (quitting()) return;
                    (*merged)[path] = read_file_facts(path);
                }
                end.send(Read{std::move(merged), paths.size()});
            } catch (...) {
                // Nothing is sent; the names keep empty values.
            }
        });
}

RenamePreviewView* find_rename_preview(GtkWidget* page) {
    RenamePreviewView* found = nullptr;
    walk_widgets(page, [&](GtkWidget* w) {
        if (!found)
            found = static_cast<RenamePreviewView*>(
                g_object_get_data(G_OBJECT(w), "rename-preview-view"));
    });
    return found;
}

}  // namespace zintavel::gtk::steps
