// Guards for three faults of the desktop shell: window shortcuts taking
// editing keys from text fields, a second start opening a second window, and
// outside names shown as markup. Also the hand-over of opened files.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "compat/plain_text.hpp"
#include "gtk_test_support.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using testing::GtkWindowTest;
using namespace std::chrono_literals;

class GtkShellFaults : public GtkWindowTest {
  protected:
    static void act(GtkWindow* w, const char* action) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        g_action_group_activate_action(group, action, nullptr);
    }
    std::filesystem::path make_file(const std::string& name) {
        const auto p = home_ / name;
        std::ofstream(p) << "x";
        return p;
    }
    // Every label text under `root`, as shown (markup removed).
    static std::vector<std::string> shown_texts(GtkWidget* root) {
        std::vector<std::string> out;
        walk_widgets(root, [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
        });
        return out;
    }
    static bool contains(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(GtkShellFaults, TextFieldKeepsEditingKeys) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), "hello world");
    gtk_box_append(GTK_BOX(find_widget_by_type(ui.pages.workflow.root, GTK_TYPE_BOX)), entry);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(entry); }));
    *ui.state.loaded_files = {make_file("a.png"), make_file("b.png")};

    int pastes = 0, undos = 0;
    ui.services.paste_images_from_clipboard = [&](WindowContext&) { ++pastes; };
    ui.services.undo_last_batch = [&](WindowContext&) { ++undos; };

    ASSERT_TRUE(gtk_widget_grab_focus(entry));
    act(w, "deselect-all-images");
    EXPECT_TRUE(ui.state.excluded_files->empty());
    act(w, "select-all-images");
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(end - start, 11);
    act(w, "paste-images");
    act(w, "undo-last-batch");
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(undos, 0);

    // Outside a text field the keys act on the images again.
    ASSERT_TRUE(gtk_widget_grab_focus(ui.next_button));
    act(w, "deselect-all-images");
    EXPECT_EQ(ui.state.excluded_files->size(), 2u);
    act(w, "paste-images");
    act(w, "undo-last-batch");
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(undos, 1);

    // The keys stay bound to the window actions.
    GtkApplication* app = testing::test_application();
    char** accels = gtk_application_get_accels_for_action(app, "win.paste-images");
    ASSERT_NE(accels[0], nullptr);
    EXPECT_STREQ(accels[0], "<Control>v");
    g_strfreev(accels);
}

TEST_F(GtkShellFaults, SecondStartPresentsTheExistingWindow) {
    GtkApplication* app = testing::test_application();
    // Dialogs (the first-run welcome) are windows of the application too;
    // only the main windows count here.
    const auto main_windows = [app] {
        size_t n = 0;
        for (GList* l = gtk_application_get_windows(app); l; l = l->next)
            n += window_context(GTK_WINDOW(l->data)) != nullptr;
        return n;
    };
    g_application_activate(G_APPLICATION(app));
    g_application_activate(G_APPLICATION(app));
    ASSERT_EQ(main_windows(), 1u);
    GtkWindow* window = find_main_window(app);
    ASSERT_NE(window, nullptr);

    // A real second process hands its file to this instance and ends.
    const auto photo = make_file("second start.JPG");
    const char* argv[] = {ZINTAVEL_GTK_BINARY, photo.c_str(), nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");
    const auto& loaded = *window_context(window)->state.loaded_files;
    EXPECT_TRUE(testing::pump_until([&] { return !loaded.empty(); }, 30s));
    g_spawn_close_pid(pid);
    EXPECT_EQ(loaded, (std::vector<std::filesystem::path>{photo}));
    EXPECT_EQ(main_windows(), 1u);
}

// Opening from the command line or a file manager: images and folders come
// in (a folder as a dropped one), anything else is named in one toast, and
// no source the program cannot know is named.
TEST_F(GtkShellFaults, OpenTakesImagesAndFoldersAndJumpsToImages) {
    GtkApplication* app = testing::test_application();
    ASSERT_EQ(find_main_window(app), nullptr);
    const auto jpg = make_file("a.JPG"), tiff = make_file("b.TIFF");
    make_file("notes.txt");
    make_file("noext");
    GFile* files[] = {
        g_file_new_for_path(jpg.c_str()), g_file_new_for_path((home_ / "notes.txt").c_str()),
        g_file_new_for_uri("https://example.invalid/remote.png"), g_file_new_for_path(tiff.c_str()),
        g_file_new_for_path((home_ / "noext").c_str())};
    g_application_open(G_APPLICATION(app), files, 5, "");
    for (GFile* f : files)
        g_object_unref(f);

    GtkWindow* window = find_main_window(app);
    ASSERT_NE(window, nullptr);  // built by the open request
    WindowContext& ui = *window_context(window);
    EXPECT_EQ(*ui.state.loaded_files, (std::vector<std::filesystem::path>{jpg, tiff}));
    EXPECT_EQ(ui.state.wizard->current_step, 1u);
    EXPECT_TRUE(ui.state.wizard->visited[1]);
    // One toast each, in turn.
    EXPECT_TRUE(testing::pump_until([&] {
        return contains(shown_texts(ui.toast_overlay), "Not images or folders: notes.txt, noext");
    }));
    EXPECT_TRUE(testing::pump_until(
        [&] { return contains(shown_texts(ui.toast_overlay), "2 images added"); }));

    // The same files again add nothing, and say so.
    GFile* again[] = {g_file_new_for_path(jpg.c_str())};
    g_application_open(G_APPLICATION(app), again, 1, "");
    g_object_unref(again[0]);
    EXPECT_EQ(ui.state.loaded_files->size(), 2u);
    EXPECT_TRUE(testing::pump_until([&] {
        return contains(shown_texts(ui.toast_overlay), "The image was already in the list");
    }));

    // A folder brings its images, walked off the main loop.
    const auto album = home_ / "album";
    std::filesystem::create_directories(album);
    std::ofstream(album / "c.png") << "x";
    std::ofstream(album / "d.jpg") << "x";
    std::ofstream(album / "readme.txt") << "x";
    GFile* folder[] = {g_file_new_for_path(album.c_str())};
    g_application_open(G_APPLICATION(app), folder, 1, "");
    g_object_unref(folder[0]);
    ASSERT_TRUE(testing::pump_until([&] { return ui.state.loaded_files->size() == 4u; }));
    const auto& loaded = *ui.state.loaded_files;
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), album / "c.png"), loaded.end());
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), album / "d.jpg"), loaded.end());
    for (const auto& text : shown_texts(ui.toast_overlay))
        EXPECT_EQ(text.find("file manager"), std::string::npos) << text;
}

