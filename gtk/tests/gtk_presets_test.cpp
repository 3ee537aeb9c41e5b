// Presets through the real window: the Workflow page's cards, the "Save as
// Preset" dialog and its replace question, importing a preset file, and the
// Output page's folder, checked on the page and on disk.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "compat/plain_text.hpp"
#include "compat/toast_line.hpp"
#include "dialogs/preset_dialogs.hpp"
#include "gtk_test_support.hpp"
#include "state/model/presets.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GtkPresets : public testing::GtkWindowTest {
  protected:
    // Builds the real window on the test application and waits until it has a width, so layout has
    // run. It then drains the main loop so pending idle work has run before a test reads or drives
    // any widget.
    WindowContext& open() {
        window_ = build_ui(testing::test_application());
        EXPECT_TRUE(
            testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(window_)) > 0; }));
        testing::drain_main_loop();
        return *window_context(window_);
    }
    // Screenshots go to ZINTAVEL_SCREENSHOT_DIR when that variable is set, and otherwise to the
    // test's home_ directory.
    fs::path shots() const {
        const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
        return dir ? fs::path(dir) : home_;
    }
    // Collects every flow box in tree-walk order. The tests take index 0 as the built-in cards
    // grid and index 1 as the saved-presets grid, so the page must keep that order.
    static std::vector<GtkWidget*> flow_boxes(GtkWidget* root) {
        std::vector<GtkWidget*> out;
        walk_widgets(root, [&](GtkWidget* w) {
            if (GTK_IS_FLOW_BOX(w)) out.push_back(w);
        });
        return out;
    }
    // Counts direct children only, not descendants. For a flow box that is one per card, with the
    // import card counted too.
    static size_t children(GtkWidget* w) {
        size_t n = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            ++n;
        return n;
    }
    // Matches a visible toplevel by its window title, or a visible message dialog by its heading,
    // because the replace question is found by heading. A later title match replaces an earlier
    // one, while the heading is checked only while nothing is found yet.
    static GtkWidget* toplevel_titled(const char* title) {
        GtkWidget* found = nullptr;
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
            // g_list_model_get_item returns a new reference, which is dropped at the end of each
            // pass.
            auto* w = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
            const char* t = gtk_window_get_title(w);
            if (t && std::string_view(t) == title && gtk_widget_get_visible(GTK_WIDGET(w)))
                found = GTK_WIDGET(w);
            if (!found && ADW_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
                std::string_view(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(w))) == title)
                found = GTK_WIDGET(w);
            g_object_unref(w);
        }
        return found;
    }
    // Returns the first preferences row in walk order whose title matches; the !found test keeps
    // later rows from replacing it. Entry rows found this way are also used as editables.
    static GtkWidget* row_titled(GtkWidget* root, std::string_view title) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            if (!found && ADW_IS_PREFERENCES_ROW(w) &&
                title == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w)))
                found = w;
        });
        return found;
    }
    // Only buttons with a text label can match; icon-only buttons report a null label and are
    // passed over.
    static GtkWidget* button_labelled(GtkWidget* root, std::string_view label) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* w) {
            const char* text = GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
            if (!found && text && label == text) found = w;
        });
        return found;
    }
    // Prefix match on any label in the window, for failure toasts whose tail carries an error
    // message the test cannot predict.
    bool toast_starting(std::string_view text) {
        bool found = false;
        walk_widgets(GTK_WIDGET(window_), [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w) &&
                std::string_view(gtk_label_get_text(GTK_LABEL(w))).starts_with(text))
                found = true;
        });
        return found;
    }
    // Closes the shown toast, so the next queued one comes up.
    void dismiss_toast() {
        // Every child of the overlay other than its main content child is taken as a toast. Each
        // is referenced so the pointers stay valid while GTK removes them.
        GtkWidget* overlay = window_context(window_)->toast_overlay;
        GtkWidget* child = adw_toast_overlay_get_child(ADW_TOAST_OVERLAY(overlay));
        std::vector<GtkWidget*> closed;
        for (GtkWidget* w = gtk_widget_get_first_child(overlay); w;
             w = gtk_widget_get_next_sibling(w))
            if (w != child) closed.push_back(GTK_WIDGET(g_object_ref(w)));
        // Clicking every button inside each toast includes its close button, which is what closes
        // it.
        for (GtkWidget* w : closed)
            walk_widgets(w, [](GtkWidget* b) {
                if (GTK_IS_BUTTON(b)) g_signal_emit_by_name(b, "clicked");
            });
        // Until the closed ones have left.
        EXPECT_TRUE(testing::pump_until([&] {
            for (GtkWidget* w : closed)
                if (gtk_widget_get_parent(w) == overlay) return false;
            return true;
        }));
        // Drops the references taken above, once the toasts are off the overlay.
        for (GtkWidget* w : closed)
            g_object_unref(w);
    }
    // Exact-text match, unlike toast_starting; used where the whole message is known.
    bool toast_shown(std::string_view text) {
        bool found = false;
        walk_widgets(GTK_WIDGET(window_), [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) found = true;
        });
        return found;
    }
    fs::path presets_dir() const { return config_dir() / "presets"; }
    // Writes the preset straight to the store, not through the UI. The width of 640 is what later
    // checks read back from the job to tell that this preset was applied. Passing custom = false
    // makes a preset the user grid leaves out.
    static void save(const std::string& name, bool custom = true) {
        Preset p;
        p.name = name;
        p.description = "Saved for " + name;
        p.is_custom = custom;
        p.resize = ResizeConfig::ByWidth{640};
        ASSERT_TRUE(storage::PresetStore().save(p));
    }
    // Null until open() runs; every helper that reads window_ needs open() first.
    GtkWindow* window_ = nullptr;
};

