// How the window behaves on the keyboard and at small and large sizes: every
// dialog closes on Escape and Ctrl+W, the application's keys work from every
// window, every page and dialog fits half of a small screen, and panels,
// banners and the step indicator never push the window or hide what matters.
#include <adwaita.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "batch/processing_page.hpp"
#include "compat/dialog.hpp"
#include "compat/navigation_view.hpp"
#include "dialogs/display_preferences.hpp"
#include "gtk_dialogs_support.hpp"
#include "image_fixtures.hpp"
#include "pages/page_frame.hpp"
#include "pages/rename_preview_view.hpp"
#include "state/model/session_mapping.hpp"
#include "state/model/wizard_steps.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/step_indicator.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
using testing::GtkDialogTest;

constexpr int kNarrowest = 600;

int minimum_width(GtkWidget* widget) {
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                       nullptr);
    return minimum;
}

bool strip_settled(const WindowContext& ui);

struct DialogCase {
    const char* action;  // win.* action that opens it, or null for the welcome
    const char* title;
};

constexpr DialogCase kDialogs[] = {
    {nullptr, "Welcome to Zintavel"},  {"show-shortcuts", "Keyboard Shortcuts"},
    {"show-whats-new", "What's New"},  {"show-history", "Processing History"},
    {"save-preset", "Save as Preset"}, {"show-settings", "Settings"},
};

class GtkKeysAndSizes : public GtkDialogTest {
  protected:
    GtkWidget* open_dialog(const DialogCase& d, GtkWindow** main) {
        if (!d.action) {
            EXPECT_TRUE(storage::ConfigStore().save(config::AppConfig{}));
        }
        *main = open_window(d.action != nullptr);
        if (d.action) act(*main, d.action);
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(testing::pump_until([&] { return (dialog = toplevel(d.title)) != nullptr; }))
            << d.title;
        return dialog;
    }
    // A main window with every step on that has taken `width` (less its
    // shadow); null when it never did.
    GtkWindow* open_window_with_every_step(int width, int height) {
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, width, height);
        WindowContext& ui = *window_context(w);
        for (const auto& step : kWizardSteps)
            if (step.enabled) (*ui.state.job_config).*(step.enabled) = true;
        const bool sized = testing::pump_until([&] {
            const int now = gtk_widget_get_width(GTK_WIDGET(w));
            return now <= width && now > width - 20;
        });
        EXPECT_TRUE(sized) << width << " px";
        return sized ? w : nullptr;
    }
    // Walks every page in a window of half a small screen with every step
    // on, at normal and large text: `prepare` fills the window first,
    // `check` looks at each page once it has come in and settled.
    using PageCheck = std::function<void(GtkWindow*, const WizardStep&, GtkWidget* page,
                                         const std::string& where)>;
    void walk_pages_at_half_a_small_screen(int height,
                                           const std::function<void(WindowContext&)>& prepare,
                                           const PageCheck& check) {
        for (const bool large : {false, true}) {
            set_large_text(large);
            GtkWindow* w = open_window_with_every_step(kNarrowest, height);
            ASSERT_TRUE(w);
            WindowContext& ui = *window_context(w);
            if (prepare) prepare(ui);
            const std::string where = large ? ", large text" : "";
            for (size_t i = 0; i < kWizardSteps.size(); ++i) {
                if (i > 0) act(w, "next-step");
                const auto& step = kWizardSteps[i];
                GtkWidget* root = ui.pages.at(step.id).root;
                // The Rename page's names come from a worker.
                EXPECT_TRUE(testing::pump_until([&] {
                    const auto* names = steps::find_rename_preview(root);
                    return !gtk_stack_get_transition_running(GTK_STACK(ui.nav_view)) &&
                           strip_settled(ui) && gtk_widget_get_mapped(root) &&
                           (!names || ui.state.loaded_files->empty() || names->last().visible > 0);
                })) << step.name
                    << where;
                check(w, step, root, where);
            }
            gtk_window_destroy(w);
            set_large_text(false);
            testing::drain_main_loop();
        }
    }
};

