/*
 * Builds the processing page once and then updates its widgets in place as worker messages arrive.
 * build_processing_page returns a ProcessingPage holding the widgets that the other functions
 * change: show_progress sets the bar, its accessible value and the labels, and adds a log line;
 * show_paused and show_running swap the pause button and the paused notice; show_cancelling
 * disables both buttons. There is no separate pause flag: the pause button's label is both the
 * display and the state that shows_paused reads back. The log scroller keeps following new lines
 * through the frame clock for as long as the user stays at the bottom.
 */
#include "batch/processing_page.hpp"

#include <adwaita.h>

#include <memory>

#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {

namespace {

// Both halign and xalign are set, so the widget and its text stay at the start even when the label
// is stretched wider.
GtkWidget* start_label(const char* text, const char* css) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_add_css_class(label, css);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

// Builds the hidden paused banner inside a revealer that slides down when shown. The label is
// handed back through label_out so that show_paused can change its text.
GtkWidget* build_paused_notice(GtkWidget** label_out) {
    GtkWidget* revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer),
                                     GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(box, "card");
    gtk_widget_add_css_class(box, "paused-notice");
    GtkWidget* icon = decorative_icon("media-playback-pause-symbolic", 24);
    gtk_widget_add_css_class(icon, "warning");
    gtk_widget_set_margin_start(icon, 12);
    gtk_box_append(GTK_BOX(box), icon);
    // Starts with the user-pause text; show_paused overwrites it each time the banner is revealed.
    GtkWidget* label = gtk_label_new(kPausedByUserText);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // It may name an image: a long name breaks where it must.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_widget_set_margin_top(label, 12);
    gtk_widget_set_margin_bottom(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_name(label, "processing-paused-label");
    gtk_box_append(GTK_BOX(box), label);
    gtk_revealer_set_child(GTK_REVEALER(revealer), box);
    *label_out = label;
    return revealer;
}

// Keeps the log scrolled to its end while the user has not scrolled up.
// The end is known once the new line is laid out, but a scroll asked for
// while the log lays itself out is lost (the line stayed cut until the next
// one came, and behind a sliding banner for seconds). So the scroll follows
// each layout of the window, which then lays out again before it draws.
void follow_newest_line(GtkWidget* scroller) {
    // at_end allows one pixel of slack: with upper 500 and page size 200, a value of 299 gives 499
    // >= 499 and still counts as the end.
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    // Shared by the handlers below: it turns false when the user scrolls away from the end and
    // true again when they scroll back.
    auto following = std::make_shared<bool>(true);
    const auto at_end = [](GtkAdjustment* a) {
        return gtk_adjustment_get_value(a) + gtk_adjustment_get_page_size(a) >=
               gtk_adjustment_get_upper(a) - 1.0;
    };
    // Each value change recomputes following, including changes made by the layout handler; a
    // scroll to the end leaves it true.
    connect<void(GtkAdjustment*)>(
        adj, "value-changed", [following, at_end](GtkAdjustment* a) { *following = at_end(a); });
    struct Layouts {
        GdkFrameClock* clock = nullptr;
        gulong id = 0;
    };
    // A frame clock exists only while the widget is realized, so the layout handler is connected
    // on realize and removed on unrealize; layouts keeps the clock and handler id between the two.
    auto layouts = std::make_shared<Layouts>();
    connect<void(GtkWidget*)>(scroller, "realize", [adj, following, at_end, layouts](GtkWidget* w) {
        layouts->clock = gtk_widget_get_frame_clock(w);
        // Without a clock nothing follows; id stays 0, so unrealize disconnects nothing.
        if (!layouts->clock) return;
        layouts->id = connect<void(GdkFrameClock*)>(
            layouts->clock, "layout",
            [adj, following, at_end](GdkFrameClock*) {
                // Scrolls to upper minus page size, the highest value the adjustment allows: with
                // upper 500 and page 200, that is 300.
                if (*following && !at_end(adj))
                    gtk_adjustment_set_value(
                        adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
            },
            true);
    });
    connect<void(GtkWidget*)>(scroller, "unrealize", [layouts](GtkWidget*) {
        // Cleared after disconnecting, so a later realize starts fresh with whatever clock the
        // widget has then.
        if (layouts->id) g_signal_handler_disconnect(layouts->clock, layouts->id);
        *layouts = {};
    });
}

}  // namespace

// Builds the page from top to bottom: title, count, bar, estimate, paused notice, activity log and
// buttons, clamped and wrapped in a navigation page. The returned fields point into this tree.
ProcessingPage build_processing_page() {
    ProcessingPage p;
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_top(outer, 24);
    gtk_widget_set_margin_bottom(outer, 24);
    gtk_widget_set_margin_start(outer, 24);
    gtk_widget_set_margin_end(outer, 24);
    gtk_widget_set_vexpand(outer, TRUE);
    // Wide windows keep the page at a readable width.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 720);
    adw_clamp_set_child(ADW_CLAMP(clamp), outer);

    gtk_box_append(GTK_BOX(outer), start_label("Processing...", "title-1"));
    // Reads 0 / 0 until the first show_progress replaces it.
    p.count_label = start_label("0 / 0 images", "heading");
    gtk_widget_set_name(p.count_label, "processing-count-label");
    gtk_box_append(GTK_BOX(outer), p.count_label);

    p.progress = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(p.progress), TRUE);
    // The text names the image: a long name must not widen the window.
    gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(p.progress), PANGO_ELLIPSIZE_MIDDLE);
    // Text and fraction both start at zero; show_progress sets them from progress_texts.
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(p.progress), "0%");
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p.progress), 0.0);
    set_accessible_label(p.progress, "Processing progress");
    gtk_box_append(GTK_BOX(outer), p.progress);

    // Ellipsized in the middle so that a long text cannot widen the page.
    p.eta_label = start_label("Estimating time remaining...", "dim-label");
    gtk_widget_set_name(p.eta_label, "processing-eta-label");
    gtk_label_set_ellipsize(GTK_LABEL(p.eta_label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_append(GTK_BOX(outer), p.eta_label);

    p.paused_revealer = build_paused_notice(&p.paused_label);
    gtk_box_append(GTK_BOX(outer), p.paused_revealer);

    // The group and the scroller take any spare height, so the log grows with the window while the
    // 96 pixel minimum keeps it small.
    GtkWidget* group = compat::preferences_group_new("Activity", nullptr);
    gtk_widget_set_vexpand(group, TRUE);
    p.log_scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(p.log_scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(p.log_scroller, TRUE);
    // Small enough that the paused notice fits without growing the window.
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(p.log_scroller), 96);
    follow_newest_line(p.log_scroller);
    gtk_widget_add_css_class(p.log_scroller, "card");
    // A Tab stop of its own, for the keys to scroll it.
    set_accessible_label(p.log_scroller, "Activity log");
    p.log_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_name(p.log_box, "processing-log-box");
    gtk_widget_set_margin_top(p.log_box, 8);
    gtk_widget_set_margin_bottom(p.log_box, 8);
    gtk_widget_set_margin_start(p.log_box, 12);
    gtk_widget_set_margin_end(p.log_box, 12);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(p.log_scroller), p.log_box);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), p.log_scroller);
    gtk_box_append(GTK_BOX(outer), group);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(buttons, 12);
    // One button serves both Pause and Resume: show_paused and show_running swap its label,
    // tooltip and style, and shows_paused reads the label back.
    p.pause_button = gtk_button_new_with_label("Pause");
    gtk_widget_set_tooltip_text(p.pause_button, "Pause after current image");
    gtk_widget_add_css_class(p.pause_button, "pill");
    p.cancel_button = gtk_button_new_with_label("Cancel");
    gtk_widget_set_tooltip_text(p.cancel_button, "Cancel processing");
    gtk_widget_add_css_class(p.cancel_button, "destructive-action");
    gtk_widget_add_css_class(p.cancel_button, "pill");
    gtk_box_append(GTK_BOX(buttons), p.pause_button);
    gtk_box_append(GTK_BOX(buttons), p.cancel_button);
    gtk_box_append(GTK_BOX(outer), buttons);

    p.page = compat::navigation_page_new(clamp, "Processing", "processing");
    return p;
}

