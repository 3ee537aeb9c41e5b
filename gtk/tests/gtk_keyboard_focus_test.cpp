// The Images page's thumbnail grid and the Workflow page's preset cards on
// the keyboard, with keys typed on the X server: each grid is one Tab stop
// however many items it holds, arrow keys, Home and End move within it, and
// Space toggles the focused image's inclusion or applies the focused card.
#include <adwaita.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "compat/navigation_view.hpp"
#include "dialogs/preset_dialogs.hpp"
#include "gtk_dialogs_support.hpp"
#include "image_fixtures.hpp"
#include "pages/images_grid.hpp"
#include "state/model/presets.hpp"
#include "state/model/wizard_steps.hpp"
#include "storage/preset_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"
#include "window/window_services.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkDialogTest;

GtkWidget* focus_of(GtkWindow* w) {
    return gtk_root_get_focus(GTK_ROOT(w));
}

// What a focus stop is called in failure messages.
std::string describe(GtkWidget* w) {
    if (!w) return "(nothing)";
    std::string name = accessible_label(w);
    if (name.empty() && GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
        name = gtk_button_get_label(GTK_BUTTON(w));
    return fmt::format("{} \"{}\"", G_OBJECT_TYPE_NAME(w), name);
}

// The child of `container` holding the focus, or null.
GtkWidget* focused_item(GtkWindow* w, GtkWidget* container) {
    for (GtkWidget* f = focus_of(w); f; f = gtk_widget_get_parent(f))
        if (gtk_widget_get_parent(f) == container) return f;
    return nullptr;
}

std::vector<GtkWidget*> flow_boxes(GtkWidget* root) {
    std::vector<GtkWidget*> out;
    walk_widgets(root, [&](GtkWidget* w) {
        if (GTK_IS_FLOW_BOX(w)) out.push_back(w);
    });
    return out;
}

GtkWidget* common_ancestor(GtkWidget* a, GtkWidget* b) {
    for (GtkWidget* p = a; p; p = gtk_widget_get_parent(p))
        if (p == b || gtk_widget_is_ancestor(b, p)) return p;
    return nullptr;
}

// What stands for `w` next to a widget outside its scrolled windows: the
// outermost of those below `common`, whose place does not scroll.
GtkWidget* unscrolled(GtkWidget* w, GtkWidget* common) {
    GtkWidget* out = w;
    for (GtkWidget* p = w; p && p != common; p = gtk_widget_get_parent(p))
        if (GTK_IS_SCROLLED_WINDOW(p)) out = p;
    return out;
}

// Whether `b` comes after `a` in reading order: on the same line to its
// right, or on a line below.
bool reads_after(GtkWidget* a, GtkWidget* b) {
    GtkWidget* common = common_ancestor(a, b);
    a = unscrolled(a, common);
    b = unscrolled(b, common);
    graphene_rect_t ra, rb;
    if (!common || !gtk_widget_compute_bounds(a, common, &ra) ||
        !gtk_widget_compute_bounds(b, common, &rb))
        return false;
    const float overlap = std::min(ra.origin.y + ra.size.height, rb.origin.y + rb.size.height) -
                          std::max(ra.origin.y, rb.origin.y);
    if (overlap > 0.5f * std::min(ra.size.height, rb.size.height)) return rb.origin.x > ra.origin.x;
    return rb.origin.y > ra.origin.y;
}

// The item of a grid or list that holds `w` (the container's own child),
// or null outside one.
GtkWidget* grid_item(GtkWidget* w) {
    for (GtkWidget* p = w; p; p = gtk_widget_get_parent(p)) {
        GtkWidget* parent = gtk_widget_get_parent(p);
        if (parent &&
            (GTK_IS_FLOW_BOX(parent) || GTK_IS_GRID_VIEW(parent) || GTK_IS_LIST_VIEW(parent)))
            return p;
    }
    return nullptr;
}

class GtkGridKeys : public GtkDialogTest {
  protected:
    // Types a key that moves the focus; the focus once it has moved.
    GtkWidget* press(GtkWindow* w, const char* key) {
        GtkWidget* before = focus_of(w);
        if (!testing::type_keys(w, key)) {
            ADD_FAILURE() << "cannot type " << key;
            return nullptr;
        }
        testing::pump_until([&] { return focus_of(w) != before; });
        return focus_of(w);
    }
    // Types a key that changes `done`, not the focus.
    void press_until(GtkWindow* w, const char* key, const std::function<bool()>& done) {
        ASSERT_TRUE(testing::type_keys(w, key));
        EXPECT_TRUE(testing::pump_until(done)) << key;
    }
    // The main window on the Images page with `count` photos.
    GtkWindow* images_page(size_t count) {
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, 900, 768);
        WindowContext& ui = *window_context(w);
        std::vector<fs::path> files;
        for (size_t i = 0; i < count; ++i) {
            files.push_back(home_ / "photos" / fmt::format("photo{:02}.png", i));
            if (!fs::exists(files.back())) {
                EXPECT_TRUE(testing::write_test_image(files.back(), 64, 48));
            }
        }
        *ui.state.loaded_files = files;
        act(w, "next-step");
        // Until the page and the grid have slid in: what slides out still
        // takes the focus.
        GtkStack* stack = GTK_STACK(ui.pages.images.stack);
        EXPECT_TRUE(testing::pump_until([&] {
            GtkWidget* grid = steps::find_grid_view(ui.pages.images.loaded);
            return grid && gtk_widget_get_mapped(grid) && gtk_widget_get_first_child(grid) &&
                   !gtk_stack_get_transition_running(stack) &&
                   !gtk_widget_get_mapped(ui.pages.workflow.root);
        }));
        return w;
    }
    static GtkWidget* remove_all_button(WindowContext& ui) {
        return find_widget_by_accessible_label(ui.pages.images.loaded,
                                               "Remove all images from list");
    }
};