TEST_F(GtkKeysAndSizes, PagesAndDialogsFitHalfASmallScreen) {
    // Each page with what it shows in use: long file names in the previews'
    // captions and in the Rename page's list of names. Measured empty and
    // outside the window, Rename once passed here while it needed 675 px
    // (720 with large text), Resize 665 with large text.
    std::vector<std::filesystem::path> photos;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(home_ / fmt::format("IMG_2024-07-14 Holiday at the seaside {:02}.jpg", i));
        ASSERT_TRUE(testing::write_test_image(photos.back(), 64, 48));
    }
    // Large text too: a fixed-width control beside a longer title must give way.
    walk_pages_at_half_a_small_screen(
        700,
        [&](WindowContext& ui) {
            *ui.state.loaded_files = photos;
            ui.state.job_config->rename_prefix = "holiday-photos-from-the-seaside-";
        },
        [&](GtkWindow* w, const WizardStep& step, GtkWidget* root, const std::string& where) {
            ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
            EXPECT_LE(minimum_width(root), kNarrowest) << step.name << where;
            EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(w)), kNarrowest) << step.name << where;
            snapshot(GTK_WIDGET(w), fmt::format("in-use-{}-{}{}.png", step.key, kNarrowest,
                                                where.empty() ? "" : "-large")
                                        .c_str());
        });
    // Every dialog fits over the main window at its default size, so on a
    // 1366 x 768 screen: as shown, and never asking for more (a dialog whose
    // content is taller scrolls it).
    const int main_height = default_window_size({}).second;
    for (const DialogCase& d : kDialogs) {
        GtkWindow* main = nullptr;
        GtkWidget* dialog = open_dialog(d, &main);
        ASSERT_NE(dialog, nullptr) << d.title;
        EXPECT_LE(minimum_width(dialog), kNarrowest) << d.title;
        ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(dialog) > 0; }));
        EXPECT_LE(gtk_widget_get_height(dialog), main_height) << d.title;
        int minimum = 0;
        int natural = 0;
        gtk_widget_measure(dialog, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(dialog), &minimum,
                           &natural, nullptr, nullptr);
        EXPECT_LE(minimum, main_height) << d.title;
        gtk_window_destroy(main);
        testing::drain_main_loop();
    }
}

// The width of the widest group of settings shown in `root`.
int widest_group(GtkWidget* root) {
    int widest = 0;
    walk_widgets(root, [&](GtkWidget* w) {
        if (ADW_IS_PREFERENCES_GROUP(w) && gtk_widget_get_mapped(w))
            widest = std::max(widest, gtk_widget_get_width(w));
    });
    return widest;
}

// A key typed at a dialog closes it; false when keys cannot be typed here.
bool closes_on(GtkWidget* dialog, const char* key, const char* title) {
    if (!testing::type_keys(GTK_WINDOW(dialog), key)) return false;
    EXPECT_TRUE(testing::pump_until([&] { return testing::find_toplevel(title) == nullptr; }, 30s))
        << title << " stays open on " << key;
    return true;
}

TEST_F(GtkKeysAndSizes, EscapeAndControlWCloseEveryDialog) {
    for (const char* key : {"Escape", "<Control>w"}) {
        for (const DialogCase& d : kDialogs) {
            GtkWindow* main = nullptr;
            GtkWidget* dialog = open_dialog(d, &main);
            ASSERT_NE(dialog, nullptr) << d.title;
            ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
            if (!closes_on(dialog, key, d.title)) GTEST_SKIP() << "no key synthesis";
            // The main window is left open and takes keys again.
            EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main))) << d.title;
            gtk_window_destroy(main);
            testing::drain_main_loop();
        }
    }
    // A question takes Escape as its cancel answer.
    GtkWindow* main = open_window();
    GtkWidget* alert = compat::alert_dialog_new("Replace Preset?", "body");
    compat::alert_dialog_add_response(alert, "cancel", "Cancel");
    compat::alert_dialog_add_response(alert, "replace", "Replace", ADW_RESPONSE_DESTRUCTIVE);
    compat::alert_dialog_set_close_response(alert, "cancel");
    std::string answer;
    compat::alert_dialog_choose(alert, GTK_WIDGET(main),
                                [&](const std::string& id) { answer = id; });
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(alert); }));
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(alert), "Escape"));
    EXPECT_TRUE(testing::pump_until([&] { return !answer.empty(); }, 30s));
    EXPECT_EQ(answer, "cancel");
}

