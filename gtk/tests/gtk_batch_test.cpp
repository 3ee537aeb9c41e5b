// A desktop batch on a real window and the real engine: the processing page,
// the results page, the history entry, undo into the (private) trash, the
// "Files Already Exist" question with each answer, the error pause, and a
// window closed mid-run.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>

#include "batch/batch_run.hpp"
#include "compat/navigation_view.hpp"
#include "compat/toast_line.hpp"
#include "gtk_test_support.hpp"
#include "image_fixtures.hpp"
#include "pages/images_grid.hpp"
#include "state/job/batch_report.hpp"
#include "state/texts/user_files.hpp"
#include "state/texts/wording.hpp"
#include "storage/history_store.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkWindowTest;

class GtkBatchRun : public GtkWindowTest {
  protected:
    void SetUp() override {
        GtkWindowTest::SetUp();
        photos_ = home_ / "photos";
        window_ = GTK_WINDOW(adw_application_window_new(testing::test_application()));
        gtk_window_set_default_size(window_, 900, 700);
        nav_ = compat::navigation_view_new();
        images_ = steps::build_images_view(state_);
        compat::navigation_view_add(
            nav_, compat::navigation_page_new(images_.stack, "Add Images", "step-images"));
        overlay_ = adw_toast_overlay_new();
        adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(overlay_), nav_);
        adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), overlay_);
        gtk_window_present(window_);

        host_.window = window_;
        host_.nav_view = nav_;
        host_.toast_overlay = overlay_;
        host_.state = state_;
        host_.set_running = [this](bool running) { running_.push_back(running); };
        host_.set_subtitle = [this](const char* s) { subtitle_ = s; };
        host_.desktop.notify = [this](const std::string& id, const std::string& title,
                                      const std::string& body) {
            notifications_.push_back(id + "|" + title + "|" + body);
        };
        host_.desktop.open_folder = [this](const fs::path& p) { opened_.push_back(p); };
        host_.desktop.play_completion_sound = [this] { ++sounds_; };
        host_.desktop.trash = [this](const fs::path& p) -> Result<void> {
            trashed_.push_back(p);
            std::error_code ec;
            fs::remove(p, ec);
            return {};
        };
    }

    void load(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            ASSERT_TRUE(testing::write_test_image(photos_ / n));
            state_.loaded_files->push_back(photos_ / n);
        }
        steps::refresh_images_view(images_.stack, state_);
    }

    std::string shown_tag() const {
        GtkWidget* page = compat::navigation_view_get_visible_page(nav_);
        return page ? compat::navigation_page_get_tag(page) : "";
    }
    bool wait_for_results(std::chrono::milliseconds limit = 30s) {
        return testing::pump_until([&] { return shown_tag() == "results"; }, limit);
    }
    AdwMessageDialog* open_alert() const {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            Ref<GObject> w = Ref<GObject>::adopt(G_OBJECT(g_list_model_get_item(windows, i)));
            if (ADW_IS_MESSAGE_DIALOG(w.get()) && gtk_widget_get_visible(GTK_WIDGET(w.get())))
                return ADW_MESSAGE_DIALOG(w.get());
        }
        return nullptr;
    }
    static std::vector<std::string> labels(GtkWidget* root) {
        std::vector<std::string> out;
        walk_widgets(root, [&](GtkWidget* w) {
            if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
        });
        return out;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    void snapshot(const char* name) {
        if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
            testing::pump_until([&] { return steps::thumbnails_pending(images_.stack) == 0; });
            testing::pump_for(1000ms);
            testing::save_snapshot_png(GTK_WIDGET(window_), fs::path(dir) / name);
        }
    }

    AppState state_;
    fs::path photos_;
    GtkWindow* window_ = nullptr;
    GtkWidget* nav_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    steps::ImagesView images_;
    BatchHost host_;
    std::vector<bool> running_;
    std::string subtitle_;
    std::vector<std::string> notifications_;
    std::vector<fs::path> opened_;
    std::vector<fs::path> trashed_;
    int sounds_ = 0;
};