// Guards against every thumbnail (and its check box) being a Tab stop of
// its own, which made the way to Next grow with the batch.
TEST_F(GtkGridKeys, ThumbnailGridIsOneTabStopWhateverTheBatchSize) {
    for (const size_t count : {3u, 20u}) {
        SCOPED_TRACE(fmt::format("{} photos", count));
        GtkWindow* w = images_page(count);
        WindowContext& ui = *window_context(w);
        GtkWidget* grid = steps::find_grid_view(ui.pages.images.loaded);
        GtkWidget* before = remove_all_button(ui);
        ASSERT_NE(before, nullptr);
        ASSERT_TRUE(gtk_widget_grab_focus(before));
        GtkWidget* cell = press(w, "Tab");
        ASSERT_NE(focused_item(w, grid), nullptr) << describe(cell);
        EXPECT_EQ(cell, focused_item(w, grid)) << "the cell itself, not a control in it";
        EXPECT_EQ(accessible_label(cell), "photo00.png");
        if (count == 20) snapshot(GTK_WIDGET(w), "keys-images-grid-focus.png");
        EXPECT_EQ(press(w, "Tab"), ui.back_button) << describe(focus_of(w));
        EXPECT_EQ(press(w, "Tab"), ui.next_button) << describe(focus_of(w));
        // The same stops backwards.
        EXPECT_EQ(press(w, "<Shift>Tab"), ui.back_button) << describe(focus_of(w));
        EXPECT_EQ(press(w, "<Shift>Tab"), cell) << describe(focus_of(w));
        EXPECT_EQ(press(w, "<Shift>Tab"), before) << describe(focus_of(w));
        gtk_window_destroy(w);
        testing::pump_for(20ms);
    }
}