TEST_F(GtkKeysAndSizes, ControlQQuitsWhileTheWelcomeIsOpen) {
    DialogCase welcome = kDialogs[0];
    GtkWindow* main = nullptr;
    GtkWidget* dialog = open_dialog(welcome, &main);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
    if (!testing::type_keys(GTK_WINDOW(dialog), "<Control>q")) GTEST_SKIP() << "no key synthesis";
    EXPECT_TRUE(testing::pump_until(
        [] { return find_main_window(testing::test_application()) == nullptr; }, 30s));
}

// The window's size in pixels now.
std::pair<int, int> size_of(GtkWindow* w) {
    return {gtk_widget_get_width(GTK_WIDGET(w)), gtk_widget_get_height(GTK_WIDGET(w))};
}

TEST_F(GtkKeysAndSizes, WatchPanelWithFiveFoldersKeepsTheWindowSize) {
    config::AppConfig settings;
    settings.first_run_complete = true;
    for (int i = 0; i < 5; ++i) {
        const auto folder = home_ / ("watched" + std::to_string(i));
        std::filesystem::create_directories(folder);
        settings.watch_folders.push_back({folder, "Blog Photos", false, true});
    }
    ASSERT_TRUE(storage::ConfigStore().save(settings));
    GtkWindow* w = open_window();
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_height(GTK_WIDGET(w)) > 0; }));
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    const auto before = size_of(w);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_context(w)->watch_toggle), TRUE);
    GtkWidget* list = find_widget_by_name(GTK_WIDGET(w), "watch-folder-list");
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(list); }));
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));  // the panel slid in
    EXPECT_EQ(size_of(w), before);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_context(w)->watch_toggle), FALSE);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    EXPECT_EQ(size_of(w), before);
}

// How many pixels of `line` any part of the window holding it cuts off
// (its scrolled log first); 0 when it is shown whole.
double cut_off(GtkWidget* line) {
    double cut = 0;
    for (GtkWidget* a = gtk_widget_get_parent(line); a; a = gtk_widget_get_parent(a)) {
        graphene_rect_t b;
        if (!gtk_widget_compute_bounds(line, a, &b)) return gtk_widget_get_height(line);
        const double bottom = b.origin.y + b.size.height;
        cut = std::max({cut, static_cast<double>(-b.origin.y),
                        bottom - static_cast<double>(gtk_widget_get_height(a))});
    }
    return cut;
}

// The newest log line, checked on every frame drawn while it lives: the
// most of it any frame cut off.
class NewestLineWatch {
  public:
    NewestLineWatch(GtkWidget* window, GtkWidget* log_box)
        : clock_(GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(window)))) {
        id_ = connect<void(GdkFrameClock*)>(clock_, "after-paint", [this, log_box](GdkFrameClock*) {
            GtkWidget* newest = gtk_widget_get_last_child(log_box);
            if (!newest || !gtk_widget_get_mapped(newest)) return;
            ++frames_;
            worst_ = std::max(worst_, cut_off(newest));
        });
    }
    ~NewestLineWatch() {
        g_signal_handler_disconnect(clock_, id_);
        g_object_unref(clock_);
    }
    // The most cut off since the last call, and over how many frames.
    std::pair<double, int> take() { return {std::exchange(worst_, 0), std::exchange(frames_, 0)}; }

  private:
    GdkFrameClock* clock_;
    gulong id_ = 0;
    double worst_ = 0;
    int frames_ = 0;
};