TEST_F(GtkBatchRun, RunsToResultsRecordsHistoryAndUndoes) {
    load({"a.jpg", "b.png", "c.jpg"});
    state_.job_config->resize_width = 32;
    snapshot("images-page.png");
    run_processing(host_);
    EXPECT_EQ(shown_tag(), "processing");
    EXPECT_TRUE(batch_running(window_));
    ASSERT_TRUE(wait_for_results());
    EXPECT_FALSE(batch_running(window_));
    EXPECT_EQ(running_, (std::vector<bool>{true, false}));  // locked for the run only
    EXPECT_EQ(subtitle_, "Processing Complete");
    snapshot("results-page.png");

    const fs::path out = photos_ / "processed";
    for (const char* n : {"a.jpg", "b.png", "c.jpg"})
        EXPECT_TRUE(fs::exists(out / n)) << n;
    const auto shown = labels(nav_);
    EXPECT_TRUE(has(shown, "Processing Complete"));
    EXPECT_TRUE(has(shown, "3 images"));

    // The entry names the real output folder although none was chosen.
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u);
    EXPECT_EQ(history->back().output_dir, out.string());
    EXPECT_EQ(history->back().input_dir, photos_.string());
    EXPECT_EQ(history->back().succeeded, 3u);
    EXPECT_EQ(history->back().output_files.size(), 3u);

    // Completion: a notification by default, no sound, no folder.
    ASSERT_EQ(notifications_.size(), 1u);
    EXPECT_TRUE(
        notifications_[0].starts_with("batch-complete|Zintavel - Processing Complete|3 "
                                      "images processed"));
    EXPECT_EQ(sounds_, 0);
    EXPECT_TRUE(opened_.empty());

    // "Open Output Folder" opens the folder the batch wrote into.
    GtkWidget* open_row = nullptr;
    walk_widgets(nav_, [&](GtkWidget* w) {
        if (ADW_IS_ACTION_ROW(w) && std::string_view(adw_preferences_row_get_title(
                                        ADW_PREFERENCES_ROW(w))) == "Open Output Folder")
            open_row = w;
    });
    ASSERT_TRUE(open_row);
    g_signal_emit_by_name(open_row, "activated");
    EXPECT_EQ(opened_, (std::vector<fs::path>{out}));

    // Undo leaves alone a file changed since the batch.
    std::ofstream(out / "b.png", std::ios::app) << "edited";
    undo_last_batch(host_);
    EXPECT_EQ(trashed_.size(), 2u);
    EXPECT_TRUE(fs::exists(out / "b.png"));
    EXPECT_FALSE(fs::exists(out / "a.jpg"));
    EXPECT_TRUE(fs::exists(photos_ / "a.jpg"));  // sources untouched
}