TEST_F(GtkGridKeys, ArrowsHomeEndSpaceAndEnterWorkOnTheFocusedThumbnail) {
    GtkWindow* w = images_page(20);
    WindowContext& ui = *window_context(w);
    GtkWidget* grid = steps::find_grid_view(ui.pages.images.loaded);
    ASSERT_TRUE(gtk_widget_grab_focus(remove_all_button(ui)));
    press(w, "Tab");
    const auto name = [&] {
        GtkWidget* item = focused_item(w, grid);
        return item ? accessible_label(item) : describe(focus_of(w));
    };
    const auto place = [&] {
        graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        EXPECT_TRUE(gtk_widget_compute_point(focused_item(w, grid), grid, &origin, &at));
        return at;
    };
    ASSERT_EQ(name(), "photo00.png");
    press(w, "Right");
    EXPECT_EQ(name(), "photo01.png");
    const graphene_point_t above = place();
    press(w, "Down");
    EXPECT_EQ(place().x, above.x) << name();
    EXPECT_GT(place().y, above.y) << name();
    press(w, "End");
    EXPECT_EQ(name(), "photo19.png");
    press(w, "Home");
    EXPECT_EQ(name(), "photo00.png");
    press(w, "End");

    // Space excludes the focused photo, in the state the batch reads, in its
    // box and in the heading; again includes it.
    const fs::path last = ui.state.loaded_files->back();
    GtkWidget* cell = focused_item(w, grid);
    GtkWidget* check = steps::find_check_button(cell);
    ASSERT_NE(check, nullptr);
    press_until(w, "space", [&] { return ui.state.excluded_files->contains(last); });
    EXPECT_EQ(*ui.state.excluded_files, std::set<fs::path>{last});
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(check)));
    bool heading = false;
    walk_widgets(ui.pages.images.loaded, [&](GtkWidget* l) {
        if (GTK_IS_LABEL(l) && gtk_widget_has_css_class(l, "heading"))
            heading = std::string_view(gtk_label_get_text(GTK_LABEL(l))).starts_with("19/20");
    });
    EXPECT_TRUE(heading);
    EXPECT_EQ(focus_of(w), cell) << "Space keeps the focus on the cell";
    press_until(w, "space", [&] { return ui.state.excluded_files->empty(); });
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(check)));
    // Enter toggles as Space does: it once did nothing.
    for (const char* enter : {"Return", "KP_Enter"}) {
        press_until(w, enter, [&] { return ui.state.excluded_files->contains(last); });
        EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) << enter;
        press_until(w, enter, [&] { return ui.state.excluded_files->empty(); });
        EXPECT_EQ(focus_of(w), cell) << enter;
    }

    // Leaving and coming back returns to the photo left.
    EXPECT_EQ(press(w, "Tab"), ui.back_button);
    press(w, "<Shift>Tab");
    EXPECT_EQ(name(), "photo19.png");
}

// The picture of a grid cell (its thumbnail frame), in window coordinates.
graphene_rect_t thumbnail_in(GtkWindow* w, GtkWidget* cell) {
    GtkWidget* frame = nullptr;
    walk_widgets(cell, [&](GtkWidget* x) {
        if (!frame && gtk_widget_has_css_class(x, "thumbnail-frame")) frame = x;
    });
    graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    EXPECT_TRUE(frame && gtk_widget_compute_bounds(frame, GTK_WIDGET(w), &r));
    return r;
}

// Pixels of the accent colour in a band a few pixels wide just outside `r`:
// where a focus ring round the picture is drawn.
int ring_pixels(const testing::Pixels& p, const graphene_rect_t& r) {
    int count = 0;
    const int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
    const int x1 = x0 + static_cast<int>(r.size.width), y1 = y0 + static_cast<int>(r.size.height);
    for (int y = std::max(0, y0 - 5); y < std::min(p.height, y1 + 5); ++y)
        for (int x = std::max(0, x0 - 5); x < std::min(p.width, x1 + 5); ++x) {
            if (x >= x0 - 1 && x < x1 + 1 && y >= y0 - 1 && y < y1 + 1) continue;
            const uint8_t* c = p.at(x, y);
            if (c[2] > 150 && c[2] - c[0] > 70) ++count;
        }
    return count;
}

// How colourful the picture inside `r` is: the mean spread of its channels.
double colourfulness(const testing::Pixels& p, const graphene_rect_t& r) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(r.origin.y) + 20; y < r.origin.y + r.size.height - 4; ++y)
        for (int x = static_cast<int>(r.origin.x) + 4; x < r.origin.x + r.size.width - 4; ++x) {
            const uint8_t* c = p.at(x, y);
            sum += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
            ++n;
        }
    return n ? sum / n : 0;
}

