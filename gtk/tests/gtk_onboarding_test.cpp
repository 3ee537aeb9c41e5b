// The first-launch welcome and the guided tour through the real window:
// shown on a first start only, what they store in config.json, and the
// tour's stops one after the other.
#include <adwaita.h>
#include <fmt/format.h>
#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <fstream>

#include "compat/navigation_view.hpp"
#include "gtk_dialogs_support.hpp"
#include "state/texts/user_files.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkDialogTest;

class GtkOnboarding : public GtkDialogTest {
  protected:
    // The tour popover showing now, or null.
    static GtkWidget* tour_popover(GtkWindow* w) {
        GtkWidget* found = nullptr;
        walk_widgets(GTK_WIDGET(w), [&](GtkWidget* x) {
            if (found || !GTK_IS_POPOVER(x) || GTK_IS_POPOVER_MENU(x) || !gtk_widget_get_visible(x))
                return;
            found = x;
        });
        return found;
    }
    static bool shows(GtkWidget* root, std::string_view text) {
        const auto labels = testing::label_texts(root);
        return std::find(labels.begin(), labels.end(), text) != labels.end();
    }
    // The folder chooser titled `title`, once it shows.
    static GtkFileChooser* chooser(const char* title) {
        GtkWidget* found = nullptr;
        testing::pump_until([&] {
            for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l)) {
                auto* x = GTK_WIDGET(l->data);
                const char* t = gtk_window_get_title(GTK_WINDOW(x));
                if (GTK_IS_FILE_CHOOSER(x) && gtk_widget_get_visible(x) && t &&
                    std::string_view(t) == title)
                    found = x;
            }
            return found != nullptr;
        });
        return found ? GTK_FILE_CHOOSER(found) : nullptr;
    }
    // A first start with the welcome closed at once: the tour's first stop shows.
    GtkWindow* start_tour() {
        config::AppConfig fresh;
        if (auto loaded = storage::ConfigStore().load()) fresh = *loaded;
        fresh.first_run_complete = fresh.tutorial_complete = false;
        EXPECT_TRUE(storage::ConfigStore().save(fresh));
        GtkWindow* w = open_window(false);
        GtkWidget* welcome = nullptr;
        EXPECT_TRUE(testing::pump_until(
            [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
        if (welcome) gtk_window_close(GTK_WINDOW(welcome));
        EXPECT_TRUE(testing::pump_until([&] { return tour_popover(w) != nullptr; }));
        // Keys were typed at windows of earlier tests.
        ask_focus_anew(w);
        return w;
    }
    // The stop showing `counter` ("2 of 5") once it shows, or null.
    static GtkWidget* stop_showing(GtkWindow* w, const std::string& counter) {
        GtkWidget* pop = nullptr;
        testing::pump_until([&] {
            pop = tour_popover(w);
            return pop && shows(pop, counter);
        });
        return pop && shows(pop, counter) ? pop : nullptr;
    }
    static GtkWidget* focus_of(GtkWindow* w) { return gtk_root_get_focus(GTK_ROOT(w)); }
    // Types a key at a window opened after keys were typed at one since
    // closed: without a window manager the X server refuses the focus to a
    // request older than the last focus change, so it is asked for now.
    static bool type_at(GtkWindow* w, const char* key) {
        ask_focus_anew(w);
        return testing::type_keys(w, key);
    }
    static void ask_focus_anew(GtkWindow* w) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
        if (surface && GDK_IS_X11_SURFACE(surface))
            gdk_x11_surface_set_user_time(surface, gdk_x11_get_server_time(surface));
    }
    static config::AppConfig settings() {
        auto loaded = storage::ConfigStore().load();
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : config::AppConfig{};
    }
};

TEST_F(GtkOnboarding, FirstStartWelcomesThenTours) {
    config::AppConfig stored;
    stored.skill_level = config::SkillLevel::Simple;
    ASSERT_TRUE(storage::ConfigStore().save(stored));
    GtkWindow* w = open_window(false);
    GtkWidget* welcome = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
    snapshot(welcome, "welcome-greeting.png");
    testing::click_button(welcome, "Get Started");
    // Choose Detailed, then Continue.
    GtkWidget* detailed = testing::find_row(welcome, "Detailed");
    ASSERT_NE(detailed, nullptr);
    gtk_widget_activate(detailed);
    g_signal_emit_by_name(detailed, "activated");
    ASSERT_TRUE(testing::wait_until_still(welcome));
    snapshot(welcome, "welcome-skill.png");
    GtkWidget* continue_button = nullptr;
    walk_widgets(welcome, [&](GtkWidget* x) {
        if (!continue_button && GTK_IS_BUTTON(x) && gtk_widget_is_drawable(x) &&
            g_strcmp0(gtk_button_get_label(GTK_BUTTON(x)), "Continue") == 0)
            continue_button = x;
    });
    ASSERT_NE(continue_button, nullptr);
    g_signal_emit_by_name(continue_button, "clicked");
    EXPECT_TRUE(testing::pump_until(
        [&] { return settings().skill_level == config::SkillLevel::Detailed; }));
    EXPECT_EQ(settings().skill_level, config::SkillLevel::Detailed);
    EXPECT_FALSE(settings().first_run_complete);
    snapshot(welcome, "welcome-file-managers.png");
    gtk_window_close(GTK_WINDOW(welcome));
    EXPECT_TRUE(testing::pump_until([&] { return settings().first_run_complete; }));
    EXPECT_FALSE(settings().tutorial_complete);

    // The tour's first stop comes after 400 ms, on the wizard's content.
    ASSERT_TRUE(testing::pump_until([&] { return tour_popover(w) != nullptr; }));
    const WindowContext& ui = *window_context(w);
    GtkWidget* pop = tour_popover(w);
    // It hangs beside the stack, not on it, so assistive technologies list it,
    // and points 40 px into the content's middle.
    GtkWidget* anchor = gtk_widget_get_parent(pop);
    EXPECT_EQ(anchor, gtk_widget_get_parent(ui.nav_view));
    EXPECT_TRUE(shows(pop, "1 of 5"));
    EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(pop)), GTK_POS_BOTTOM);
    GdkRectangle spot{};
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(pop), &spot));
    const graphene_point_t from =
        GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(ui.nav_view) / 2 - 10), 40.0f);
    graphene_point_t expected{};
    ASSERT_TRUE(gtk_widget_compute_point(ui.nav_view, anchor, &from, &expected));
    EXPECT_EQ(spot.x, static_cast<int>(expected.x));
    EXPECT_EQ(spot.y, static_cast<int>(expected.y));
    EXPECT_GT(spot.y, 40);  // below the step indicator
    EXPECT_TRUE(shows(pop, "Choose a Workflow"));
    snapshot(pop, "tour-stop-1.png");
    // It once explained the Workflow page while the Images page was shown:
    // it speaks of the page shown, also when the page changes under it.
    show_step(*window_context(w), StepId::Images);
    EXPECT_TRUE(testing::pump_until([&] { return shows(pop, "Add Your Images"); }));
    EXPECT_FALSE(shows(pop, "Choose a Workflow"));
    EXPECT_EQ(accessible_label(pop), "Tour step 1 of 5: Add Your Images");

    // Next walks the stops; a missing part of the window is passed over.
    window_context(w)->step_indicator_scroller = nullptr;
    const std::vector<std::pair<GtkWidget*, const char*>> stops = {
        {ui.next_button, "3 of 5"}, {ui.menu_button, "4 of 5"}, {ui.help_button, "5 of 5"}};
    for (const auto& [target, counter] : stops) {
        testing::click_button(pop, "Next");
        ASSERT_TRUE(testing::pump_until([&] {
            GtkWidget* now = tour_popover(w);
            // The next popover may reuse the old one's address: compare what it shows.
            return now && gtk_widget_get_parent(now) == target && shows(now, counter);
        })) << counter;
        pop = tour_popover(w);
        EXPECT_TRUE(shows(pop, counter));
    }
    EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(pop)), GTK_POS_BOTTOM);
    EXPECT_FALSE(settings().tutorial_complete);
    testing::click_button(pop, "Done");
    ASSERT_TRUE(testing::pump_until([&] { return tour_popover(w) == nullptr; }));
    EXPECT_TRUE(settings().tutorial_complete);
}

