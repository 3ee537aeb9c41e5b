// The stand-ins for widgets newer than libadwaita 1.2 / GTK 4.8.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compat/combo_row.hpp"
#include "compat/dialog.hpp"
#include "compat/entry_row.hpp"
#include "compat/navigation_view.hpp"
#include "compat/spin_row.hpp"
#include "compat/switch_row.hpp"
#include "compat/toolbar_view.hpp"
#include "gtk_test_support.hpp"
#include "pages/page_frame.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;

class GtkCompat : public GtkWindowTest {};

TEST_F(GtkCompat, NavigationViewHistory) {
    // g_object_ref_sink takes the floating view so the test owns it; the unref at the end releases
    // it together with its pages.
    GtkWidget* view = g_object_ref_sink(navigation_view_new());
    GtkWidget* p[3];
    const char* tags[] = {"one", "two", "three"};
    // The three pages are added, not pushed. Only the first added becomes the root and enters the
    // history; the others wait in the view until pushed.
    for (int i = 0; i < 3; ++i) {
        p[i] = navigation_page_new(gtk_label_new(tags[i]), tags[i], tags[i]);
        navigation_view_add(view, p[i]);
    }
    using History = std::vector<GtkWidget*>;
    EXPECT_EQ(navigation_view_get_history(view), (History{p[0]}));  // first added is the root
    navigation_view_push(view, p[1]);
    // Pushing the page already on top is a no-op, so the history stays at two entries instead of
    // three.
    navigation_view_push(view, p[1]);  // already shown: nothing
    EXPECT_EQ(navigation_view_get_history(view), (History{p[0], p[1]}));
    EXPECT_EQ(navigation_view_get_visible_page(view), p[1]);
    // The view is also a GtkStack, and its visible child must agree with the navigation view's own
    // idea of the visible page.
    EXPECT_EQ(gtk_stack_get_visible_child(GTK_STACK(view)), p[1]);
    navigation_view_pop(view);
    // The second pop, on a history holding only the root, leaves the root in place.
    navigation_view_pop(view);  // the root stays
    EXPECT_EQ(navigation_view_get_history(view), (History{p[0]}));
    // replace sets the whole history at once, and the last page listed becomes the visible one.
    navigation_view_replace(view, {p[0], p[1], p[2]});
    EXPECT_EQ(navigation_view_get_visible_page(view), p[2]);
    navigation_view_replace(view, {p[0]});
    EXPECT_EQ(gtk_stack_get_visible_child(GTK_STACK(view)), p[0]);
    // find_page still returns p[1] after replace dropped it from the history, because added pages
    // remain children of the view.
    EXPECT_EQ(navigation_view_find_page(view, "two"), p[1]);
    EXPECT_EQ(navigation_page_get_title(p[2]), "three");
    EXPECT_TRUE(is_navigation_page(p[2]));
    // is_navigation_page accepts page wrappers and rejects other widgets, the view itself
    // included.
    EXPECT_FALSE(is_navigation_page(view));
    g_object_unref(view);
}