// The focused thumbnail once showed no focus ring, and an excluded photo
// looked like an included one but for its small check box.
TEST_F(GtkGridKeys, FocusedThumbnailHasARingAndExcludedOnesAreDimmed) {
    GtkWindow* w = images_page(3);
    WindowContext& ui = *window_context(w);
    GtkWidget* grid = steps::find_grid_view(ui.pages.images.loaded);
    ASSERT_TRUE(
        testing::pump_until([&] { return steps::thumbnails_pending(ui.pages.images.stack) == 0; }));
    ASSERT_TRUE(gtk_widget_grab_focus(remove_all_button(ui)));
    GtkWidget* first = press(w, "Tab");
    ASSERT_EQ(first, focused_item(w, grid));
    GtkWidget* second = gtk_widget_get_next_sibling(first);
    GtkWidget* third = second ? gtk_widget_get_next_sibling(second) : nullptr;
    ASSERT_TRUE(second && third);
    // No request may be out yet when the cells are first bound, so wait for
    // the pictures themselves, not only for the ring.
    testing::Pixels shown;
    EXPECT_TRUE(testing::pump_until([&] {
        shown = testing::snapshot_pixels(GTK_WIDGET(w));
        return ring_pixels(shown, thumbnail_in(w, first)) > 100 &&
               colourfulness(shown, thumbnail_in(w, second)) > 40 &&
               colourfulness(shown, thumbnail_in(w, third)) > 40;
    })) << "no ring round the focused thumbnail, or its neighbours show no picture";
    EXPECT_EQ(ring_pixels(shown, thumbnail_in(w, second)), 0) << "a ring round another";
    snapshot(GTK_WIDGET(w), "images-focus-ring.png");

    const double included = colourfulness(shown, thumbnail_in(w, second));
    ASSERT_GT(included, 40);
    GtkWidget* check = steps::find_check_button(second);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), FALSE);
    EXPECT_TRUE(testing::pump_until([&] {
        shown = testing::snapshot_pixels(GTK_WIDGET(w));
        return colourfulness(shown, thumbnail_in(w, second)) < included / 4;
    })) << "the excluded photo is not dimmed";
    EXPECT_GT(colourfulness(shown, thumbnail_in(w, third)), included * 0.9);
    snapshot(GTK_WIDGET(w), "images-excluded-dimmed.png");
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
    EXPECT_TRUE(testing::pump_until([&] {
        shown = testing::snapshot_pixels(GTK_WIDGET(w));
        return colourfulness(shown, thumbnail_in(w, second)) > included * 0.9;
    })) << "included again, it is not dimmed";
}

// Guards against each preset card being a Tab stop of its own. A saved
// preset's card has Export and Delete buttons: Tab visits those of the
// focused card only.
TEST_F(GtkGridKeys, PresetCardGridsAreOneTabStopEach) {
    for (const int saved : {0, 3}) {
        SCOPED_TRACE(fmt::format("{} saved presets", saved));
        for (int i = 0; i < saved; ++i) {
            Preset p;
            p.name = fmt::format("Mine {}", i);
            p.description = "Saved";
            p.is_custom = true;
            ASSERT_TRUE(storage::PresetStore().save(p));
        }
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, 900, 768);
        WindowContext& ui = *window_context(w);
        const auto grids = flow_boxes(ui.pages.workflow.root);
        ASSERT_EQ(grids.size(), 2u);
        GtkWidget* custom = gtk_widget_get_first_child(grids[0]);
        ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(custom); }));
        // From the control before the cards: the step indicator above them.
        ASSERT_TRUE(gtk_widget_grab_focus(custom));
        GtkWidget* before = press(w, "<Shift>Tab");
        ASSERT_NE(before, nullptr);
        EXPECT_TRUE(gtk_widget_is_ancestor(before, ui.step_indicator_scroller)) << describe(before);

        std::vector<std::string> expected = {"Custom: Pick and choose operations"};
        if (saved) {
            expected.push_back("Mine 0: Saved");
            expected.push_back("Export preset");
            expected.push_back("Delete preset");
        } else {
            expected.push_back("Import preset from file");
        }
        std::vector<GtkWidget*> stops;
        for (size_t i = 0; i < expected.size(); ++i) {
            stops.push_back(press(w, "Tab"));
            EXPECT_EQ(accessible_label(stops.back()), expected[i]) << describe(stops.back());
            if (saved && i < 2) {
                snapshot(GTK_WIDGET(w), fmt::format("keys-workflow-cards-focus-{}.png", i).c_str());
            }
        }
        EXPECT_TRUE(focused_item(w, grids[0]) == nullptr && focused_item(w, grids[1]) != nullptr);
        EXPECT_EQ(press(w, "Tab"), ui.next_button) << describe(focus_of(w));
        // The same stops backwards.
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            EXPECT_EQ(press(w, "<Shift>Tab"), *it) << describe(focus_of(w));
        EXPECT_EQ(press(w, "<Shift>Tab"), before) << describe(focus_of(w));
        gtk_window_destroy(w);
        testing::pump_for(20ms);
    }
}