// A batch where images failed once ended on a green check and "Processing
// Complete", its errors folded away below the fold, raw decoder text in them
// and "Done" in the log for the failed image.
TEST_F(GtkBatchRun, FailuresLeadTheResultsToastAndLog) {
    load({"a.jpg", "b.png", "c.jpg"});
    std::ofstream(photos_ / "fake.jpg") << "not a picture at all";
    std::string jpeg;
    ASSERT_TRUE(testing::write_test_image(photos_ / "whole.jpg", 400, 300));
    {
        std::ifstream in(photos_ / "whole.jpg", std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(photos_ / "cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 3);
    state_.loaded_files->push_back(photos_ / "fake.jpg");
    state_.loaded_files->push_back(photos_ / "cut.jpg");
    steps::refresh_images_view(images_.stack, state_);
    run_processing(host_);
    ASSERT_TRUE(wait_for_results());

    const auto shown = labels(nav_);
    EXPECT_FALSE(has(shown, "Processing Complete"));
    EXPECT_TRUE(has(shown, "Processing Finished with Errors"));
    EXPECT_TRUE(has(shown, "3 of 5 images processed, 2 failed"));
    EXPECT_EQ(subtitle_, "Processing Finished with Errors");
    // The warning sign, not the check.
    bool warning = false, check = false;
    walk_widgets(nav_, [&](GtkWidget* w) {
        if (!GTK_IS_IMAGE(w) ||
            (!gtk_widget_has_css_class(w, "warning") && !gtk_widget_has_css_class(w, "success")))
            return;
        const char* icon = gtk_image_get_icon_name(GTK_IMAGE(w));
        warning = warning || (icon && std::string_view(icon) == "dialog-warning-symbolic");
        check = check || (icon && std::string_view(icon) == "emblem-ok-symbolic");
    });
    EXPECT_TRUE(warning);
    EXPECT_FALSE(check);

    // The errors are open, in plain words, and come before the figures.
    GtkWidget* expander = nullptr;
    walk_widgets(nav_, [&](GtkWidget* w) {
        if (ADW_IS_EXPANDER_ROW(w)) expander = w;
    });
    ASSERT_TRUE(expander);
    EXPECT_TRUE(adw_expander_row_get_expanded(ADW_EXPANDER_ROW(expander)));
    std::map<std::string, std::string> rows;
    walk_widgets(expander, [&](GtkWidget* w) {
        if (ADW_IS_ACTION_ROW(w))
            rows[adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w))] =
                adw_action_row_get_subtitle(ADW_ACTION_ROW(w));
    });
    EXPECT_EQ(rows["fake.jpg"], "Not an image file");
    EXPECT_EQ(rows["cut.jpg"], "The file is damaged or incomplete");
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(expander); }));
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t top;
    ASSERT_TRUE(gtk_widget_compute_point(expander, GTK_WIDGET(window_), &origin, &top));
    EXPECT_LT(top.y, 700.0f / 2);  // in view, in the window's upper half

    // The toast counts the failures; the log says which image failed and why.
    EXPECT_TRUE(testing::pump_until(
        [&] { return has(labels(overlay_), "3 of 5 images processed, 2 failed"); }));
    bool logged = false;
    for (const auto& line : shown) {
        EXPECT_FALSE(line.find("fake.jpg - Done") != std::string::npos) << line;
        logged = logged || (line.find("fake.jpg - Failed: Not an image file") != std::string::npos);
    }
    EXPECT_TRUE(logged);
    ASSERT_EQ(notifications_.size(), 1u);
    EXPECT_NE(notifications_[0].find("3 of 5 images processed, 2 failed"), std::string::npos);

    if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
        testing::pump_for(1000ms);
        testing::save_snapshot_png(GTK_WIDGET(window_),
                                   fs::path(dir) / "results-failures-light.png");
        AdwStyleManager* style = adw_style_manager_get_default();
        adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_DARK);
        testing::pump_for(1000ms);
        testing::save_snapshot_png(GTK_WIDGET(window_),
                                   fs::path(dir) / "results-failures-dark.png");
        adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
    }
}

// A history.json that cannot be read once made the batch's entry vanish
// without a word: the batch's results say so, and the file is left alone.
TEST_F(GtkBatchRun, UnreadableHistoryIsSaidAndLeftAlone) {
    const std::string broken = "[{\"timestamp\": ";
    write_config_file("history.json", broken);
    load({"a.png"});
    run_processing(host_);
    ASSERT_TRUE(wait_for_results());
    EXPECT_TRUE(has(labels(nav_), kHistoryUnreadableText));
    std::ifstream in(config_dir() / "history.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
}

TEST_F(GtkBatchRun, SettingsAskForSoundAndFolder) {
    write_config_file("config.json",
                      R"({"notify_on_completion": false, "play_completion_sound": true,
                          "auto_open_output": true})");
    load({"a.png"});
    const fs::path chosen = home_ / "out";
    *state_.output_dir = chosen;
    run_processing(host_);
    ASSERT_TRUE(wait_for_results());
    EXPECT_TRUE(notifications_.empty());
    EXPECT_EQ(sounds_, 1);
    EXPECT_EQ(opened_, (std::vector<fs::path>{chosen}));
    EXPECT_TRUE(fs::exists(chosen / "a.png"));
}

