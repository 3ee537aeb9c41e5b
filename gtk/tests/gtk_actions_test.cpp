// Window actions that act on the loaded images, the Next button's three
// meanings, the reset for a new batch, What's New after an update, the
// enable switches and the accessibility settings.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>

#include "compat/navigation_view.hpp"
#include "compat/switch_row.hpp"
#include "compat/toast_line.hpp"
#include "gtk_test_support.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_actions.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;

// Fixture helpers shared by these tests: fire a window action by name, create real files under
// home_, and wait for a toast with a given text.
class GtkWindowActions : public GtkWindowTest {
  protected:
    // Finds the action group stored on the window under kWinGroupKey and activates the action
    // there; param stays null for actions that take no parameter, and a floating GVariant such as
    // g_variant_new_int32 is consumed by the call.
    static void act(GtkWindow* w, const char* action, GVariant* param = nullptr) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        g_action_group_activate_action(group, action, param);
    }
    // Writes a single byte so the path exists on disk; the content is not a real image, which is
    // enough for these tests.
    std::filesystem::path make_file(const std::string& name) {
        const auto p = home_ / name;
        std::ofstream(p) << "x";
        return p;
    }
    // Pumps the main loop until some label under the toast overlay has exactly this text, not a
    // substring; returns false if pump_until gives up first.
    static bool toast_shown(const WindowContext& ui, const std::string& text) {
        return testing::pump_until([&] {
            bool found = false;
            walk_widgets(ui.toast_overlay, [&](GtkWidget* w) {
                if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) found = true;
            });
            return found;
        });
    }
};

// Two ticked checkboxes each stand for one loaded image. Deselect-all must exclude both files and
// untick both boxes, and select-all must undo that.
TEST_F(GtkWindowActions, SelectAndDeselectWalkTheImageCheckboxes) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    *ui.state.loaded_files = {make_file("a.png"), make_file("b.png")};
    GtkWidget* loaded = ui.pages.images.loaded;
    std::vector<GtkWidget*> checks;
    std::vector<bool> bulk_seen;
    for (int i = 0; i < 2; ++i) {
        GtkWidget* check = gtk_check_button_new();
        gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
        // The lambda copies state, yet *state.bulk_selection_update still reads the window's own
        // flag, because the member is dereferenced like a pointer rather than held as a value.
        connect<void(GtkCheckButton*)>(check, "toggled", [&, state = ui.state](GtkCheckButton*) {
            bulk_seen.push_back(*state.bulk_selection_update);
        });
        gtk_box_append(GTK_BOX(loaded), check);
        checks.push_back(check);
    }
    // Replaces the count-label service so the test can see which count the actions passed on.
    size_t refreshed_with = 0;
    ui.services.update_images_count_label = [&](WindowContext&, size_t n) { refreshed_with = n; };

    act(w, "deselect-all-images");
    EXPECT_EQ(ui.state.excluded_files->size(), 2u);
    for (GtkWidget* c : checks)
        EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(c)));
    act(w, "select-all-images");
    EXPECT_TRUE(ui.state.excluded_files->empty());
    for (GtkWidget* c : checks)
        EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(c)));
    EXPECT_EQ(bulk_seen, (std::vector<bool>(4, true)));
    EXPECT_FALSE(*ui.state.bulk_selection_update);
    // The count passed is 2 because two files are loaded.
    EXPECT_EQ(refreshed_with, 2u);
}