// What applying `p` sets, compared on the switches and sizes a preset sets.
void expect_applied(const JobConfig& c, const Preset& p) {
    JobConfig want;
    apply_preset_to_config(want, p);
    EXPECT_TRUE(c.preset_applied) << p.name;
    EXPECT_EQ(c.resize_enabled, want.resize_enabled) << p.name;
    EXPECT_EQ(c.resize_width, want.resize_width) << p.name;
    EXPECT_EQ(c.resize_height, want.resize_height) << p.name;
    EXPECT_EQ(c.convert_enabled, want.convert_enabled) << p.name;
    EXPECT_EQ(c.compress_enabled, want.compress_enabled) << p.name;
    EXPECT_EQ(c.metadata_enabled, want.metadata_enabled) << p.name;
}

TEST_F(GtkGridKeys, ArrowsHomeEndMoveAmongCardsAndSpaceOrEnterApplyTheFocusedOne) {
    GtkWindow* w = open_window();
    gtk_window_set_default_size(w, 900, 768);
    WindowContext& ui = *window_context(w);
    GtkWidget* grid = flow_boxes(ui.pages.workflow.root)[0];
    const auto builtins = builtin_cards();
    ASSERT_GE(builtins.size(), 3u);
    const auto name = [&] {
        GtkWidget* item = focused_item(w, grid);
        return item ? accessible_label(item) : describe(focus_of(w));
    };
    GtkWidget* custom = gtk_widget_get_first_child(grid);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(custom); }));
    ASSERT_TRUE(gtk_widget_grab_focus(custom));
    press(w, "<Shift>Tab");
    press(w, "Tab");
    ASSERT_EQ(focused_item(w, grid), custom);
    press(w, "Right");
    EXPECT_EQ(name(), builtins[0].accessible_label);
    press(w, "End");
    EXPECT_EQ(name(), builtins.back().accessible_label);
    press(w, "Home");
    EXPECT_EQ(focused_item(w, grid), custom);

    // Into the cards from Next, backwards past the saved presets' grid.
    const auto enter_from_next = [&] {
        if (ui.state.wizard->current_step != 0) {
            act(w, "prev-step");
            ASSERT_TRUE(testing::pump_until([&] {
                return gtk_widget_get_mapped(grid) && !gtk_widget_get_mapped(ui.pages.images.root);
            }));
        }
        ASSERT_TRUE(gtk_widget_grab_focus(ui.next_button));
        press(w, "<Shift>Tab");
        press(w, "<Shift>Tab");
    };

    // Space or Enter on a preset card applies it and goes on to Images, also
    // on the card applied before. Coming back, the focus returns to the card
    // applied last.
    struct Case {
        const char* key;
        size_t card;
    };
    std::optional<std::string> applied;
    for (const Case c : {Case{"space", 0}, Case{"space", 0}, Case{"Return", 1}}) {
        SCOPED_TRACE(c.key);
        ui.state.job_config->preset_applied = false;
        enter_from_next();
        if (applied) {
            EXPECT_EQ(name(), *applied);
        }
        press_until(w, "Home", [&] { return focused_item(w, grid) == custom; });
        for (size_t i = 0; i <= c.card; ++i)
            press(w, "Right");
        ASSERT_EQ(name(), builtins[c.card].accessible_label);
        press_until(w, c.key, [&] { return ui.state.wizard->current_step == 1; });
        expect_applied(*ui.state.job_config, builtins[c.card].preset);
        applied = builtins[c.card].accessible_label;
    }

    // Space on Custom shows the operation switches and stays on the page.
    GtkWidget* switches = nullptr;
    walk_widgets(ui.pages.workflow.root, [&](GtkWidget* g) {
        if (ADW_IS_PREFERENCES_GROUP(g) && std::string_view(adw_preferences_group_get_title(
                                               ADW_PREFERENCES_GROUP(g))) == "Custom Workflow")
            switches = g;
    });
    ASSERT_NE(switches, nullptr);
    enter_from_next();
    press_until(w, "Home", [&] { return focused_item(w, grid) == custom; });
    press_until(w, "space", [&] { return gtk_widget_get_visible(switches); });
    EXPECT_FALSE(ui.state.job_config->preset_applied);
    EXPECT_EQ(ui.state.wizard->current_step, 0u);
    EXPECT_EQ(focused_item(w, grid), custom);
}