// The Welcome's close button was out of the Tab order, so from the keys
// only Escape closed it: Tab reaches it and Space on it closes the dialog,
// which still opens on its own first control.
TEST_F(GtkOnboarding, WelcomeCloseButtonIsATabStop) {
    ASSERT_TRUE(storage::ConfigStore().save(config::AppConfig{}));
    open_window(false);
    GtkWidget* welcome = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
    ASSERT_TRUE(testing::wait_until_still(welcome));
    auto* dialog = GTK_WINDOW(welcome);
    GtkWidget* first = focus_of(dialog);
    ASSERT_TRUE(first && GTK_IS_BUTTON(first));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(first)), "Get Started");
    GtkWidget* close = nullptr;
    for (int tab = 0; tab < 20 && !close; ++tab) {
        ASSERT_TRUE(type_at(dialog, "Tab"));
        GtkWidget* now = focus_of(dialog);
        if (now && gtk_widget_get_ancestor(now, ADW_TYPE_HEADER_BAR)) close = now;
        if (now == first) break;  // round the dialog without reaching it
    }
    ASSERT_NE(close, nullptr) << "Close is no Tab stop";
    EXPECT_TRUE(GTK_IS_BUTTON(close) && gtk_widget_has_css_class(close, "close"));
    ASSERT_TRUE(testing::wait_frames(welcome));
    snapshot(welcome, "welcome-close-focused.png");
    ASSERT_TRUE(type_at(dialog, "space"));
    EXPECT_TRUE(testing::pump_until([&] { return toplevel("Welcome to Zintavel") == nullptr; }));
    EXPECT_TRUE(testing::pump_until([&] { return settings().first_run_complete; }));
}