// "Remove all images" once emptied the list for good with one click: the
// toast's Undo puts it back as it was, exclusions included.
TEST_F(GtkWindowActions, RemoveAllImagesIsUndoneFromItsToast) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    const std::vector<std::filesystem::path> files = {make_file("a.png"), make_file("b.png"),
                                                      make_file("c.png")};
    *ui.state.loaded_files = files;
    *ui.state.excluded_files = {files[1]};
    // Showing the Images step with files loaded puts the stack on its "loaded" child, which the
    // remove button lives in.
    show_step(ui, StepId::Images);
    GtkStack* stack = GTK_STACK(ui.pages.images.stack);
    ASSERT_STREQ(gtk_stack_get_visible_child_name(stack), "loaded");
    GtkWidget* remove_all =
        find_widget_by_accessible_label(ui.pages.images.loaded, "Remove all images from list");
    ASSERT_TRUE(remove_all);
    g_signal_emit_by_name(remove_all, "clicked");
    EXPECT_TRUE(ui.state.loaded_files->empty());
    EXPECT_STREQ(gtk_stack_get_visible_child_name(stack), "empty");

    AdwToast* toast = nullptr;
    // The title counts all three loaded files, including the excluded one.
    ASSERT_TRUE(testing::pump_until([&] {
        toast = compat::toast_line_shown(ui.toast_overlay);
        return toast && std::string_view(adw_toast_get_title(toast)) == "Removed 3 images";
    }));
    ASSERT_STREQ(adw_toast_get_button_label(toast), "Undo");
    // Emitting button-clicked stands for pressing the toast's Undo.
    g_signal_emit_by_name(toast, "button-clicked");
    EXPECT_EQ(*ui.state.loaded_files, files);
    EXPECT_EQ(*ui.state.excluded_files, std::set<std::filesystem::path>{files[1]});
    EXPECT_STREQ(gtk_stack_get_visible_child_name(stack), "loaded");
    bool counted = false;
    // Only the last heading label visited decides the result, because each match overwrites
    // counted. "2/3" follows from three loaded files with one excluded.
    walk_widgets(ui.pages.images.loaded, [&](GtkWidget* l) {
        if (GTK_IS_LABEL(l) && gtk_widget_has_css_class(l, "heading"))
            counted = std::string_view(gtk_label_get_text(GTK_LABEL(l))).starts_with("2/3 images");
    });
    EXPECT_TRUE(counted);
}

// Services belong to one window; a closed window's actions do nothing.
TEST_F(GtkWindowActions, EachWindowRunsItsOwnServices) {
    int first = 0, second = 0;
    WindowServices a, b;
    a.show_history_dialog = [&](WindowContext&) { ++first; };
    b.show_history_dialog = [&](WindowContext&) { ++second; };
    GtkWindow* w1 = build_ui(testing::test_application(), a);
    GtkWindow* w2 = build_ui(testing::test_application(), b);
    act(w1, "show-history");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    act(w2, "show-history");
    EXPECT_EQ(second, 1);

    // Takes an extra reference on w1's action group so it outlives the destroyed window.
    // Activating it afterwards must not reach service a, which is why first stays at 1.
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w1), kWinGroupKey));
    Ref<GActionGroup> held = Ref<GActionGroup>::ref(group);
    gtk_window_destroy(w1);
    testing::drain_main_loop();
    g_action_group_activate_action(held.get(), "show-history", nullptr);
    EXPECT_EQ(first, 1);
}

TEST_F(GtkWindowActions, ProcessNeedsAnIncludedImage) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    int runs = 0;
    ui.services.run_processing = [&](WindowContext&) { ++runs; };
    const auto a = make_file("a.png"), b = make_file("b.png"), c = make_file("c.png");
    *ui.state.loaded_files = {a, b, c};
    *ui.state.excluded_files = {a, b, c};
    // All three files are excluded, so processing must not start and a toast points the user back
    // to step 2.
    act(w, "process");
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(toast_shown(ui, "No images selected - go to Step 2 to add images"));
    // With b included again, one file is selected, so one run follows.
    ui.state.excluded_files->erase(b);
    act(w, "process");
    EXPECT_EQ(runs, 1);
}

TEST_F(GtkWindowActions, ExternalFilesSkipMissingAndKnownOnes) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    const auto a = make_file("a.png");
    *ui.state.loaded_files = {a};
    // a is already loaded and gone.png does not exist, so nothing is added. Each case gets its own
    // toast.
    act(w, "load-external-files", external_files_parameter({a, home_ / "gone.png"}));
    EXPECT_EQ(ui.state.loaded_files->size(), 1u);
    // Nothing new: no "0 images added", but that it was there already, and
    // the missing path named.
    EXPECT_TRUE(toast_shown(ui, "The image was already in the list"));
    EXPECT_TRUE(toast_shown(ui, "Not an image or folder: gone.png"));
    // From the opening step the window moves to step 1 and shows the Images page.
    EXPECT_EQ(ui.state.wizard->current_step, 1u);
    EXPECT_EQ(compat::navigation_view_get_visible_page(ui.nav_view), ui.pages.images.root);

    // On a later step the files are added but the step stays.
    ui.state.wizard->current_step = 5;
    const auto b = make_file("b.png");
    act(w, "load-external-files", external_files_parameter({b}));
    EXPECT_EQ(ui.state.loaded_files->size(), 2u);
    EXPECT_EQ(ui.state.wizard->current_step, 5u);
}