// While a batch ran, the newest line was half hidden at every frame (the
// scroll asked for during the log's own layout was lost), and a pause's
// banner kept it cut for seconds; an earlier check looked only at the
// scroll position, not at what was drawn.
TEST_F(GtkKeysAndSizes, ActivityLogShowsItsNewestLineWholeAndThePauseKeepsTheWindowSize) {
    for (const int width : {900, kNarrowest}) {
        SCOPED_TRACE(fmt::format("{} px", width));
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, width, 700);
        ASSERT_TRUE(
            testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) <= width; }));
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        const auto before = size_of(w);
        const ProcessingPage page = build_processing_page();
        GtkWidget* nav = window_context(w)->nav_view;
        compat::navigation_view_add(nav, page.page);
        compat::navigation_view_push(nav, page.page);
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        NewestLineWatch watch(GTK_WIDGET(w), page.log_box);
        // One line a frame, as a busy batch sends them, then a pause.
        const auto add_lines = [&](size_t from, size_t to) {
            for (size_t i = from; i <= to; ++i) {
                show_progress(page, i, 62, "photo " + std::to_string(i) + ".jpg", "1 s");
                ASSERT_TRUE(testing::wait_frames(GTK_WIDGET(w), 1));
            }
            ASSERT_TRUE(testing::wait_frames(GTK_WIDGET(w), 2));
        };
        add_lines(1, 40);
        auto [cut, frames] = watch.take();
        EXPECT_EQ(cut, 0) << "while lines come in, over " << frames << " frames";
        EXPECT_GE(frames, 40);
        show_paused(page, PauseCause::Error, "photo 21.jpg");
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));  // the banner slid in
        std::tie(cut, frames) = watch.take();
        EXPECT_EQ(cut, 0) << "as the banner slides in, over " << frames << " frames";
        add_lines(41, 50);
        std::tie(cut, frames) = watch.take();
        EXPECT_EQ(cut, 0) << "below the banner, over " << frames << " frames";
        EXPECT_EQ(size_of(w), before);
        snapshot(GTK_WIDGET(w), fmt::format("processing-log-paused-{}.png", width).c_str());

        // Scrolled up by the user, the log stays where it was.
        GtkAdjustment* adj =
            gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(page.log_scroller));
        gtk_adjustment_set_value(adj, 0);
        show_progress(page, 62, 62, "last.jpg", "0 s");
        // The frames in which it would have scrolled.
        ASSERT_TRUE(testing::wait_frames(GTK_WIDGET(w)));
        EXPECT_EQ(gtk_adjustment_get_value(adj), 0);
        gtk_window_destroy(w);
        testing::drain_main_loop();
    }
}

// Where a step name lies in the strip's view: wholly inside it, hidden, or
// cut at an edge (partly inside).
enum class NameShown { Whole, Hidden, Cut };
NameShown name_shown(const StepDot& dot, GtkWidget* scroller) {
    if (!gtk_widget_get_visible(dot.label)) return NameShown::Hidden;
    graphene_rect_t b;
    if (gtk_widget_get_width(dot.label) == 0 || !gtk_widget_compute_bounds(dot.label, scroller, &b))
        return NameShown::Cut;  // not laid out yet
    const double right = b.origin.x + b.size.width;
    const int view = gtk_widget_get_width(scroller);
    if (right <= 0 || b.origin.x >= view) return NameShown::Hidden;  // scrolled away
    return b.origin.x >= 0 && right <= view ? NameShown::Whole : NameShown::Cut;
}

// The step strip once it has settled on the current step: its name wholly in
// view and no other name cut at an edge.
bool strip_settled(const WindowContext& ui) {
    const auto& dots = ui.step_indicator->dots();
    const size_t current = ui.state.wizard->current_step;
    if (current >= dots.size()) return false;
    for (size_t i = 0; i < dots.size(); ++i) {
        const NameShown shown = name_shown(dots[i], ui.step_indicator_scroller);
        if (shown == NameShown::Cut || (i == current && shown != NameShown::Whole)) return false;
    }
    return true;
}