// Every stop is a dialog a keyboard user can finish: it takes the focus on
// its forward button, Tab and the arrows go between its two buttons, Enter
// moves on. Stops 2 and 4 (on the step indicator's scroller and on the menu
// button) once kept their buttons out of the keyboard's reach.
TEST_F(GtkOnboarding, TourIsWalkedToTheEndByKeys) {
    GtkWindow* w = start_tour();
    for (int stop = 1; stop <= 5; ++stop) {
        const std::string counter = fmt::format("{} of 5", stop);
        GtkWidget* pop = stop_showing(w, counter);
        ASSERT_NE(pop, nullptr) << counter;
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(pop)),
                  GTK_ACCESSIBLE_ROLE_DIALOG);
        EXPECT_TRUE(accessible_label(pop).starts_with(fmt::format("Tour step {} of 5: ", stop)))
            << accessible_label(pop);
        GtkWidget* forward = testing::find_button(pop, stop == 5 ? "Done" : "Next");
        GtkWidget* skip = testing::find_button(pop, "Skip Tour");
        ASSERT_TRUE(forward && skip);
        EXPECT_TRUE(testing::pump_until([&] { return focus_of(w) == forward; })) << counter;
        const std::pair<const char*, GtkWidget*> walk[] = {{"Tab", skip},        {"Tab", forward},
                                                           {"<Shift>Tab", skip}, {"Right", forward},
                                                           {"Left", skip},       {"Down", forward}};
        for (const auto& [key, expected] : walk) {
            ASSERT_TRUE(testing::type_keys(w, key));
            EXPECT_EQ(focus_of(w), expected) << counter << " after " << key;
        }
        if (stop == 2 || stop == 4)
            snapshot(pop, fmt::format("tour-stop-{}-keys.png", stop).c_str());
        EXPECT_FALSE(settings().tutorial_complete);
        ASSERT_TRUE(testing::type_keys(w, "Return"));
    }
    EXPECT_TRUE(testing::pump_until([&] { return tour_popover(w) == nullptr; }));
    EXPECT_TRUE(settings().tutorial_complete);
    // The focus goes back to the window, not to nothing.
    EXPECT_TRUE(testing::pump_until([&] {
        GtkWidget* f = focus_of(w);
        return f && gtk_widget_is_drawable(f) && !gtk_widget_get_ancestor(f, GTK_TYPE_POPOVER);
    }));
}