// Each call adds a new label and no line is ever removed here, so the log grows by one line per
// call.
void append_log_line(const ProcessingPage& p, const std::string& text, bool failed) {
    GtkWidget* line = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(line), 0.0f);
    // Wrapped at the log's width, anywhere in a long name, so no name
    // widens the window and every line is read whole (a failure's reason
    // comes last).
    gtk_label_set_wrap(GTK_LABEL(line), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(line), PANGO_WRAP_WORD_CHAR);
    gtk_widget_add_css_class(line, "caption");
    gtk_widget_add_css_class(line, "monospace");
    // Failed lines take the error style so they stand out from successful ones.
    if (failed) gtk_widget_add_css_class(line, "error");
    gtk_box_append(GTK_BOX(p.log_box), line);
}

// All texts come from one progress_texts call, so the bar, accessible value, count, estimate and
// log line describe the same update. With log_line false, the display changes but no line is
// added.
void show_progress(const ProcessingPage& p, size_t current, size_t total,
                   const std::string& file_name, const std::string& time_text,
                   const std::string& failure, bool log_line) {
    const ProgressTexts t = progress_texts(current, total, file_name, time_text, failure);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(p.progress), t.fraction);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(p.progress), t.bar.c_str());
    // On the bar's own scale (0 to 1); the text says the percentage.
    gtk_accessible_update_property(GTK_ACCESSIBLE(p.progress), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                   t.fraction, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   t.value_text.c_str(), -1);
    gtk_label_set_text(GTK_LABEL(p.count_label), t.count.c_str());
    gtk_label_set_text(GTK_LABEL(p.eta_label), t.eta.c_str());
    // An empty failure string means the image succeeded; any text marks its line as failed.
    if (log_line) append_log_line(p, t.log_line, !failure.empty());
}