// A page only pushed leaves the view once popped, as with libadwaita's
// navigation view: a later page of the same tag is the one its tag finds,
// and pages of many runs do not pile up. Added pages stay.
TEST_F(GtkCompat, PoppedPagesLeaveAndTheirTagFindsTheNewPage) {
    // A real, mapped window is used here because a popped page only leaves the view once its
    // slide-out has run on drawn frames.
    GtkWidget* window = gtk_window_new();
    GtkWidget* view = navigation_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    GtkWidget* root = navigation_page_new(gtk_label_new("root"), "Root", "root");
    GtkWidget* kept = navigation_page_new(gtk_label_new("kept"), "Kept", "kept");
    navigation_view_add(view, root);
    navigation_view_add(view, kept);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(view); }));
    // named counts the view's direct children that carry a tag, so it shows whether older
    // "results" pages are still attached.
    const auto named = [&](const char* tag) {
        int n = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(view); c; c = gtk_widget_get_next_sibling(c))
            n += navigation_page_get_tag(c) == tag;
        return n;
    };
    std::vector<GtkWidget*> runs;
    for (int i = 0; i < 3; ++i) {
        GtkWidget* page = navigation_page_new(gtk_label_new("run"), "Results", "results");
        // The extra reference keeps each pushed page alive after the view drops it, so its parent
        // can still be checked once the loop ends.
        runs.push_back(g_object_ref(page));
        // Pushed right after the last one was popped, while it may still slide out.
        navigation_view_push(view, page);
        // Each new page is pushed right after the previous one was popped. find_page must return
        // the newest page, and exactly one child may carry the tag, even while the old page may
        // still be sliding out.
        EXPECT_EQ(navigation_view_find_page(view, "results"), page);
        EXPECT_EQ(named("results"), 1);
        navigation_view_pop(view);
    }
    // The last one leaves once it has slid out, at a frame of its own.
    testing::pump_until(
        [&] {
            return std::ranges::all_of(runs,
                                       [](GtkWidget* p) { return !gtk_widget_get_parent(p); });
        },
        30s);
    // The wait above is not asserted. Any page still attached fails here instead, and the unref
    // releases the reference taken when it was pushed.
    for (GtkWidget* page : runs) {
        EXPECT_EQ(gtk_widget_get_parent(page), nullptr);
        g_object_unref(page);
    }
    // kept was added rather than pushed, so after a push and a pop it must stay a child of the
    // view, with root visible again.
    navigation_view_push(view, kept);
    navigation_view_pop(view);
    EXPECT_TRUE(testing::pump_until([&] {
        return gtk_widget_get_parent(kept) == view &&
               navigation_view_get_visible_page(view) == root;
    }));
    EXPECT_EQ(gtk_widget_get_parent(kept), view);
    EXPECT_EQ(navigation_view_get_visible_page(view), root);
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(GtkCompat, SwitchAndSpinRows) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* list = gtk_list_box_new();
    GtkWidget* row = switch_row_new("Enable", "sub");
    gtk_list_box_append(GTK_LIST_BOX(list), row);
    gtk_window_set_child(GTK_WINDOW(window), list);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(row); }));
    // The row is shown in a mapped window, and frames are waited for, before any toggling starts.
    ASSERT_TRUE(testing::wait_frames(window));
    std::vector<bool> seen;
    // The handler is attached before both changes so it records each of them: true from
    // set_active, then false from activating the row.
    switch_row_on_toggled(row, [&](bool on) { seen.push_back(on); });
    switch_row_set_active(row, true);
    adw_action_row_activate(ADW_ACTION_ROW(row));  // a click on the row flips the switch
    testing::pump_until([&] { return seen.size() == 2; });
    EXPECT_FALSE(switch_row_get_active(row));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    gtk_window_destroy(GTK_WINDOW(window));

    GtkWidget* spin = g_object_ref_sink(spin_row_new("Width", nullptr, 0, 10000, 1, 0));
    double last = -1;
    spin_row_on_value_changed(spin, [&](double v) { last = v; });
    // 20000 lies past the row's upper bound of 10000. Both the stored value and the value passed
    // to the callback come out clamped to 10000.
    spin_row_set_value(spin, 20000);
    EXPECT_EQ(spin_row_get_value(spin), 10000);
    EXPECT_EQ(last, 10000);
    g_object_unref(spin);
}