TEST_F(GtkBatchRun, ExistingFilesQuestionWithEachAnswer) {
    load({"a.png", "b.png"});
    struct Case {
        const char* response;
        bool a_replaced;
        bool renamed_copy;
    } cases[] = {{"skip", false, false}, {"overwrite", true, false}, {"rename", false, true}};
    for (const auto& c : cases) {
        const fs::path out = photos_ / "processed";
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(out / "a.png") << "old";
        run_processing(host_);
        AdwMessageDialog* alert = open_alert();
        ASSERT_TRUE(alert) << c.response;
        EXPECT_STREQ(adw_message_dialog_get_heading(alert), "Files Already Exist");
        EXPECT_STREQ(adw_message_dialog_get_body(alert),
                     "1 file already exists in the output folder:\n\na.png");
        EXPECT_STREQ(adw_message_dialog_get_default_response(alert), "rename");
        EXPECT_STREQ(adw_message_dialog_get_close_response(alert), "rename");
        EXPECT_FALSE(batch_running(window_));  // nothing starts before the answer
        if (std::string_view(c.response) == "skip") snapshot("existing-files-prompt.png");
        adw_message_dialog_response(alert, c.response);
        ASSERT_TRUE(wait_for_results()) << c.response;
        EXPECT_EQ(fs::file_size(out / "a.png") != 3, c.a_replaced) << c.response;
        EXPECT_EQ(fs::exists(out / "a_1.png"), c.renamed_copy) << c.response;
        EXPECT_TRUE(fs::exists(out / "b.png"));
        compat::navigation_view_pop(nav_);
    }
}

// The output folder set to the input folder with Overwrite: every image is
// refused, and the page once said only "The image could not be processed".
// It now says the output would replace the original and what to choose
// instead; the sources stay as they were.
TEST_F(GtkBatchRun, OutputIntoTheSourceFolderSaysWhyAndKeepsTheSources) {
    load({"a.png", "b.png"});
    std::map<std::string, std::string> before;
    const auto read = [&](const char* n) {
        std::ifstream in(photos_ / n, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* n : {"a.png", "b.png"})
        before[n] = read(n);
    *state_.output_dir = photos_;
    state_.job_config->overwrite_behavior = config::OverwriteBehavior::Overwrite;
    run_processing(host_);
    ASSERT_TRUE(wait_for_results());
    const std::string why =
        "The output would replace the original image. Choose a different output folder, or "
        "rename the outputs";
    const auto shown = labels(nav_);
    EXPECT_TRUE(has(shown, "2 errors occurred"));
    for (const char* n : {"a.png", "b.png"}) {
        EXPECT_TRUE(has(shown, n));  // its row, with the reason under it
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& line) {
            return line.ends_with(std::string("] ") + n + " - Failed: " + why);
        })) << n;
        EXPECT_EQ(read(n), before[n]) << n;
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), why), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(photos_), fs::directory_iterator()), 2);
    snapshot("results-output-is-source.png");
}

// Every output already there and "Skip Existing" chosen: the batch once
// read "Processing Complete, 3 images processed" with an Undo button, the
// completion sound and notification, though it wrote nothing.
TEST_F(GtkBatchRun, AllSkippedSaysNothingWasProcessed) {
    write_config_file("config.json", R"({"play_completion_sound": true})");
    load({"a.png", "b.png", "c.png"});
    const fs::path out = photos_ / "processed";
    fs::create_directories(out);
    for (const char* n : {"a.png", "b.png", "c.png"})
        std::ofstream(out / n) << "old";
    run_processing(host_);
    AdwMessageDialog* alert = open_alert();
    ASSERT_TRUE(alert);
    adw_message_dialog_response(alert, "skip");
    ASSERT_TRUE(wait_for_results());
    const std::string said = "Nothing processed: 3 images skipped (already exist)";
    const auto shown = labels(nav_);
    EXPECT_TRUE(has(shown, "Nothing Processed"));
    EXPECT_TRUE(has(shown, "3 images skipped (already exist)"));
    EXPECT_FALSE(has(shown, "Processing Complete"));
    EXPECT_EQ(subtitle_, "Nothing Processed");
    // No success check on the page.
    walk_widgets(nav_, [&](GtkWidget* w) {
        if (GTK_IS_IMAGE(w)) {
            EXPECT_FALSE(gtk_widget_has_css_class(w, "success"));
        }
    });
    AdwToast* toast = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (toast = compat::toast_line_shown(overlay_)); }));
    EXPECT_EQ(std::string(adw_toast_get_title(toast)), said);
    EXPECT_EQ(adw_toast_get_button_label(toast), nullptr) << "an Undo with nothing to undo";
    EXPECT_TRUE(notifications_.empty());
    EXPECT_EQ(sounds_, 0);
    for (const char* n : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(fs::file_size(out / n), 3u) << n;  // left as they were
    snapshot("results-all-skipped.png");
}