// An error pause names failed_image through paused_by_error_text, while a user pause shows the
// fixed text. The label is set before the revealer opens, so the banner never slides in with stale
// words.
void show_paused(const ProcessingPage& p, PauseCause cause, const std::string& failed_image) {
    gtk_button_set_label(GTK_BUTTON(p.pause_button), "Resume");
    gtk_widget_set_tooltip_text(p.pause_button, "Resume processing");
    gtk_widget_add_css_class(p.pause_button, "suggested-action");
    const std::string text =
        cause == PauseCause::Error ? paused_by_error_text(failed_image) : kPausedByUserText;
    gtk_label_set_text(GTK_LABEL(p.paused_label), text.c_str());
    gtk_revealer_set_reveal_child(GTK_REVEALER(p.paused_revealer), TRUE);
}

// Reverses show_paused. The notice label keeps its last text while hidden, and the next pause
// overwrites it.
void show_running(const ProcessingPage& p) {
    gtk_button_set_label(GTK_BUTTON(p.pause_button), "Pause");
    gtk_widget_set_tooltip_text(p.pause_button, "Pause after current image");
    gtk_widget_remove_css_class(p.pause_button, "suggested-action");
    gtk_revealer_set_reveal_child(GTK_REVEALER(p.paused_revealer), FALSE);
}

// A button labelled exactly Resume means paused, so the text set in show_paused must stay the same
// as the one compared here.
bool shows_paused(const ProcessingPage& p) {
    const char* label = gtk_button_get_label(GTK_BUTTON(p.pause_button));
    // A button with no label gives null, which counts as not paused.
    return label && std::string_view(label) == "Resume";
}

// Both buttons go insensitive so that neither Pause nor a second Cancel can be pressed, and any
// paused notice is hidden.
void show_cancelling(const ProcessingPage& p) {
    gtk_widget_set_sensitive(p.cancel_button, FALSE);
    gtk_widget_set_sensitive(p.pause_button, FALSE);
    gtk_button_set_label(GTK_BUTTON(p.cancel_button), "Cancelling...");
    gtk_revealer_set_reveal_child(GTK_REVEALER(p.paused_revealer), FALSE);
}

}  // namespace zintavel::gtk