// With no saved presets, the user grid holds only the import card and the "No saved" label is
// shown.
TEST_F(GtkPresets, UserGridEmptyThenTwoCardsEachWithItsOwnPreset) {
    WindowContext& c = open();
    auto grids = flow_boxes(c.pages.workflow.root);
    ASSERT_EQ(grids.size(), 2u);
    GtkWidget* user = grids[1];
    EXPECT_EQ(children(user), 1u);  // the import card
    GtkWidget* empty = nullptr;
    walk_widgets(c.pages.workflow.root, [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) &&
            std::string_view(gtk_label_get_text(GTK_LABEL(w))).starts_with("No saved"))
            empty = w;
    });
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(empty));

    // Three presets are saved but only the two custom ones become cards: 2 cards plus import gives
    // the 3 children awaited below. The name with "&" and "<>" is stored on disk as "Beta &
    // _Web_.json".
    save("Alpha");
    save("Hidden", false);
    save("Beta & <Web>");
    // Showing the step again is what makes the page list the store anew.
    show_step(c, StepId::Workflow);
    EXPECT_TRUE(testing::pump_until([&] { return children(user) == 3u; }));
    EXPECT_EQ(children(user), 3u);
    EXPECT_FALSE(gtk_widget_get_visible(empty));
    const fs::path shot = shots() / "workflow-page.png";
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), shot));

    // Alpha's file goes away behind the page's back; Beta's card still
    // applies Beta, not whatever a new listing puts at its position.
    fs::remove(presets_dir() / "Alpha.json");
    // The second child is Beta's card, after Alpha's. Setting resize_width to 1 first means
    // reading 640 afterwards proves Beta was applied, even though Alpha's file is already gone.
    // Applying a card moves the wizard to step 1.
    GtkWidget* beta = gtk_widget_get_next_sibling(gtk_widget_get_first_child(user));
    c.state.job_config->resize_width = 1;
    g_signal_emit_by_name(user, "child-activated", beta);
    EXPECT_EQ(c.state.job_config->resize_width, 640u);
    EXPECT_TRUE(c.state.job_config->preset_applied);
    EXPECT_EQ(c.state.wizard->current_step, 1u);

    // A delete that fails keeps the card and says so.
    show_step(c, StepId::Workflow);
    EXPECT_TRUE(testing::pump_until([&] { return children(user) == 2u; }));
    ASSERT_EQ(children(user), 2u);  // Beta and import
    GtkWidget* card = gtk_widget_get_first_child(user);
    // Removing Beta's file under the page makes the card's delete fail. The card count stays at 2
    // and a failure toast comes up.
    ASSERT_TRUE(fs::remove(presets_dir() / "Beta & _Web_.json"));
    GtkWidget* trash = nullptr;
    walk_widgets(card, [&](GtkWidget* w) {
        const char* tip = gtk_widget_get_tooltip_text(w);
        if (GTK_IS_BUTTON(w) && tip && std::string_view(tip) == "Delete preset") trash = w;
    });
    ASSERT_NE(trash, nullptr);
    g_signal_emit_by_name(trash, "clicked");
    EXPECT_EQ(children(user), 2u);
    EXPECT_TRUE(testing::pump_until([&] { return toast_starting("Failed to delete preset: "); }));
}