// Guards that every opened file arrives whole and nothing else does: a
// line break in a name once split it (loading b.png beside "a\nb.png", or
// the folder ".." out of "c\n..\nz.png") and a name that is not UTF-8 was
// made lossy and dropped. Both roads: an open request in this instance and
// a second start of the program with the names as arguments, some relative
// as typed in a shell ("x:y.png" was once taken for a URI and lost).
TEST_F(GtkShellFaults, OpenedNamesArriveWhole) {
    GtkApplication* app = testing::test_application();
    make_file("b.png");
    make_file("z.png");
    make_file("c");
    const std::vector<std::filesystem::path> first = {
        make_file("a\nb.png"), make_file("c\n..\nz.png"), make_file("caf\xe9 latin1.JPG")};
    std::vector<GFile*> files;
    for (const auto& p : first)
        files.push_back(g_file_new_for_path(p.c_str()));
    g_application_open(G_APPLICATION(app), files.data(), static_cast<int>(files.size()), "");
    for (GFile* f : files)
        g_object_unref(f);
    GtkWindow* window = find_main_window(app);
    ASSERT_NE(window, nullptr);
    WindowContext& ui = *window_context(window);
    EXPECT_EQ(*ui.state.loaded_files, first);
    EXPECT_TRUE(ui.state.excluded_files->empty());

    const std::vector<std::filesystem::path> second = {
        make_file("d\ne.png"), make_file("r\xe9sum\xe9.tif"),
        make_file("sp ace 'q' \"dq\" $HOME \\b.png"), make_file("-lead.png"), make_file("x:y.png")};
    const char* argv[] = {ZINTAVEL_GTK_BINARY,
                          second[0].c_str(),
                          second[1].c_str(),
                          "sp ace 'q' \"dq\" $HOME \\b.png",
                          "--",
                          "-lead.png",
                          "x:y.png",
                          nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(home_.c_str(), const_cast<char**>(argv), nullptr,
                              G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");
    const auto& loaded = *ui.state.loaded_files;
    EXPECT_TRUE(testing::pump_until([&] { return loaded.size() > first.size(); }, 30s));
    g_spawn_close_pid(pid);
    auto all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(loaded, all);
    for (const auto& text : shown_texts(ui.toast_overlay))
        EXPECT_EQ(text.find("Not an image"), std::string::npos) << text;
}

TEST_F(GtkShellFaults, OutsideTextIsNeverMarkup) {
    GtkWindow* w = build_ui(testing::test_application());
    WindowContext& ui = *window_context(w);
    const std::string name = "Tom & Jerry <b>x</b> <broken";
    GtkWidget* box = find_widget_by_type(ui.pages.workflow.root, GTK_TYPE_BOX);

    GtkWidget* group = compat::preferences_group_new(name.c_str(), name.c_str());
    GtkWidget* list = gtk_list_box_new();
    GtkWidget* row = compat::action_row_new(name.c_str(), name.c_str());
    gtk_list_box_append(GTK_LIST_BOX(list), row);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), list);
    gtk_box_append(GTK_BOX(box), group);
    GtkWidget* status = adw_status_page_new();
    compat::status_page_set_title(status, name);
    compat::status_page_set_description(status, name);
    gtk_box_append(GTK_BOX(box), status);
    show_toast(ui.toast_overlay, name);
    testing::pump_until([&] { return contains(shown_texts(ui.toast_overlay), name); });

    EXPECT_EQ(compat::row_get_title(row), name);
    for (GtkWidget* root : {row, group, status}) {
        const auto texts = shown_texts(root);
        EXPECT_GE(std::count(texts.begin(), texts.end(), name), root == status ? 2 : 1);
    }
    const auto row_texts = shown_texts(row);  // title and subtitle
    EXPECT_EQ(std::count(row_texts.begin(), row_texts.end(), name), 2);
    EXPECT_TRUE(contains(shown_texts(ui.toast_overlay), name));
}

}  // namespace
}  // namespace zintavel::gtk