// The entry row stands in for AdwEntryRow, whose focused text GTK 4.8 never
// reports on the accessibility bus (GtkAtspiEndToEnd checks what is heard).
// Here: one Tab stop each way, keys land in the row's own entry, and the row
// reads and writes as an editable.
TEST_F(GtkCompat, EntryRowsAreOneTabStopEachAndTakeTheirOwnKeys) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* before = gtk_button_new_with_label("Before");
    GtkWidget* list = gtk_list_box_new();
    GtkWidget* prefix = entry_row_new("Prefix");
    GtkWidget* suffix = entry_row_new("Suffix");
    GtkWidget* after = gtk_button_new_with_label("After");
    gtk_list_box_append(GTK_LIST_BOX(list), prefix);
    gtk_list_box_append(GTK_LIST_BOX(list), suffix);
    for (GtkWidget* w : {before, list, after})
        gtk_box_append(GTK_BOX(box), w);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(suffix); }));
    // The row's title becomes the accessible label of its inner entry, which is what a screen
    // reader announces.
    EXPECT_EQ(accessible_label(entry_row_get_entry(prefix)), "Prefix");
    EXPECT_TRUE(is_entry_row(prefix));
    EXPECT_FALSE(is_entry_row(list));

    GtkWidget* focus = nullptr;
    // stop_after presses a key, waits until focus leaves the widget that held it, then stores the
    // new focus. The wait is not asserted, so a key that moves nothing leaves focus as it was and
    // the check after it fails.
    const auto stop_after = [&](const char* key) {
        GtkWidget* was = gtk_root_get_focus(GTK_ROOT(window));
        EXPECT_TRUE(testing::type_keys(GTK_WINDOW(window), key));
        testing::pump_until([&] { return gtk_root_get_focus(GTK_ROOT(window)) != was; });
        focus = gtk_root_get_focus(GTK_ROOT(window));
    };
    // in accepts focus anywhere inside the row's entry, since the focused widget may be a
    // descendant of the entry rather than the entry itself.
    const auto in = [&](GtkWidget* row) {
        return focus && gtk_widget_is_ancestor(focus, entry_row_get_entry(row));
    };
    // The round Before, Prefix, Suffix, After and back again with Shift+Tab shows that each row is
    // a single Tab stop in both directions. The "p" and "s" typed in between show that keys reach
    // the focused row's own entry.
    ASSERT_TRUE(gtk_widget_grab_focus(before));
    stop_after("Tab");
    EXPECT_TRUE(in(prefix));
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(window), "p"));
    stop_after("Tab");
    EXPECT_TRUE(in(suffix));
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(window), "s"));
    stop_after("Tab");
    EXPECT_EQ(focus, after);
    stop_after("<Shift>Tab");
    EXPECT_TRUE(in(suffix));
    stop_after("<Shift>Tab");
    EXPECT_TRUE(in(prefix));
    stop_after("<Shift>Tab");
    EXPECT_EQ(focus, before);
    // Read as a GtkEditable, each row returns exactly what was typed into its entry.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(prefix)), "p");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(suffix)), "s");

    // The row as an editable: "changed" on it, Enter, and the error style.
    int changed = 0, activated = 0;
    // Both signals are connected on the row itself, not on its entry, and set_text on the row must
    // emit "changed" at least once.
    connect<void(GtkEditable*)>(prefix, "changed", [&](GtkEditable*) { ++changed; });
    connect<void(GtkWidget*)>(prefix, "entry-activated", [&](GtkWidget*) { ++activated; });
    gtk_editable_set_text(GTK_EDITABLE(prefix), "holiday_");
    EXPECT_GE(changed, 1);
    // Grabbing focus on the row moves focus into its entry, so the Return that follows reaches the
    // entry and fires "entry-activated" once.
    ASSERT_TRUE(gtk_widget_grab_focus(prefix));
    EXPECT_TRUE(
        gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(window)), entry_row_get_entry(prefix)));
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(window), "Return"));
    EXPECT_TRUE(testing::pump_until([&] { return activated == 1; }));
    // A CSS class added to or removed from the row is mirrored on its entry, so the error style
    // shows on the text field.
    gtk_widget_add_css_class(prefix, "error");
    EXPECT_TRUE(gtk_widget_has_css_class(entry_row_get_entry(prefix), "error"));
    gtk_widget_remove_css_class(prefix, "error");
    EXPECT_FALSE(gtk_widget_has_css_class(entry_row_get_entry(prefix), "error"));
    gtk_window_destroy(GTK_WINDOW(window));
}