TEST_F(GtkKeysAndSizes, CurrentStepDotStaysInViewAtDefaultWidthAndLargeText) {
    for (const int width : {kNarrowest, 900}) {
        for (const bool large : {false, true}) {
            set_large_text(large);
            GtkWindow* w = open_window_with_every_step(width, 700);
            ASSERT_TRUE(w);
            WindowContext& ui = *window_context(w);
            const std::string where = fmt::format("{} px{}", width, large ? ", large text" : "");
            for (size_t i = 0; i < kWizardSteps.size(); ++i) {
                if (i > 0) act(w, "next-step");
                ASSERT_EQ(ui.state.wizard->current_step, i);
                EXPECT_TRUE(testing::pump_until([&] { return strip_settled(ui); }, 30s))
                    << "step " << i << " at " << where;
            }
            // The ten names at the default width; at half a small screen only
            // the current one's, and every dot without scrolling.
            GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(
                GTK_SCROLLED_WINDOW(ui.step_indicator_scroller));
            const auto& dots = ui.step_indicator->dots();
            const bool all_names = std::all_of(dots.begin(), dots.end(), [](const StepDot& d) {
                return gtk_widget_get_visible(d.label);
            });
            if (width == 900 && !large) {
                EXPECT_TRUE(all_names) << where;
            }
            if (width == kNarrowest) {
                EXPECT_FALSE(all_names) << where;
                EXPECT_LE(gtk_adjustment_get_upper(adj), gtk_adjustment_get_page_size(adj))
                    << where;
            }
            set_large_text(false);
            gtk_window_destroy(w);
            testing::drain_main_loop();
        }
    }
}

// Where a shown label's text breaks inside a word (a row title squeezed by
// its controls); empty when every line starts after a space or a line end.
std::string word_cut(GtkWidget* widget) {
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_get_mapped(c)) continue;
        if (std::string cut = word_cut(c); !cut.empty()) return cut;
    }
    if (!GTK_IS_LABEL(widget) || !gtk_label_get_wrap(GTK_LABEL(widget))) return {};
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const int start = static_cast<PangoLayoutLine*>(l->data)->start_index;
        if (start > 0 && g_ascii_isalnum(text[start - 1]) && g_ascii_isalnum(text[start]))
            return text;
    }
    return {};
}

// No folding row of the page is still sliding open or shut.
bool revealers_settled(GtkWidget* widget) {
    if (GTK_IS_REVEALER(widget) && gtk_revealer_get_reveal_child(GTK_REVEALER(widget)) !=
                                       gtk_revealer_get_child_revealed(GTK_REVEALER(widget)))
        return false;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (!revealers_settled(c)) return false;
    return true;
}

TEST_F(GtkKeysAndSizes, AtHalfASmallScreenNoPageScrollsSidewaysOrCutsAWord) {
    // Set ZINTAVEL_SCREENSHOT_DIR to keep the pictures for a look.
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    const std::filesystem::path out = dir ? std::filesystem::path(dir) : home_;
    walk_pages_at_half_a_small_screen(
        768, {},
        [&](GtkWindow* w, const WizardStep& step, GtkWidget* root, const std::string& where) {
            // Folded rows open (the watermark's advanced sliders), so their
            // rows count too.
            std::vector<GtkWidget*> todo{root};
            while (!todo.empty()) {
                GtkWidget* c = todo.back();
                todo.pop_back();
                for (GtkWidget* k = gtk_widget_get_first_child(c); k;
                     k = gtk_widget_get_next_sibling(k))
                    todo.push_back(k);
                if (ADW_IS_EXPANDER_ROW(c))
                    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(c), TRUE);
            }
            EXPECT_TRUE(testing::pump_until([&] { return revealers_settled(root); }));
            EXPECT_EQ(word_cut(root), "") << step.name << where;
            // No scroller of the page holds more than it shows across.
            todo = {root};
            while (!todo.empty()) {
                GtkWidget* c = todo.back();
                todo.pop_back();
                for (GtkWidget* k = gtk_widget_get_first_child(c); k;
                     k = gtk_widget_get_next_sibling(k))
                    if (gtk_widget_get_mapped(k)) todo.push_back(k);
                if (!GTK_IS_SCROLLED_WINDOW(c)) continue;
                GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(c));
                EXPECT_LE(gtk_adjustment_get_upper(adj), gtk_adjustment_get_page_size(adj) + 1)
                    << step.name << where;
            }
            const std::string name = fmt::format("page-{}-{}{}.png", step.key, kNarrowest,
                                                 where.empty() ? "" : "-large");
            EXPECT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out / name)) << name;
        });
}