// Guards that Tab walks every page as it reads, top to bottom and left to
// right, and that no grid or list (thumbnails, cards, formats, the rename
// preview) takes one Tab per item.
TEST_F(GtkGridKeys, TabFollowsReadingOrderOnEveryPage) {
    GtkWindow* w = images_page(20);
    WindowContext& ui = *window_context(w);
    for (const auto& step : kWizardSteps)
        if (step.enabled) (*ui.state.job_config).*(step.enabled) = true;
    for (size_t i = 0; i < kWizardSteps.size(); ++i) {
        SCOPED_TRACE(kWizardSteps[i].name);
        const GtkWidget* page = ui.pages.at(kWizardSteps[i].id).root;
        if (i == 0)
            act(w, "prev-step");
        else
            act(w, "next-step");
        ASSERT_EQ(ui.state.wizard->current_step, i);
        ASSERT_TRUE(testing::pump_until([&] {
            bool others = false;
            for (const auto& step : kWizardSteps)
                others = others || (ui.pages.at(step.id).root != page &&
                                    gtk_widget_get_mapped(ui.pages.at(step.id).root));
            return gtk_widget_get_mapped(GTK_WIDGET(page)) && !others;
        }));
        // Once round, from the first control in the header bar.
        ASSERT_TRUE(gtk_widget_grab_focus(ui.watch_toggle));
        GtkWidget* previous = ui.watch_toggle;
        size_t stops = 0;
        for (GtkWidget* next = press(w, "Tab"); next != ui.watch_toggle; next = press(w, "Tab")) {
            ASSERT_NE(next, nullptr);
            ASSERT_LT(++stops, 60u) << "no way round";
            EXPECT_TRUE(reads_after(previous, next))
                << describe(previous) << " then " << describe(next);
            GtkWidget* item = grid_item(next);
            if (item && grid_item(previous)) {
                EXPECT_TRUE(gtk_widget_get_parent(grid_item(previous)) !=
                                gtk_widget_get_parent(item) ||
                            grid_item(previous) == item)
                    << describe(previous) << " then " << describe(next) << " in one grid";
            }
            previous = next;
        }
    }
}

// After an action whose control goes away or turns insensitive, the focus
// once fell back to nothing and the next Tab started at the header bar: it
// goes to the nearest control that still does something.
class GtkFocusAfterActions : public GtkGridKeys {
  protected:
    // Presses the focused control with the keyboard; the focus once it has moved.
    GtkWidget* press_focused(GtkWindow* w, GtkWidget* control, const char* key = "space") {
        EXPECT_TRUE(gtk_widget_grab_focus(control)) << describe(control);
        EXPECT_EQ(focus_of(w), control);
        GtkWidget* moved = press(w, key);
        testing::drain_main_loop();
        return moved == focus_of(w) ? moved : focus_of(w);
    }
    static bool within(GtkWidget* focus, GtkWidget* area) {
        return focus && (focus == area || gtk_widget_is_ancestor(focus, area));
    }
};