// Guards that the entries of one list's entry rows start at one edge: each
// row split its spare room between title and entry, so "Preset Name" and
// "Description (optional)" put their entries 15 px apart, Prefix and Suffix
// 1 px.
TEST_F(GtkCompat, EntryRowsOfAListStartTheirEntriesAtOneEdge) {
    // At a narrow and at a wide window, every entry's x position, measured in the list's
    // coordinates, must equal the first row's. Titles of different lengths must not shift them.
    for (const int width : {380, 900}) {
        SCOPED_TRACE(width);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, -1);
        GtkWidget* list = gtk_list_box_new();
        std::vector<GtkWidget*> rows;
        for (const char* title : {"Preset Name", "Description (optional)", "Prefix", "Suffix"}) {
            rows.push_back(entry_row_new(title));
            gtk_list_box_append(GTK_LIST_BOX(list), rows.back());
        }
        gtk_window_set_child(GTK_WINDOW(window), list);
        gtk_window_present(GTK_WINDOW(window));
        ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(rows.back()); }));
        // The layout is allowed to settle before bounds are measured, so the positions compared
        // are the final ones.
        testing::wait_until_still(window);
        std::vector<float> starts;
        for (GtkWidget* row : rows) {
            graphene_rect_t r;
            ASSERT_TRUE(gtk_widget_compute_bounds(entry_row_get_entry(row), list, &r));
            starts.push_back(r.origin.x);
        }
        for (float x : starts)
            EXPECT_FLOAT_EQ(x, starts.front());
        gtk_window_destroy(GTK_WINDOW(window));
    }
}

TEST_F(GtkCompat, ToolbarViewKeepsBarOrder) {
    GtkWidget* view = g_object_ref_sink(toolbar_view_new());
    GtkWidget* bottom = gtk_label_new("bottom");
    GtkWidget* content = gtk_label_new("content");
    GtkWidget* top = gtk_label_new("top");
    // The parts are added out of order, bottom bar first. The view must still lay out three slots:
    // top bar, then content, then bottom bar, each holding its widget as the slot's first child.
    toolbar_view_add_bottom_bar(view, bottom);
    toolbar_view_set_content(view, content);
    toolbar_view_add_top_bar(view, top);
    GtkWidget* slot = gtk_widget_get_first_child(view);
    EXPECT_EQ(gtk_widget_get_first_child(slot), top);
    slot = gtk_widget_get_next_sibling(slot);
    EXPECT_EQ(gtk_widget_get_first_child(slot), content);
    slot = gtk_widget_get_next_sibling(slot);
    EXPECT_EQ(gtk_widget_get_first_child(slot), bottom);
    g_object_unref(view);
}

// is_toplevel scans GTK's list of toplevel windows. g_list_model_get_item returns a new reference,
// which is dropped after each comparison.
bool is_toplevel(GtkWidget* widget) {
    GListModel* list = gtk_window_get_toplevels();
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
        gpointer item = g_list_model_get_item(list, i);
        found = found || item == widget;
        g_object_unref(item);
    }
    return found;
}

TEST_F(GtkCompat, AlertDialogReportsTheChosenResponseOnceAndGoes) {
    // The body contains & and <. The check below shows it is kept as plain text with markup off,
    // so it is shown literally.
    GtkWidget* alert = alert_dialog_new("Files Already Exist", "a & <b>");
    alert_dialog_add_response(alert, "skip", "Skip Existing");
    alert_dialog_add_response(alert, "overwrite", "Overwrite All", ADW_RESPONSE_DESTRUCTIVE);
    std::vector<std::string> chosen;
    // The callback records every id it is given, so any second answer would show up in chosen.
    alert_dialog_choose(alert, nullptr, [&](const std::string& id) { chosen.push_back(id); });
    EXPECT_STREQ(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(alert)), "a & <b>");
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(ADW_MESSAGE_DIALOG(alert)));
    // Any response ends the dialog, not only a click, so nothing answers it twice
    // and it keeps no handler of a caller that has gone.
    g_object_ref(alert);
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(alert), "overwrite");
    // This response comes after "overwrite" has already ended the dialog, and it must not reach
    // the callback. That is why chosen holds only "overwrite".
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(alert), "skip");
    EXPECT_FALSE(gtk_widget_get_visible(alert));
    // Removal from the toplevel list may happen on a later turn of the main loop, hence the wait
    // before the assertion.
    testing::pump_until([&] { return !is_toplevel(alert); }, 30s);
    EXPECT_FALSE(is_toplevel(alert));
    g_object_unref(alert);
    EXPECT_EQ(chosen, std::vector<std::string>{"overwrite"});
}