// One click on a card's trash icon once deleted the user's preset for good:
// the toast's Undo writes the file back as it was and the card returns.
TEST_F(GtkPresets, DeletedPresetComesBackWithTheToastsUndo) {
    // The file's bytes are read before and after, so the undo is checked byte for byte and not
    // just for the preset's name.
    save("Web 1200");
    const fs::path file = presets_dir() / "Web 1200.json";
    const auto read = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read();
    WindowContext& c = open();
    GtkWidget* user = flow_boxes(c.pages.workflow.root)[1];
    // One saved card plus the import card.
    ASSERT_EQ(children(user), 2u);
    GtkWidget* trash = nullptr;
    walk_widgets(gtk_widget_get_first_child(user), [&](GtkWidget* w) {
        const char* tip = gtk_widget_get_tooltip_text(w);
        if (GTK_IS_BUTTON(w) && tip && std::string_view(tip) == "Delete preset") trash = w;
    });
    ASSERT_NE(trash, nullptr);
    g_signal_emit_by_name(trash, "clicked");
    // Deleting acts at once: the card and the file are both gone before the toast's button is
    // touched.
    EXPECT_EQ(children(user), 1u);
    EXPECT_FALSE(fs::exists(file));

    AdwToast* toast = nullptr;
    ASSERT_TRUE(testing::pump_until([&] {
        toast = compat::toast_line_shown(c.toast_overlay);
        return toast && std::string_view(adw_toast_get_title(toast)) == "Deleted preset: Web 1200";
    }));
    ASSERT_STREQ(adw_toast_get_button_label(toast), "Undo");
    // Waits 30 frames so the snapshot catches the toast fully slid in rather than mid-animation.
    ASSERT_TRUE(testing::wait_frames(GTK_WIDGET(window_), 30));  // the toast slid in
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), shots() / "preset-deleted.png"));
    // Emitting button-clicked is how the toast's Undo is pressed.
    g_signal_emit_by_name(toast, "button-clicked");
    EXPECT_EQ(read(), before);
    ASSERT_EQ(children(user), 2u);
    c.state.job_config->resize_width = 1;
    // The first child is the restored card again; reading 640 shows it applies the preset written
    // back.
    g_signal_emit_by_name(user, "child-activated", gtk_widget_get_first_child(user));
    EXPECT_EQ(c.state.job_config->resize_width, 640u);  // the card is the preset's again
}