// Escape skips the tour from any stop, as Skip Tour does, wherever the
// window's focus is, and it does nothing else: the wizard stays on its step.
TEST_F(GtkOnboarding, EscapeSkipsTheTourAtEveryStop) {
    for (int stop : {1, 2, 3, 4, 5}) {
        GtkWindow* w = start_tour();
        show_step(*window_context(w), StepId::Images);
        for (int at = 1; at < stop; ++at) {
            ASSERT_NE(stop_showing(w, fmt::format("{} of 5", at)), nullptr);
            ASSERT_TRUE(type_at(w, "Return"));
        }
        GtkWidget* pop = stop_showing(w, fmt::format("{} of 5", stop));
        ASSERT_NE(pop, nullptr) << stop;
        // On the last stop the focus is moved away first: Escape still reaches the tour.
        if (stop == 5) gtk_widget_grab_focus(window_context(w)->next_button);
        ASSERT_TRUE(type_at(w, "Escape")) << stop;
        EXPECT_TRUE(testing::pump_until([&] { return tour_popover(w) == nullptr; })) << stop;
        EXPECT_TRUE(settings().tutorial_complete) << stop;
        EXPECT_EQ(window_context(w)->state.wizard->current_step, step_index(StepId::Images))
            << stop;
        gtk_window_destroy(w);
        testing::drain_main_loop();
    }
}

