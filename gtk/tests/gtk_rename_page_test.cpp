// The Rename page in the real window: rules typed into its entries reach the
// job settings and, one debounce later, the preview list; the find pattern
// is checked with the batch's limits; chips insert at the cursor; the page
// shows the job's settings each time it comes up.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>

#include "gtk_test_support.hpp"
#include "support/utils.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GtkRenamePage : public testing::GtkWindowTest {
  protected:
    WindowContext& open_on_rename(const std::vector<fs::path>& files) {
        window_ = build_ui(testing::test_application());
        WindowContext& c = *window_context(window_);
        *c.state.loaded_files = files;
        c.state.job_config->rename_enabled = true;
        show_step(c, StepId::Rename);
        testing::pump_for(100ms);
        return c;
    }
    GtkWidget* page() { return window_context(window_)->pages.rename.root; }
    GtkWidget* row_titled(const char* title) {
        GtkWidget* found = nullptr;
        walk_widgets(page(), [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) &&
                std::string_view(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w))) == title)
                found = w;
        });
        return found;
    }
    GtkWidget* button_labelled(std::string_view label) {
        GtkWidget* found = nullptr;
        walk_widgets(page(), [&](GtkWidget* w) {
            if (found || !GTK_IS_BUTTON(w)) return;
            const char* text = gtk_button_get_label(GTK_BUTTON(w));
            if (text && label == text) found = w;
        });
        return found;
    }
    // The new names the preview list shows, top to bottom.
    std::vector<std::string> shown_names() {
        GtkWidget* list = find_widget_by_type(page(), GTK_TYPE_LIST_VIEW);
        std::vector<std::pair<int, std::string>> rows;
        walk_widgets(list, [&](GtkWidget* w) {
            if (!GTK_IS_LABEL(w) || !gtk_widget_has_css_class(w, "monospace") ||
                gtk_widget_has_css_class(w, "dim-label") || !gtk_widget_get_mapped(w))
                return;
            double x = 0, y = 0;
            if (!gtk_widget_translate_coordinates(w, list, 0, 0, &x, &y)) return;
            rows.emplace_back(static_cast<int>(y), gtk_label_get_text(GTK_LABEL(w)));
        });
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& r : rows)
            out.push_back(r.second);
        return out;
    }
    GtkWindow* window_ = nullptr;
};

TEST_F(GtkRenamePage, TypedRulesReachThePreviewAfterOneDebounce) {
    WindowContext& c = open_on_rename({"/photos/beach day.jpg", "/photos/city.png"});
    ASSERT_TRUE(testing::pump_until([&] { return shown_names().size() == 2; }));
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"beach day.jpg", "city.png"}));

    GtkWidget* prefix = row_titled("Prefix");
    GtkWidget* suffix = row_titled("Suffix");
    ASSERT_TRUE(prefix && suffix);
    for (const char* text : {"t", "tr", "tri", "trip", "trip_"})
        gtk_editable_set_text(GTK_EDITABLE(prefix), text);
    gtk_editable_set_text(GTK_EDITABLE(suffix), "_1");
    EXPECT_EQ(c.state.job_config->rename_prefix, "trip_");
    EXPECT_EQ(c.state.job_config->rename_suffix, "_1");
    // Nothing recomputed while typing (the main loop has not run) ...
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"beach day.jpg", "city.png"}));
    // ... and once after the last keystroke.
    ASSERT_TRUE(testing::pump_until([&] { return shown_names()[0] != "beach day.jpg"; }, 5s));
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"trip_beach day_1.jpg", "trip_city_1.png"}));

    // A drop-down refreshes at once.
    adw_combo_row_set_selected(ADW_COMBO_ROW(row_titled("Replace Spaces")), 2);
    // The job's names change at once, before any timer could run.
    EXPECT_EQ(window_context(window_)->state.job_config->rename_replace_spaces, 2u);
    ASSERT_TRUE(
        testing::pump_until([&] { return shown_names()[0] == "trip_beach-day_1.jpg"; }, 5s));
}