TEST_F(GtkPresets, BuiltinCardsCarryTheirRenameIntoTheWizard) {
    WindowContext& c = open();
    GtkWidget* builtin = flow_boxes(c.pages.workflow.root)[0];
    const auto cards = builtin_cards();
    // index is one past the preset's place in builtin_cards() because the grid's first child is
    // the Custom card. For example, if "Photographer Export" is cards[2], index is 3 and the loop
    // below steps three siblings past the first child.
    size_t index = 0;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].preset.name == "Photographer Export") index = i + 1;
    ASSERT_GT(index, 0u);
    GtkWidget* child = gtk_widget_get_first_child(builtin);
    for (size_t i = 0; i < index; ++i)
        child = gtk_widget_get_next_sibling(child);
    // Applying a built-in card copies its rename template and width into the job, marks a preset
    // as applied, and moves to step 1.
    g_signal_emit_by_name(builtin, "child-activated", child);
    const JobConfig& job = *c.state.job_config;
    EXPECT_TRUE(job.preset_applied);
    EXPECT_TRUE(job.rename_enabled);
    EXPECT_EQ(job.rename_template, "{exif_date}_{name}_{counter:4}");
    EXPECT_EQ(job.resize_width, 2048u);
    EXPECT_EQ(c.state.wizard->current_step, 1u);

    // The step pages show what the job will use.
    show_step(c, StepId::Rename);
    // Draining lets the Rename page fill its rows from the job before the Template row is read.
    testing::drain_main_loop();
    GtkWidget* tmpl = row_titled(c.pages.rename.root, "Template");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(tmpl)), "{exif_date}_{name}_{counter:4}");

    // The Custom card shows the switches, set from the job.
    show_step(c, StepId::Workflow);
    // The first child is the Custom card: activating it clears preset_applied and brings up the
    // step switches on the Workflow page.
    g_signal_emit_by_name(builtin, "child-activated", gtk_widget_get_first_child(builtin));
    EXPECT_FALSE(job.preset_applied);
    GtkWidget* rename_switch = row_titled(c.pages.workflow.root, "Rename");
    ASSERT_NE(rename_switch, nullptr);
    EXPECT_TRUE(gtk_widget_get_mapped(rename_switch) || gtk_widget_get_visible(rename_switch));
}

TEST_F(GtkPresets, SaveDialogWritesAndAsksBeforeReplacing) {
    WindowContext& c = open();
    // The job is set before the dialog opens, and the saved preset is built from it; the prefix
    // "web_" is read back below.
    c.state.job_config->resize_width = 800;
    c.state.job_config->rename_enabled = true;
    c.state.job_config->rename_prefix = "web_";
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.save-preset", nullptr);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (dialog = toplevel_titled("Save as Preset")); }));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
    ASSERT_TRUE(testing::wait_until_still(dialog));
    ASSERT_TRUE(testing::save_snapshot_png(dialog, shots() / "save-preset-dialog.png"));

    GtkWidget* name = row_titled(dialog, "Preset Name");
    // A name of only spaces is refused: the row gets the "error" class, nothing is written (not
    // even the presets folder), and a toast asks for a name.
    gtk_editable_set_text(GTK_EDITABLE(name), "   ");
    g_signal_emit_by_name(button_labelled(dialog, "Save New Preset"), "clicked");
    EXPECT_TRUE(gtk_widget_has_css_class(name, "error"));
    EXPECT_FALSE(fs::exists(presets_dir()));
    EXPECT_TRUE(
        testing::pump_until([&] { return toast_shown("Please enter a name for the preset"); }));
    // Closing that toast keeps it from hiding the "Saved preset" toast checked next.
    dismiss_toast();

    gtk_editable_set_text(GTK_EDITABLE(name), "Web/Small");
    // Icon Color entry 4 is stored as the icon color "error".
    adw_combo_row_set_selected(ADW_COMBO_ROW(row_titled(dialog, "Icon Color")), 4);
    g_signal_emit_by_name(button_labelled(dialog, "Save New Preset"), "clicked");
    EXPECT_TRUE(
        testing::pump_until([&] { return storage::PresetStore().load("Web/Small").has_value(); }));
    const auto saved = storage::PresetStore().load("Web/Small");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->icon_color, "error");
    EXPECT_EQ(saved->rename->prefix, "web_");
    // The slash in "Web/Small" becomes an underscore in the file name, while the preset keeps its
    // name with the slash.
    EXPECT_TRUE(fs::exists(presets_dir() / "Web_Small.json"));
    EXPECT_TRUE(toast_shown("Saved preset: Web/Small"));

    // "Web_Small" maps to the same file: the user is asked first.
    c.state.job_config->resize_width = 1024;
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.save-preset", nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return (dialog = toplevel_titled("Save as Preset")); }));
    gtk_editable_set_text(GTK_EDITABLE(row_titled(dialog, "Preset Name")), "Web_Small");
    g_signal_emit_by_name(button_labelled(dialog, "Save New Preset"), "clicked");
    GtkWidget* ask = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (ask = toplevel_titled("Replace Preset?")); }));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(ask) > 0; }));
    ASSERT_TRUE(testing::wait_until_still(ask));
    ASSERT_TRUE(testing::save_snapshot_png(ask, shots() / "replace-preset-question.png"));
    // Cancelling leaves the old preset named "Web/Small" in place and keeps the save dialog open,
    // so the button can be pressed again.
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(ask), "cancel");
    testing::drain_main_loop();
    EXPECT_EQ(storage::PresetStore().load("Web/Small")->name, "Web/Small");
    EXPECT_NE(toplevel_titled("Save as Preset"), nullptr);  // still editing
    g_signal_emit_by_name(button_labelled(dialog, "Save New Preset"), "clicked");
    ASSERT_TRUE(testing::pump_until([&] { return (ask = toplevel_titled("Replace Preset?")); }));
    // Replacing overwrites the shared file; after that, loading "Web_Small" returns a preset with
    // that name.
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(ask), "replace");
    EXPECT_TRUE(testing::pump_until([&] {
        const auto r = storage::PresetStore().load("Web_Small");
        return r && r->name == "Web_Small";
    }));
    const auto replaced = storage::PresetStore().load("Web_Small");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->name, "Web_Small");
    // The width as the batch runs it: upscaling is off, smaller images stay.
    EXPECT_EQ(replaced->resize, ResizeConfig(ResizeConfig::FitInBox{
                                    {1024, std::numeric_limits<uint32_t>::max()}, false}));
}