// Outputs larger than their sources once read "Space saved -356.3%" under a
// success mark, and "-356% space saved" in the toast.
TEST_F(GtkBatchRun, LargerOutputsSayHowMuchLarger) {
    load({"a.png", "b.png"});
    state_.job_config->convert_enabled = true;
    state_.job_config->convert_format = ImageFormat::Bmp;  // uncompressed: larger
    run_processing(host_);
    ASSERT_TRUE(wait_for_results());
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history && history->size() == 1);
    const auto& entry = history->back();
    ASSERT_GT(entry.total_output_bytes, entry.total_input_bytes);
    const auto grew = growth_text(entry.total_input_bytes, entry.total_output_bytes);
    ASSERT_TRUE(grew);
    std::map<std::string, std::string> rows;
    walk_widgets(nav_, [&](GtkWidget* w) {
        if (ADW_IS_ACTION_ROW(w))
            rows[adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w))] =
                adw_action_row_get_subtitle(ADW_ACTION_ROW(w));
    });
    EXPECT_EQ(rows.count("Space saved"), 0u);
    EXPECT_EQ(rows["Size change"], *grew);
    GtkWidget* results = compat::navigation_view_find_page(nav_, "results");
    ASSERT_TRUE(results);
    for (const auto& label : labels(results)) {
        const size_t minus = label.find('-');
        EXPECT_FALSE(minus != std::string::npos && minus + 1 < label.size() &&
                     std::isdigit(static_cast<unsigned char>(label[minus + 1])))
            << label;  // no negative figure
    }
    AdwToast* toast = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (toast = compat::toast_line_shown(overlay_)); }));
    EXPECT_EQ(std::string(adw_toast_get_title(toast)), "2 images processed, output " + *grew);
    EXPECT_STREQ(adw_toast_get_button_label(toast), "Undo");
    snapshot("results-larger-outputs.png");
}

TEST_F(GtkBatchRun, ErrorPauseIsVisibleAndResumes) {
    write_config_file("config.json",
                      R"({"error_behavior": "PauseOnError", "thread_count": {"Manual": 1}})");
    load({"b.png", "c.png"});
    std::ofstream(photos_ / "a.png") << "not a picture";
    state_.loaded_files->insert(state_.loaded_files->begin(), photos_ / "a.png");
    run_processing(host_);
    GtkWidget* resume = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] {
            resume = nullptr;
            walk_widgets(nav_, [&](GtkWidget* w) {
                if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                    std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == "Resume")
                    resume = w;
            });
            return resume != nullptr;
        },
        30s));
    EXPECT_TRUE(gtk_widget_has_css_class(resume, "suggested-action"));
    GtkWidget* why = find_widget_by_name(nav_, "processing-paused-label");
    ASSERT_TRUE(why);
    EXPECT_TRUE(gtk_widget_get_child_visible(gtk_widget_get_parent(gtk_widget_get_parent(why))));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(why)), paused_by_error_text("a.png").c_str());
    // One by one the image an error paused on is announced before it ran:
    // its line must not read "Done", and says it failed while the pause lasts.
    for (const auto& line : labels(nav_))
        EXPECT_EQ(line.find("a.png - Done"), std::string::npos) << line;
    EXPECT_TRUE(testing::pump_until(
        [&] { return has(labels(nav_), "[1/3] a.png - Failed: Not an image file"); }));
    snapshot("processing-paused.png");
    // A short look: a paused batch does not go on by itself.
    testing::pump_for(300ms);
    EXPECT_EQ(shown_tag(), "processing");  // still waiting
    g_signal_emit_by_name(resume, "clicked");
    ASSERT_TRUE(wait_for_results());
    const auto shown = labels(nav_);
    EXPECT_TRUE(has(shown, "2 images"));
    EXPECT_TRUE(has(shown, "1 error occurred"));
    EXPECT_TRUE(has(shown, "a.png"));
    EXPECT_TRUE(has(shown, "[1/3] a.png - Failed: Not an image file"));
    EXPECT_TRUE(has(shown, "[3/3] c.png - Done"));  // the last line, written at the end
}