TEST_F(GtkRenamePage, FindPatternChipsAndResync) {
    WindowContext& c = open_on_rename({"/photos/a.jpg"});
    GtkWidget* find = row_titled("Find (regex)");
    ASSERT_NE(find, nullptr);
    // Compiles under the regex library's defaults, not under the batch's limit.
    gtk_editable_set_text(GTK_EDITABLE(find), "(abcdefghij){1000}");
    EXPECT_TRUE(gtk_widget_has_css_class(find, "error"));
    gtk_editable_set_text(GTK_EDITABLE(find), "(");
    EXPECT_TRUE(gtk_widget_has_css_class(find, "error"));
    gtk_editable_set_text(GTK_EDITABLE(find), "a+");
    EXPECT_FALSE(gtk_widget_has_css_class(find, "error"));
    EXPECT_EQ(c.state.job_config->rename_find, "a+");

    GtkWidget* tmpl = row_titled("Template");
    gtk_editable_set_text(GTK_EDITABLE(tmpl), "é_x");
    gtk_editable_set_position(GTK_EDITABLE(tmpl), 1);
    GtkWidget* chip = nullptr;
    // The variable chip showing {name}.
    walk_widgets(page(), [&](GtkWidget* w) {
        if (chip || !GTK_IS_BUTTON(w)) return;
        GtkWidget* child = gtk_button_get_child(GTK_BUTTON(w));
        if (child && GTK_IS_BOX(child) && GTK_IS_LABEL(gtk_widget_get_first_child(child)) &&
            std::string_view(gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(child)))) ==
                "{name}")
            chip = w;
    });
    ASSERT_NE(chip, nullptr);
    g_signal_emit_by_name(chip, "clicked");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(tmpl)), "é{name}_x");
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(tmpl)), 7);
    EXPECT_EQ(c.state.job_config->rename_template, "é{name}_x");

    GtkWidget* sequential = button_labelled("Sequential");
    ASSERT_NE(sequential, nullptr);
    g_signal_emit_by_name(sequential, "clicked");
    EXPECT_EQ(c.state.job_config->rename_template, "{name}_{counter:4}");

    // Settings changed elsewhere (a preset, a queued batch) show when the page comes back.
    show_step(c, StepId::Workflow);
    c.state.job_config->rename_prefix = "from_preset_";
    c.state.job_config->rename_case = 2;
    c.state.job_config->rename_template.clear();
    c.state.job_config->rename_find.clear();
    show_step(c, StepId::Rename);
    testing::pump_for(50ms);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(row_titled("Prefix"))), "from_preset_");
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(row_titled("Case Conversion"))), 2u);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find)), "");
    EXPECT_FALSE(gtk_widget_has_css_class(find, "error"));
    ASSERT_TRUE(testing::pump_until(
        [&] { return shown_names() == std::vector<std::string>{"FROM_PRESET_A.jpg"}; }, 5s));
}

// 5,000 loaded files: a keystroke's names arrive soon after the debounce and
// the main loop keeps running meanwhile (a 5 ms probe timer measures gaps).
TEST_F(GtkRenamePage, FiveThousandFilesKeepTheWindowResponsive) {
    std::vector<fs::path> files;
    for (int i = 0; i < 5000; ++i)
        files.push_back(fs::path("/photos/day one") / ("IMG " + std::to_string(i) + ".JPG"));
    WindowContext& c = open_on_rename(files);
    c.state.job_config->rename_find = "IMG (\\d+)";
    c.state.job_config->rename_replace = "photo-$1";
    c.state.job_config->rename_case = 3;
    ASSERT_TRUE(testing::pump_until([&] { return !shown_names().empty(); }, 5s));
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto longest = Clock::duration::zero();
    const guint probe = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<std::pair<Clock::time_point*, Clock::duration*>*>(data);
            const auto now = Clock::now();
            *state->second = std::max(*state->second, now - *state->first);
            *state->first = now;
            return G_SOURCE_CONTINUE;
        },
        new std::pair<Clock::time_point*, Clock::duration*>(&last, &longest));
    // The same measurement with nothing to do: what the machine's load alone gives.
    testing::pump_for(50ms);
    longest = Clock::duration::zero();
    testing::pump_for(800ms);
    const auto idle_gap = std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    longest = Clock::duration::zero();
    const auto start = Clock::now();
    gtk_editable_set_text(GTK_EDITABLE(row_titled("Prefix")), "trip_");
    ASSERT_TRUE(testing::pump_until(
        [&] { return !shown_names().empty() && shown_names()[0].starts_with("Trip_"); }, 5s));
    const auto after_debounce =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start) - 150ms;
    g_source_remove(probe);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    std::printf(
        "5000 files: names %lld ms after the debounce, longest main-loop gap %lld ms "
        "(idle: %lld ms)\n",
        static_cast<long long>(after_debounce.count()), static_cast<long long>(gap.count()),
        static_cast<long long>(idle_gap.count()));
    EXPECT_EQ(shown_names()[0], "Trip_Photo-0.jpg");
    // Loose bounds: the machine running the tests may be busy.
    EXPECT_LT(after_debounce.count(), 1000);
    EXPECT_LT(gap.count(), idle_gap.count() + 100);
}

TEST_F(GtkRenamePage, ScreenshotWithDuplicates) {
    std::vector<fs::path> files;
    for (const char* n : {"IMG 0001.jpg", "IMG 0002.jpg", "Beach Sunset.png", "beach sunset.jpg",
                          "Family (1).JPG", "Family (2).jpeg", "notes.webp", "party.tif"})
        files.push_back(fs::path("/home/user/Pictures/Holiday") / n);
    WindowContext& c = open_on_rename(files);
    gtk_window_set_default_size(window_, 1280, 860);
    c.state.job_config->rename_prefix = "holiday_";
    c.state.job_config->rename_replace_spaces = 1;
    c.state.job_config->rename_case = 1;
    c.state.job_config->rename_find = "\\s*\\(\\d\\)";
    show_step(c, StepId::Workflow);
    show_step(c, StepId::Rename);
    testing::pump_for(1500ms);
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    const fs::path out = (dir ? fs::path(dir) : home_) / "rename-page.png";
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), out));
    EXPECT_GT(fs::file_size(out), 1000u);
    EXPECT_EQ(shown_names().size(), 5u);
}

}  // namespace
}  // namespace zintavel::gtk