// With a file, an output folder and a preset applied, two Next clicks reach step 9, the last of
// the ten dots, and a third click runs processing. After Process More, the same button resets the
// batch instead.
TEST_F(GtkWindowActions, NextButtonProcessesOrResets) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    int runs = 0;
    ui.services.run_processing = [&](WindowContext&) { ++runs; };
    *ui.state.loaded_files = {make_file("a.png")};
    *ui.state.output_dir = home_;
    ui.state.job_config->preset_applied = true;
    g_signal_emit_by_name(ui.next_button, "clicked");
    g_signal_emit_by_name(ui.next_button, "clicked");
    EXPECT_EQ(ui.state.wizard->current_step, 9u);
    g_signal_emit_by_name(ui.next_button, "clicked");  // "Process"
    EXPECT_EQ(runs, 1);

    // Puts the window into its Process More state, which changes what Next does.
    show_process_more(ui);
    g_signal_emit_by_name(ui.next_button, "clicked");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ui.state.wizard->current_step, 0u);
    EXPECT_TRUE(ui.state.loaded_files->empty());
    EXPECT_FALSE(ui.state.job_config->preset_applied);
    // The reset restores a resize width of 1200, while the output folder is kept. The navigation
    // history shrinks to the workflow page alone.
    EXPECT_EQ(ui.state.job_config->resize_width, 1200u);
    EXPECT_EQ(*ui.state.output_dir, home_);
    EXPECT_EQ(compat::navigation_view_get_history(ui.nav_view),
              (std::vector<GtkWidget*>{ui.pages.workflow.root}));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Next");
    EXPECT_FALSE(gtk_widget_get_visible(ui.back_button));
    EXPECT_EQ(ui.step_indicator->dots().size(), 10u);
    EXPECT_STREQ(adw_window_title_get_subtitle(ADW_WINDOW_TITLE(ui.title)),
                 "Batch Image Processor");
}

// The saved config marks the first run done, and the session records an older version seen. The
// first window should then show What's New once and store 0.1.0, and a second window should not
// show it.
TEST_F(GtkWindowActions, WhatsNewOpensOnceAfterAnUpdate) {
    config::AppConfig settings;
    settings.first_run_complete = true;
    ASSERT_TRUE(storage::ConfigStore().save(settings).has_value());
    storage::SessionState session;
    session.last_seen_version = "0.0.9";
    ASSERT_TRUE(storage::SessionStore().save(session).has_value());
    int shown = 0;
    WindowServices services;
    services.show_whats_new_dialog = [&](WindowContext&) { ++shown; };

    // Confirms that both stores read back what was saved before the window reads them.
    ASSERT_TRUE(storage::ConfigStore().load().value().first_run_complete);
    ASSERT_EQ(storage::SessionStore().load().value().last_seen_version, "0.0.9");
    GtkWindow* w = build_ui(testing::test_application(), services);
    EXPECT_TRUE(testing::pump_until([&] { return shown == 1; }));
    EXPECT_EQ(load_session_or_empty().last_seen_version, "0.1.0");
    gtk_window_destroy(w);
    build_ui(testing::test_application(), services);
    // A short look: the second window must not show it again.
    testing::pump_for(300ms);
    EXPECT_EQ(shown, 1);
}