// Enter typed in the name once did nothing: it saves as the button does,
// and refuses an empty name as the button does.
TEST_F(GtkPresets, EnterInTheNameSaves) {
    open();
    gtk_widget_activate_action(GTK_WIDGET(window_), "win.save-preset", nullptr);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (dialog = toplevel_titled("Save as Preset")); }));
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(dialog); }));
    GtkWidget* name = row_titled(dialog, "Preset Name");
    // Return is sent to the dialog with the empty name field focused, which is where a user's
    // Enter would land.
    ASSERT_TRUE(gtk_widget_grab_focus(name));
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(dialog), "Return"));
    EXPECT_TRUE(gtk_widget_has_css_class(name, "error"));
    EXPECT_FALSE(fs::exists(presets_dir()));
    // A refused Enter keeps the same dialog open rather than closing it or opening another.
    EXPECT_EQ(toplevel_titled("Save as Preset"), dialog);

    gtk_editable_set_text(GTK_EDITABLE(name), "Trip");
    ASSERT_TRUE(testing::type_keys(GTK_WINDOW(dialog), "Return"));
    EXPECT_TRUE(
        testing::pump_until([&] { return storage::PresetStore().load("Trip").has_value(); }));
    // After a save by Enter the dialog closes, as it does after the button.
    EXPECT_TRUE(testing::pump_until([&] { return toplevel_titled("Save as Preset") == nullptr; }));
}