// A damaged image that runs last once ended the batch unpaused ("3 of 4
// images processed, 1 failed"): the pause holds whatever the order, one by
// one (the damaged file last in the list) and on a pool (a small file runs
// last, the pool starting with the largest).
TEST_F(GtkBatchRun, ErrorPauseHoldsWhenTheFailingImageRunsLast) {
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string(threads) + " workers");
        write_config_file("config.json",
                          std::string(R"({"error_behavior": "PauseOnError", "thread_count": )") +
                              R"({"Manual": )" + threads + "}}");
        state_.loaded_files->clear();
        for (const char* n : {"b.png", "c.png", "d.png"}) {
            ASSERT_TRUE(testing::write_test_image(photos_ / n, 400, 300));
            state_.loaded_files->push_back(photos_ / n);
        }
        std::ofstream(photos_ / "z.png") << "not a picture";
        state_.loaded_files->push_back(photos_ / "z.png");
        steps::refresh_images_view(images_.stack, state_);
        run_processing(host_);
        // Only the page on top: an earlier round's pages are below it.
        const auto shown = [&] { return compat::navigation_view_get_visible_page(nav_); };
        const auto resume = [&] {
            GtkWidget* found = nullptr;
            walk_widgets(shown(), [&](GtkWidget* w) {
                if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                    std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == "Resume")
                    found = w;
            });
            return found;
        };
        ASSERT_TRUE(testing::pump_until([&] { return resume() != nullptr; }, 30s));
        testing::pump_for(300ms);
        EXPECT_EQ(shown_tag(), "processing");  // still paused, not ended
        // The log names the failure while the batch waits on it, not only
        // after Resume; one by one it comes last, on a pool wherever it ran.
        const auto log = labels(shown());
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.ends_with("] z.png - Failed: Not an image file");
        }));
        if (std::string_view(threads) == "1") {
            EXPECT_TRUE(has(log, "[4/4] z.png - Failed: Not an image file"));
        }
        EXPECT_TRUE(has(log, paused_by_error_text("z.png")));
        ASSERT_TRUE(resume());
        g_signal_emit_by_name(resume(), "clicked");
        ASSERT_TRUE(wait_for_results());
        EXPECT_TRUE(has(labels(shown()), "1 error occurred"));
        fs::remove_all(photos_ / "processed");
    }
}

TEST_F(GtkBatchRun, ClosingMidRunCancelsAndRecordsWhatWasDone) {
    // The broken second image pauses the batch, so the close always finds it
    // unfinished, however long the main loop takes to see the first image.
    write_config_file("config.json",
                      R"({"error_behavior": "PauseOnError", "thread_count": {"Manual": 1}})");
    std::vector<const char*> names;
    static const char* kNames[] = {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png",
                                   "p5.png", "p6.png", "p7.png", "p8.png", "p9.png"};
    for (const char* n : kNames) {
        if (std::string_view(n) == "p1.png")
            std::ofstream(photos_ / n) << "not a picture";
        else
            ASSERT_TRUE(testing::write_test_image(photos_ / n, 1600, 1200));
        state_.loaded_files->push_back(photos_ / n);
    }
    state_.job_config->convert_enabled = true;
    state_.job_config->convert_format = ImageFormat::WebP;
    run_processing(host_);
    ASSERT_TRUE(testing::pump_until(
        [&] { return !labels(nav_).empty() && has(labels(nav_), "[1/10] p0.png - Done"); }));
    bool closed = false;
    ASSERT_TRUE(finish_batch_before_close(window_, [&] { closed = true; }));
    ASSERT_TRUE(testing::pump_until([&] { return closed; }, 30s));
    EXPECT_NE(shown_tag(), "results");  // no page for a closing window
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u);
    const auto& e = history->back();
    EXPECT_TRUE(e.interrupted);
    EXPECT_LE(e.succeeded, 1u);
    EXPECT_EQ(e.output_files.size(), e.succeeded);
    for (const auto& f : e.output_files)
        EXPECT_GT(fs::file_size(f), 0u) << f;
    // Nothing half-written: every file in the folder is a recorded output. A
    // close that comes before the first image may leave no folder at all.
    size_t files = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(photos_ / "processed", ec)) {
        ++files;
        EXPECT_NE(std::find(e.output_files.begin(), e.output_files.end(), entry.path().string()),
                  e.output_files.end())
            << entry.path();
    }
    EXPECT_EQ(files, e.output_files.size());
}

}  // namespace
}  // namespace zintavel::gtk