// The welcome's output choice is kept: a fixed folder picked there is
// stored for the next starts and is where this window's batches go; a
// cancelled pick falls back to the subfolder and stores none.
TEST_F(GtkOnboarding, OutputChoiceReachesTheSettingsAndTheJob) {
    const fs::path folder = home_ / "Processed Photos";
    fs::create_directories(folder);
    struct Case {
        const char* name;
        bool pick;  // or cancel the chooser
        std::optional<fs::path> stored;
    };
    const Case cases[] = {{"cancelled", false, std::nullopt}, {"picked", true, folder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config::AppConfig fresh;
        fresh.output_fixed_path = "/somewhere/else";  // replaced by the choice
        ASSERT_TRUE(storage::ConfigStore().save(fresh));
        GtkWindow* w = open_window(false);
        GtkWidget* welcome = nullptr;
        ASSERT_TRUE(testing::pump_until(
            [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
        // Straight to the last page, where the choice is made.
        GtkWidget* nav = nullptr;
        walk_widgets(welcome, [&](GtkWidget* x) {
            if (!nav && GTK_IS_STACK(x) && compat::navigation_view_find_page(x, "output-location"))
                nav = x;
        });
        ASSERT_NE(nav, nullptr);
        compat::navigation_view_push(nav,
                                     compat::navigation_view_find_page(nav, "output-location"));
        GtkWidget* fixed = testing::find_row(welcome, "Fixed output folder");
        ASSERT_NE(fixed, nullptr);
        gtk_widget_activate(fixed);
        g_signal_emit_by_name(fixed, "activated");
        GtkFileChooser* picker = chooser("Choose Output Folder");
        ASSERT_NE(picker, nullptr);
        if (c.pick) {
            GFile* dir = g_file_new_for_path(folder.c_str());
            gtk_file_chooser_set_current_folder(picker, dir, nullptr);
            // The folder is shown, nothing in it selected.
            const bool shown_there = testing::pump_until([&] {
                GFile* shown = gtk_file_chooser_get_current_folder(picker);
                const bool there = shown && g_file_equal(shown, dir);
                if (shown) g_object_unref(shown);
                return there;
            });
            g_object_unref(dir);
            ASSERT_TRUE(shown_there);
            testing::drain_main_loop();
            gtk_dialog_response(GTK_DIALOG(picker), GTK_RESPONSE_ACCEPT);
            ASSERT_TRUE(testing::pump_until([&] {
                const char* sub = adw_action_row_get_subtitle(ADW_ACTION_ROW(fixed));
                return sub && std::string_view(sub) == folder.string();
            }));
            snapshot(welcome, "welcome-output.png");
        } else {
            gtk_dialog_response(GTK_DIALOG(picker), GTK_RESPONSE_CANCEL);
            ASSERT_TRUE(testing::pump_until([&] {
                return gtk_check_button_get_active(GTK_CHECK_BUTTON(
                    find_widget_by_accessible_label(welcome, "Subfolder next to originals")));
            }));
        }
        testing::click_button(welcome, "Start Using Zintavel");
        EXPECT_TRUE(testing::pump_until([&] { return settings().first_run_complete; }));
        const config::AppConfig saved = settings();
        EXPECT_TRUE(saved.first_run_complete);
        EXPECT_EQ(saved.output_fixed_path,
                  c.stored ? std::optional<std::string>(c.stored->string()) : std::nullopt);
        EXPECT_EQ(*window_context(w)->state.output_dir, c.stored);
        // A later start writes there too, until another folder is chosen.
        GtkWindow* next = open_window(true);
        EXPECT_EQ(*window_context(next)->state.output_dir, c.stored);
        for (GtkWindow* x : {w, next})
            gtk_window_destroy(x);
        testing::drain_main_loop();
    }
}

TEST_F(GtkOnboarding, SecondStartShowsNothingAndSkipEndsTheTour) {
    GtkWindow* w = open_window(true);
    // Longer than the tour's 400 ms delay: neither may appear.
    testing::pump_for(600ms);
    EXPECT_EQ(toplevel("Welcome to Zintavel"), nullptr);
    EXPECT_EQ(tour_popover(w), nullptr);
    gtk_window_destroy(w);

    // Reset from the settings: welcome again; closing it on page 1 keeps the
    // detail level, and Skip Tour ends the tour at once.
    config::AppConfig reset = settings();
    reset.first_run_complete = reset.tutorial_complete = false;
    reset.skill_level = config::SkillLevel::Detailed;
    ASSERT_TRUE(storage::ConfigStore().save(reset));
    w = open_window(false);
    GtkWidget* welcome = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
    gtk_window_close(GTK_WINDOW(welcome));
    ASSERT_TRUE(testing::pump_until([&] { return tour_popover(w) != nullptr; }));
    EXPECT_EQ(settings().skill_level, config::SkillLevel::Detailed);
    testing::click_button(tour_popover(w), "Skip Tour");
    EXPECT_TRUE(settings().tutorial_complete);
    EXPECT_TRUE(testing::pump_until([&] { return tour_popover(w) == nullptr; }));
}

// An unreadable config.json once brought the first-run welcome: now the
// window says which file it could not read, greets no one, and does not
// write over the file.
TEST_F(GtkOnboarding, UnreadableSettingsAreReportedAndLeftAlone) {
    const std::string broken = "{\"first_run_complete\": ";
    write_config_file("config.json", broken);
    GtkWindow* w = open_window(false);
    ASSERT_TRUE(testing::pump_until(
        [&] { return shows(window_context(w)->toast_overlay, kSettingsUnreadableText); }));
    EXPECT_EQ(toplevel("Welcome to Zintavel"), nullptr);
    std::ifstream in(config_dir() / "config.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, broken);
}

}  // namespace
}  // namespace zintavel::gtk