TEST_F(GtkKeysAndSizes, ScreenshotsOfEveryPageAtThreeWidthsLightAndDark) {
    // Set ZINTAVEL_SCREENSHOT_DIR to keep the pictures for a look.
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    const std::filesystem::path out = dir ? std::filesystem::path(dir) : home_;
    const std::filesystem::path photo = home_ / "IMG_2024-07-14 Holiday at the seaside.jpg";
    ASSERT_TRUE(testing::write_test_image(photo, 1600, 1000));
    AdwStyleManager* style = adw_style_manager_get_default();
    for (const bool dark : {false, true}) {
        adw_style_manager_set_color_scheme(
            style, dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        for (const int width : {600, 900, 1920}) {
            GtkWindow* w = open_window_with_every_step(width, 768);
            ASSERT_TRUE(w);
            WindowContext& ui = *window_context(w);
            // One image, so the pages show their previews at each width.
            *ui.state.loaded_files = {photo};
            ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
            const int first = gtk_widget_get_width(GTK_WIDGET(w));
            for (size_t i = 0; i < kWizardSteps.size(); ++i) {
                if (i > 0) act(w, "next-step");
                // The page slides in and the step strip settles.
                EXPECT_TRUE(testing::pump_until([&] {
                    return !gtk_stack_get_transition_running(GTK_STACK(ui.nav_view)) &&
                           strip_settled(ui);
                }));
                // A page that needs more than the width asked for would widen the window.
                EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(w)), first) << kWizardSteps[i].name;
                // A wide window keeps every page's settings at a readable
                // width; Rename once ran them across all of 1920 px.
                EXPECT_LE(widest_group(ui.pages.at(kWizardSteps[i].id).root),
                          steps::kPreviewPageWidth)
                    << kWizardSteps[i].name << " at " << width;
                const std::string name = fmt::format("page-{}-{}-{}.png", kWizardSteps[i].key,
                                                     width, dark ? "dark" : "light");
                EXPECT_TRUE(testing::save_snapshot_png(GTK_WIDGET(w), out / name)) << name;
            }
            gtk_window_destroy(w);
            testing::drain_main_loop();
        }
    }
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}

// The compression comparison takes Left, Right and Space but was read as a
// nameless "filler" and showed no focus ring: it is a named slider whose
// ring shows while it has the keyboard focus.
TEST_F(GtkKeysAndSizes, CompressionComparisonIsANamedSliderWithAFocusRing) {
    GtkWindow* w = open_window();
    WindowContext& ui = *window_context(w);
    const auto image = home_ / "photos" / "grey.png";
    ASSERT_TRUE(testing::write_test_image(image, 320, 240));
    *ui.state.loaded_files = {image};
    ui.state.job_config->compress_enabled = true;
    show_step(ui, StepId::Compress);
    GtkWidget* page = ui.pages.at(StepId::Compress).root;
    GtkWidget* area = find_widget_by_accessible_label(
        page,
        "Compression quality comparison. Drag the vertical divider to compare original and "
        "compressed image. Drag elsewhere to pan.");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(area)), GTK_ACCESSIBLE_ROLE_SLIDER);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(area); }));

    // Accent-blue pixels in the band a ring takes, just inside the edges.
    const auto ring = [&] {
        testing::wait_frames(area, 3);
        const testing::Pixels p = testing::snapshot_pixels(area);
        int count = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (x >= 3 && x < p.width - 3 && y >= 3 && y < p.height - 3) continue;
                const uint8_t* c = p.at(x, y);
                if (c[2] > 150 && c[2] - c[0] > 70) ++count;
            }
        return std::pair{count, p.width + p.height};
    };
    ASSERT_TRUE(gtk_widget_grab_focus(ui.next_button));
    gtk_window_set_focus_visible(w, TRUE);
    const auto [without, half_perimeter] = ring();
    ASSERT_TRUE(gtk_widget_grab_focus(area));
    gtk_window_set_focus_visible(w, TRUE);
    const auto [with, unused] = ring();
    EXPECT_GT(with, without + half_perimeter) << without;
    snapshot(GTK_WIDGET(w), "compress-comparison-focused.png");
}

}  // namespace
}  // namespace zintavel::gtk