TEST_F(GtkFocusAfterActions, RemoveAllAndItsUndoKeepTheFocusOnTheImages) {
    GtkWindow* w = images_page(3);
    WindowContext& ui = *window_context(w);
    GtkWidget* focus = press_focused(w, remove_all_button(ui));
    ASSERT_TRUE(ui.state.loaded_files->empty());
    // The empty page's first control.
    EXPECT_TRUE(focus && GTK_IS_BUTTON(focus) &&
                g_strcmp0(gtk_button_get_label(GTK_BUTTON(focus)), "Browse Files") == 0)
        << describe(focus);

    GtkWidget* undo = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (undo = testing::find_button(ui.toast_overlay, "Undo")) != nullptr; }));
    press_focused(w, undo, "Return");
    ASSERT_EQ(ui.state.loaded_files->size(), 3u);
    GtkWidget* grid = steps::find_grid_view(ui.pages.images.loaded);
    // On a thumbnail, where the arrows and Space work.
    EXPECT_TRUE(testing::pump_until([&] { return focused_item(w, grid) != nullptr; }))
        << describe(focus_of(w));
    press_until(w, "space", [&] { return ui.state.excluded_files->size() == 1; });
}

TEST_F(GtkFocusAfterActions, ResetImportOutputAndQueueLeaveTheFocusOnAControl) {
    GtkWindow* w = images_page(2);
    WindowContext& ui = *window_context(w);

    // Reset Contrast turns insensitive: the focus goes to its slider.
    show_step(ui, StepId::Adjustments);
    GtkWidget* adjustments = ui.pages.at(StepId::Adjustments).root;
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(adjustments); }));
    GtkWidget* reset = find_widget_by_accessible_label(adjustments, "Reset Contrast to 0");
    ASSERT_NE(reset, nullptr);
    GtkWidget* scale =
        find_widget_by_type(gtk_widget_get_ancestor(reset, ADW_TYPE_ACTION_ROW), GTK_TYPE_SCALE);
    ASSERT_NE(scale, nullptr);
    gtk_range_set_value(GTK_RANGE(scale), 20);
    ASSERT_TRUE(gtk_widget_get_sensitive(reset));
    EXPECT_EQ(press_focused(w, reset), scale) << describe(focus_of(w));
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), 0);

    // The Output step, entered with Next from the keyboard, opens on its
    // first control, the output location.
    show_step(ui, StepId::Rename);
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_widget_get_mapped(ui.pages.at(StepId::Rename).root); }));
    press_focused(w, ui.next_button, "Return");
    ASSERT_EQ(ui.state.wizard->current_step, step_index(StepId::Output));
    GtkWidget* output = ui.pages.at(StepId::Output).root;
    GtkWidget* location = testing::find_row(output, "Output Location");
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(testing::pump_until([&] { return within(focus_of(w), location); }))
        << describe(focus_of(w));

    // An imported preset rebuilds the cards: the focus stays on Import.
    show_step(ui, StepId::Workflow);
    GtkWidget* cards = flow_boxes(ui.pages.workflow.root).at(1);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(cards); }));
    ASSERT_TRUE(gtk_widget_grab_focus(gtk_widget_get_last_child(cards)));
    Preset preset;
    preset.name = "Holiday";
    const fs::path file = home_ / "holiday.zintavel-preset";
    ASSERT_TRUE(storage::PresetStore().export_to_file(preset, file));
    import_preset_file(preset_window(ui), file);
    ASSERT_TRUE(
        testing::pump_until([&] { return storage::PresetStore().load("Holiday").has_value(); }));
    testing::drain_main_loop();
    GtkWidget* import = gtk_widget_get_last_child(cards);
    EXPECT_EQ(accessible_label(import), "Import preset from file");
    EXPECT_EQ(focus_of(w), import) << describe(focus_of(w));

    // Process queue: the run's page takes the focus the button had.
    *ui.state.output_dir = home_ / "queued-out";
    act(w, "add-to-queue");
    ASSERT_EQ(ui.state.batch_queue->batches().size(), 1u);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.queue_toggle), TRUE);
    GtkWidget* start = find_widget_by_accessible_label(GTK_WIDGET(w), "Process queue");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(start); }));
    ASSERT_TRUE(gtk_widget_grab_focus(start));
    ASSERT_TRUE(testing::type_keys(w, "space"));
    ASSERT_TRUE(testing::pump_until(
        [&] {
            GtkWidget* shown = compat::navigation_view_get_visible_page(ui.nav_view);
            return shown && compat::navigation_page_get_tag(shown) == "results";
        },
        30s));
    testing::drain_main_loop();
    GtkWidget* shown = compat::navigation_view_get_visible_page(ui.nav_view);
    EXPECT_TRUE(within(focus_of(w), shown) && gtk_widget_is_drawable(focus_of(w)))
        << describe(focus_of(w));
}