// The switch must write compress_enabled when toggled and re-read it when its page is shown again.
TEST_F(GtkWindowActions, EnableSwitchesFollowTheFlagWhenShown) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    // Waits until the window is mapped, so its pages exist and can be shown.
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }));
    // The Compress page's switch writes its flag, and re-reads it when shown.
    GtkWidget* row = nullptr;
    // Takes the first action row on the Compress page that carries a switch.
    walk_widgets(ui.pages.compress.root, [&](GtkWidget* wd) {
        if (!row && ADW_IS_ACTION_ROW(wd) && compat::switch_row_get_switch(wd)) row = wd;
    });
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(compat::switch_row_get_active(row));
    compat::switch_row_set_active(row, false);
    EXPECT_FALSE(ui.state.job_config->compress_enabled);
    // Changes the flag behind the switch's back. With every step marked visited, goto-step 6
    // brings the Compress page back, and the switch must pick up true.
    ui.state.job_config->compress_enabled = true;
    ui.state.wizard->visited.assign(10, true);
    act(w, "goto-step", g_variant_new_int32(6));
    EXPECT_TRUE(testing::pump_until([&] { return compat::switch_row_get_active(row); }));
}

TEST_F(GtkWindowActions, LargeTextRaisesTheFontResolution) {
    GtkSettings* gtk_settings = gtk_settings_get_default();
    // gtk-xft-dpi counts in 1024ths of a dot per inch. 98304 is 96 × 1024, and the expected 122880
    // is 120 × 1024, so large text multiplies the resolution by 1.25.
    g_object_set(gtk_settings, "gtk-xft-dpi", 98304, nullptr);
    config::AppConfig settings;
    settings.large_text = true;
    // Reduced motion is expected to turn off GTK animations.
    settings.reduced_motion = true;
    ASSERT_TRUE(storage::ConfigStore().save(settings).has_value());
    build_ui(testing::test_application());
    int dpi = 0;
    gboolean animations = TRUE;
    g_object_get(gtk_settings, "gtk-xft-dpi", &dpi, "gtk-enable-animations", &animations, nullptr);
    EXPECT_EQ(dpi, 122880);
    EXPECT_FALSE(animations);
    // The default GtkSettings is shared by the whole process, so both properties are reset for
    // later tests.
    gtk_settings_reset_property(gtk_settings, "gtk-xft-dpi");
    gtk_settings_reset_property(gtk_settings, "gtk-enable-animations");
}

}  // namespace
}  // namespace zintavel::gtk

namespace zintavel::gtk {
namespace {

// Checks every application accelerator against a table in which an empty list means no shortcut.
// goto-step(10) has none, while steps 1 to 9 get Alt plus their digit.
TEST_F(GtkWindowActions, AcceleratorsOfTheApplication) {
    struct Case {
        std::string action;
        std::vector<std::string> accels;
    };
    std::vector<Case> cases = {
        {"win.next-step", {"<Alt>Right"}},
        {"win.prev-step", {"<Alt>Left", "Escape"}},
        {"win.process", {"<Control>Return"}},
        {"win.add-files", {"<Control>o"}},
        {"win.select-all-images", {"<Control>a"}},
        {"win.deselect-all-images", {"<Shift><Control>a"}},
        {"win.undo-last-batch", {"<Control>z"}},
        {"win.paste-images", {"<Control>v"}},
        {"app.quit", {"<Control>q"}},
        {"win.show-settings", {"<Control>comma"}},
        {"win.show-shortcuts", {"<Control>question", "F1"}},
        {"win.show-history", {}},
        {"win.goto-step(10)", {}},
    };
    // Builds the nine Alt+digit cases, for example "win.goto-step(3)" with "<Alt>3".
    for (int n = 1; n <= 9; ++n)
        cases.push_back(
            {"win.goto-step(" + std::to_string(n) + ")", {"<Alt>" + std::to_string(n)}});
    GtkApplication* app = testing::test_application();
    for (const auto& tc : cases) {
        char** accels = gtk_application_get_accels_for_action(app, tc.action.c_str());
        std::vector<std::string> got;
        // The returned array ends at a null pointer and is freed with g_strfreev. Order counts in
        // the comparison, so Escape must come after <Alt>Left.
        for (char** a = accels; *a; ++a)
            got.emplace_back(*a);
        g_strfreev(accels);
        EXPECT_EQ(got, tc.accels) << tc.action;
    }
}

}  // namespace
}  // namespace zintavel::gtk