TEST_F(GtkPresets, ImportSavesReportsFailuresAndChecksWatermarks) {
    WindowContext& c = open();
    Preset p;
    p.name = "Holiday";
    // The preset is exported as not custom; the import below stores it as custom, so it gets a
    // card in the user grid.
    p.is_custom = false;
    p.compress = CompressConfig::Preset{QualityPreset::Low};
    const fs::path file = home_ / "holiday.zintavel-preset";
    ASSERT_TRUE(storage::PresetStore().export_to_file(p, file));

    import_preset_file(preset_window(c), file);
    EXPECT_TRUE(testing::pump_until([&] { return toast_shown("Imported preset: Holiday"); }));
    const auto imported = storage::PresetStore().load("Holiday");
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->is_custom);
    EXPECT_TRUE(toast_shown("Imported preset: Holiday"));
    show_step(c, StepId::Workflow);
    // Holiday's card plus the import card.
    EXPECT_EQ(children(flow_boxes(c.pages.workflow.root)[1]), 2u);

    // A save that fails is reported, never "Imported preset".
    dismiss_toast();
    // A plain file put where the presets folder belongs makes the store's save fail, while the
    // export to home_ still works.
    fs::remove_all(presets_dir());
    std::ofstream(presets_dir()) << "not a folder";
    p.name = "Other";
    ASSERT_TRUE(storage::PresetStore().export_to_file(p, file));
    import_preset_file(preset_window(c), file);
    EXPECT_TRUE(
        testing::pump_until([&] { return toast_starting("Failed to save imported preset: "); }));
    EXPECT_FALSE(toast_shown("Imported preset: Other"));
    EXPECT_TRUE(toast_starting("Failed to save imported preset: "));

    // An image watermark that is not a regular file is refused.
    fs::remove(presets_dir());
    WatermarkConfig::Image image;
    // /dev/zero is a device, not a regular file, so the watermark image check refuses it and
    // nothing named "Sneaky" is stored.
    image.path = "/dev/zero";
    p.name = "Sneaky";
    p.watermark = image;
    ASSERT_TRUE(storage::PresetStore().export_to_file(p, file));
    // The previous failure toast is closed first, so the check below can only match a toast raised
    // by this import.
    dismiss_toast();
    import_preset_file(preset_window(c), file);
    EXPECT_TRUE(testing::pump_until(
        [&] { return toast_starting("Failed to import preset: Preset error: watermark image"); }));
    EXPECT_FALSE(storage::PresetStore().load("Sneaky"));
    EXPECT_TRUE(toast_starting("Failed to import preset: Preset error: watermark image"));
}

TEST_F(GtkPresets, OutputPageShowsTheRealFolder) {
    const fs::path dir = home_ / "trip";
    fs::create_directories(dir / "day2");
    // The two files hold 3000 and 1 bytes, 3001 bytes in all, which the page shows as "2.9 KB"
    // (3001 / 1024 is about 2.93).
    std::ofstream(dir / "a.jpg") << std::string(3000, 'x');
    std::ofstream(dir / "day2" / "b.jpg") << "x";
    WindowContext& c = open();
    gtk_window_set_default_size(window_, 1100, 860);
    *c.state.loaded_files = {dir / "a.jpg", dir / "day2" / "b.jpg"};
    // The Skip behavior shows as entry 3 in the Overwrite Behavior row; picking entry 2 below sets
    // Overwrite in the job.
    c.state.job_config->overwrite_behavior = config::OverwriteBehavior::Skip;
    c.state.job_config->rename_enabled = true;
    show_step(c, StepId::Output);
    GtkWidget* page = c.pages.output.root;
    // Waits until the page has counted the loaded files and sized them.
    EXPECT_TRUE(testing::pump_until([&] {
        GtkWidget* row = row_titled(page, "Images to process");
        const char* sub = row ? adw_action_row_get_subtitle(ADW_ACTION_ROW(row)) : nullptr;
        return sub && std::string_view(sub) == "2 images (2.9 KB)";
    }));
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
    GtkWidget* location = row_titled(page, "Output Location");
    ASSERT_NE(location, nullptr);
    // With files in trip and trip/day2 and no folder chosen, the location shown is trip/processed.
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(location)),
                 (dir / "processed").c_str());
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(row_titled(page, "Overwrite Behavior"))),
              3u);
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(row_titled(page, "Images to process"))),
                 "2 images (2.9 KB)");
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), shots() / "output-page.png"));

    adw_combo_row_set_selected(ADW_COMBO_ROW(row_titled(page, "Overwrite Behavior")), 2);
    EXPECT_EQ(c.state.job_config->overwrite_behavior, config::OverwriteBehavior::Overwrite);
    *c.state.output_dir = home_ / "chosen";
    show_step(c, StepId::Output);
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(location)), (home_ / "chosen").c_str());
}

}  // namespace
}  // namespace zintavel::gtk