// Escape typed in a text field once went back a step, taking the user away
// from what they typed: it leaves the field and the page as they are. Alt+Left
// there, and Escape elsewhere, still go back.
TEST_F(GtkFocusAfterActions, EscapeInATextFieldStaysOnItsPage) {
    GtkWindow* w = images_page(1);
    WindowContext& ui = *window_context(w);
    ui.state.job_config->rename_enabled = true;
    ui.state.job_config->watermark_enabled = true;
    const struct {
        StepId step;
        const char* field;
    } cases[] = {{StepId::Rename, "Prefix"}, {StepId::Watermark, "Watermark Text"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        show_step(ui, c.step);
        GtkWidget* page = ui.pages.at(c.step).root;
        ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(page); }));
        GtkWidget* field = testing::find_row(page, c.field);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(gtk_widget_grab_focus(field));
        ASSERT_TRUE(testing::type_keys(w, "x"));
        const std::string typed = gtk_editable_get_text(GTK_EDITABLE(field));
        ASSERT_TRUE(typed.ends_with("x")) << typed;
        ASSERT_TRUE(testing::type_keys(w, "Escape"));
        EXPECT_EQ(ui.state.wizard->current_step, step_index(c.step));
        EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(field)), typed);
        EXPECT_TRUE(within(focus_of(w), field)) << describe(focus_of(w));
        ASSERT_TRUE(testing::type_keys(w, "<Alt>Left"));
        EXPECT_LT(ui.state.wizard->current_step, step_index(c.step));
    }
    ASSERT_TRUE(gtk_widget_grab_focus(ui.next_button));
    const size_t before = ui.state.wizard->current_step;
    ASSERT_TRUE(testing::type_keys(w, "Escape"));
    EXPECT_LT(ui.state.wizard->current_step, before);
}

// The results page and the empty watch panel each had a Tab stop a user
// could not see and a screen reader read without a name: an empty scroll
// pane. Every stop round the window shows and is a control.
TEST_F(GtkFocusAfterActions, EveryTabStopOnTheResultsAndTheEmptyWatchPanelShows) {
    GtkWindow* w = images_page(2);
    WindowContext& ui = *window_context(w);
    *ui.state.output_dir = home_ / "out";
    act(w, "process");
    ASSERT_TRUE(testing::pump_until(
        [&] {
            GtkWidget* shown = compat::navigation_view_get_visible_page(ui.nav_view);
            return shown && compat::navigation_page_get_tag(shown) == "results" &&
                   !gtk_stack_get_transition_running(GTK_STACK(ui.nav_view));
        },
        30s));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.watch_toggle), TRUE);
    GtkWidget* add = find_widget_by_name(GTK_WIDGET(w), "watch-add-button");
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(add); }));
    testing::drain_main_loop();
    ASSERT_TRUE(gtk_widget_grab_focus(ui.watch_toggle));
    size_t stops = 0;
    bool reached_add = false;
    for (GtkWidget* next = press(w, "Tab"); next != ui.watch_toggle; next = press(w, "Tab")) {
        ASSERT_NE(next, nullptr);
        ASSERT_LT(++stops, 60u) << "no way round";
        EXPECT_FALSE(GTK_IS_SCROLLED_WINDOW(next)) << describe(next);
        EXPECT_TRUE(gtk_widget_is_drawable(next)) << describe(next);
        reached_add = reached_add || next == add;
    }
    EXPECT_TRUE(reached_add);
}

}  // namespace
}  // namespace zintavel::gtk