// The action a screen reader runs on a row or a card does what a click does:
// the list's row-activated (the row's "activated"), the flow box's
// child-activated.
TEST_F(GtkCompat, RowsAndCardsActivateThroughTheirAccessibleAction) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    GtkWidget* list = gtk_list_box_new();
    gtk_box_append(GTK_BOX(box), list);
    GtkWidget* row = adw_action_row_new();
    gtk_list_box_append(GTK_LIST_BOX(list), row);
    // make_activatable must mark the row activatable and give it the "item.activate" action that
    // is run below.
    make_activatable(row);
    EXPECT_TRUE(gtk_list_box_row_get_activatable(GTK_LIST_BOX_ROW(row)));
    int rows = 0;
    connect<void(AdwActionRow*)>(row, "activated", [&](AdwActionRow*) { ++rows; });

    GtkWidget* flow = gtk_flow_box_new();
    gtk_box_append(GTK_BOX(box), flow);
    flow_box_append_labelled(flow, gtk_label_new("Card"), "Card");
    // The flow box wraps the card in a child cell, and that cell is the widget made activatable.
    GtkWidget* cell = gtk_widget_get_first_child(flow);
    make_activatable(cell);
    int cells = 0;
    connect<void(GtkFlowBox*, GtkFlowBoxChild*)>(flow, "child-activated",
                                                 [&](GtkFlowBox*, GtkFlowBoxChild* c) {
                                                     EXPECT_EQ(GTK_WIDGET(c), cell);
                                                     ++cells;
                                                 });

    // Running "item.activate" must emit what a click would, once each: "activated" on the row, and
    // "child-activated" on the flow box with that very cell.
    EXPECT_TRUE(gtk_widget_activate_action(row, "item.activate", nullptr));
    EXPECT_TRUE(gtk_widget_activate_action(cell, "item.activate", nullptr));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cells, 1);
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace zintavel::gtk::compat

namespace zintavel::gtk::steps {
namespace {

class GtkPageFrame : public testing::GtkWindowTest {};

TEST_F(GtkPageFrame, SectionsRememberTheirExpandedState) {
    AppState state;
    // With detailed_mode on and nothing saved for this key, the row comes out of
    // remember_section_expanded expanded.
    state.detailed_mode = true;
    GtkWidget* row = g_object_ref_sink(adw_expander_row_new());
    remember_section_expanded(row, state, section_keys::kRenameVariables);
    EXPECT_TRUE(adw_expander_row_get_expanded(ADW_EXPANDER_ROW(row)));
    // Building the row writes nothing to expanded_sections. Only the later collapse is recorded,
    // as "rename-variables" mapped to false.
    EXPECT_TRUE(state.expanded_sections->empty());  // building records nothing
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(row), FALSE);
    EXPECT_EQ(*state.expanded_sections, (std::map<std::string, bool>{{"rename-variables", false}}));
    g_object_unref(row);

    // combo_row_new builds a model from the given strings, two items here, and sets a list factory
    // for the drop-down.
    GtkWidget* combo = g_object_ref_sink(compat::combo_row_new("Format", nullptr, {"JPEG", "PNG"}));
    EXPECT_EQ(g_list_model_get_n_items(adw_combo_row_get_model(ADW_COMBO_ROW(combo))), 2u);
    EXPECT_NE(adw_combo_row_get_list_factory(ADW_COMBO_ROW(combo)), nullptr);
    g_object_unref(combo);
}

}  // namespace
}  // namespace zintavel::gtk::steps
