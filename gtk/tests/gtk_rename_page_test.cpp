// The Rename page in the real window: rules typed into its entries reach the
// job settings and, one debounce later, the preview list; the find pattern
// is checked with the batch's limits; chips insert at the cursor; the page
// shows the job's settings each time it comes up.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>

#include "compat/spin_row.hpp"
#include "engine/executor.hpp"
#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
#include "gtk_test_support.hpp"
#include "image_fixtures.hpp"
#include "metadata/exif_file.hpp"
#include "pages/rename_preview_view.hpp"
#include "state/job/batch_job.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The file name a run of `config` writes for each file, from the batch's
// own choice between copying and encoding.
std::vector<std::string> batch_names(const std::vector<fs::path>& files, const JobConfig& config) {
    const ProcessingJob job = build_processing_job(files, fs::path("/out"), config);
    std::vector<std::string> out;
    for (size_t i = 0; i < files.size(); ++i) {
        const ImageSource source = ImageSource::from_path(files[i]);
        const fs::path path =
            takes_copy_path(job, source)
                ? copied_output_path(job, source, i)
                : encoded_output_path(job, source, output_format_for(job, source), i, {16, 16});
        out.push_back(path.filename().string());
    }
    return out;
}

std::vector<std::string> preview_names(const RenamePreview& preview) {
    std::vector<std::string> out;
    for (const auto& row : preview.rows)
        out.push_back(row.new_name);
    return out;
}

// A 16 x 16 JPEG taken on 2024-03-15 with a "Cam 5", and a PNG without EXIF.
void write_photos(const fs::path& tagged, const fs::path& plain) {
    exif::Block block{exif::ByteOrder::Big, {}};
    block.add(
        {exif::kTagModel, exif::kTypeAscii, 6, std::string("Cam 5\0", 6), exif::Ifd::Primary});
    block.add({exif::kTagDateTimeOriginal, exif::kTypeAscii, 20,
               std::string("2024:03:15 14:22:01\0", 20), exif::Ifd::Exif});
    ASSERT_TRUE(testing::write_test_image(tagged, 16, 16));
    ASSERT_TRUE(exif::write_exif(tagged, block));
    ASSERT_TRUE(testing::write_test_image(plain, 16, 16));
}

// Copies of the two photos in `in` under the given names: PNG names get the
// PNG, the others the tagged JPEG.
std::vector<fs::path> photos_named(const fs::path& in, std::initializer_list<const char*> names) {
    std::vector<fs::path> files;
    for (const char* name : names) {
        const bool png =
            std::string_view(name).ends_with("png") || std::string_view(name).ends_with("PNG");
        fs::copy_file(in / (png ? "plain.png" : "tagged.jpg"), in / name);
        files.push_back(in / name);
    }
    return files;
}

class GtkRenamePage : public testing::GtkWindowTest {
  protected:
    WindowContext& open_on_rename(const std::vector<fs::path>& files) {
        window_ = build_ui(testing::test_application());
        WindowContext& c = *window_context(window_);
        *c.state.loaded_files = files;
        c.state.job_config->rename_enabled = true;
        show_step(c, StepId::Rename);
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(page()); }));
        EXPECT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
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
    steps::RenamePreviewView& view() { return *steps::find_rename_preview(page()); }
    // Sets an entry as a keystroke would and waits for the preview it asks for.
    void type_and_wait(GtkWidget* entry, const std::string& text) {
        const auto key = Clock::now();
        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
        ASSERT_TRUE(testing::pump_until([&] { return view().timings().requested > key; }, 30s));
        // The rows on screen take the names at the next layout.
        ASSERT_TRUE(testing::wait_frames(page()));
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
    ASSERT_TRUE(testing::pump_until([&] { return shown_names()[0] != "beach day.jpg"; }, 30s));
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"trip_beach day_1.jpg", "trip_city_1.png"}));

    // A drop-down refreshes at once.
    adw_combo_row_set_selected(ADW_COMBO_ROW(row_titled("Replace Spaces")), 2);
    // The job's names change at once, before any timer could run.
    EXPECT_EQ(window_context(window_)->state.job_config->rename_replace_spaces,
              SpaceReplacement::Hyphen);
    ASSERT_TRUE(
        testing::pump_until([&] { return shown_names()[0] == "trip_beach-day_1.jpg"; }, 30s));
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
    EXPECT_EQ(c.state.job_config->rename_template, "{name}_{counter:4}.{ext}");

    // Settings changed elsewhere (a preset, a queued batch) show when the page comes back.
    show_step(c, StepId::Workflow);
    c.state.job_config->rename_prefix = "from_preset_";
    c.state.job_config->rename_case = CaseMode::Upper;
    c.state.job_config->rename_template.clear();
    c.state.job_config->rename_find.clear();
    show_step(c, StepId::Rename);
    testing::drain_main_loop();
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(row_titled("Prefix"))), "from_preset_");
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(row_titled("Case Conversion"))), 2u);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find)), "");
    EXPECT_FALSE(gtk_widget_has_css_class(find, "error"));
    ASSERT_TRUE(testing::pump_until(
        [&] { return shown_names() == std::vector<std::string>{"FROM_PRESET_A.jpg"}; }, 30s));
}

// Every row shows the name the batch writes for its file, whether the batch
// copies the file or encodes it, with EXIF values once they are read; the
// rows on screen are the first rows, and stay so as the settings change.
TEST_F(GtkRenamePage, EveryRowIsTheNameTheBatchWrites) {
    const fs::path in = home_ / "in";
    write_photos(in / "tagged.jpg", in / "plain.png");
    const std::vector<fs::path> files =
        photos_named(in, {"IMG 0001.JPG", "IMG 0002.jpeg", "Beach Day.JPG", "scan.png",
                          "IMG 0001.png", "Family (2).jpg", "notes.PNG"});
    WindowContext& c = open_on_rename(files);
    JobConfig& job = *c.state.job_config;
    g_signal_emit_by_name(button_labelled("Show all"), "clicked");
    struct Case {
        const char* what;
        std::function<void(JobConfig&)> set;
        const char* entry;  // typed last, so the preview follows a keystroke
        const char* text;
    };
    const std::vector<Case> cases = {
        {"prefix only: files are copied",
         [](JobConfig& j) {
             j.resize_enabled = false;
             j.compress_enabled = false;
             j.output_dpi = 0;
         },
         "Prefix", "trip_"},
        {"find and replace, title case",
         [](JobConfig& j) {
             j.rename_case = CaseMode::Title;
             j.rename_find = "IMG (\\d+)";
         },
         "Replace with", "photo-$1"},
        {"counter and spaces",
         [](JobConfig& j) {
             j.rename_counter_enabled = true;
             j.rename_counter_padding = 4;
             j.rename_replace_spaces = SpaceReplacement::Underscore;
         },
         "Suffix", "_x"},
        {"EXIF template",
         [](JobConfig& j) {
             j.rename_counter_enabled = false;
             j.rename_case = CaseMode::Unchanged;
         },
         "Template", "{exif_date}_{camera}_{name}.{original_ext}"},
        {"EXIF template, converted to WebP",
         [](JobConfig& j) {
             j.convert_enabled = true;
             j.convert_format = ImageFormat::WebP;
         },
         "Template", "{exif_date}_{name}_{counter:3}"},
        {"resized, no template", [](JobConfig& j) { j.resize_enabled = true; }, "Template", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.set(job);
        type_and_wait(row_titled(k.entry), k.text);
        // The first refresh after a new template may wait for the EXIF values.
        ASSERT_TRUE(testing::pump_until([&] { return view().last().facts_missing.empty(); }, 30s));
        const auto expected = batch_names(files, job);
        EXPECT_EQ(preview_names(view().last()), expected);
        // The rows on screen take the names at a later layout.
        testing::pump_until([&] { return shown_names() == expected; }, 30s);
        EXPECT_EQ(shown_names(), expected);
        if (std::string_view(k.text).find("{exif_date}") != std::string_view::npos) {
            EXPECT_NE(expected[0].find("2024-03-15"), std::string::npos) << expected[0];
        }
    }
    // Each file's EXIF values were read once, across two templates.
    EXPECT_EQ(view().files_read(), files.size());
}

// Once the preview named {width} and {height} 0x0 while the batch wrote the
// real sizes: the preview names each file with the size the batch writes,
// resized, turned upright, or as stored when the file is copied.
TEST_F(GtkRenamePage, SizesInNamesAreTheSizesWritten) {
    const fs::path in = home_ / "in";
    const std::vector<fs::path> files = {in / "wide.jpg", in / "portrait.jpg", in / "small.png"};
    ASSERT_TRUE(testing::write_test_image(files[0], 320, 200));
    ASSERT_TRUE(testing::write_test_image(files[1], 120, 90));
    exif::Block turned;
    turned.set_u16(exif::Ifd::Primary, exif::kTagOrientation, 6);
    ASSERT_TRUE(exif::write_exif(files[1], turned));
    ASSERT_TRUE(testing::write_test_image(files[2], 40, 30));
    WindowContext& c = open_on_rename(files);
    JobConfig& job = *c.state.job_config;
    type_and_wait(row_titled("Template"), "{name}_{width}x{height}");
    struct Case {
        const char* what;
        std::function<void(JobConfig&)> set;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"half of each",
         [](JobConfig& j) {
             j.resize_enabled = true;
             j.resize_unit = ResizeUnit::Percent;
             j.resize_width_percent = j.resize_height_percent = 50;
         },
         {"wide_160x100.jpg", "portrait_45x60.jpg", "small_20x15.png"}},
        {"100 wide, smaller ones kept",
         [](JobConfig& j) {
             j.resize_unit = ResizeUnit::Pixels;
             j.resize_width = 100, j.resize_height = 0, j.allow_upscale = false;
         },
         {"wide_100x63.jpg", "portrait_90x120.jpg", "small_40x30.png"}},
        {"copied as stored",
         [](JobConfig& j) { j.resize_enabled = j.compress_enabled = j.metadata_enabled = false; },
         {"wide_320x200.jpg", "portrait_120x90.jpg", "small_40x30.png"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.set(job);
        const auto key = Clock::now();
        view().refresh();
        ASSERT_TRUE(testing::pump_until([&] { return view().timings().requested > key; }, 30s));
        ASSERT_TRUE(testing::pump_until([&] { return view().last().facts_missing.empty(); }, 30s));
        EXPECT_EQ(preview_names(view().last()), k.names);
        if (const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR"); dir && &k == &cases[0]) {
            testing::pump_until([&] { return shown_names() == k.names; }, 30s);
            ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
            ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_),
                                                   fs::path(dir) / "rename-sizes.png"));
        }

        const fs::path out = home_ / "out";
        fs::remove_all(out);
        auto result = PipelineExecutor().execute(build_processing_job(files, out, job),
                                                 [](ProgressUpdate) {});
        ASSERT_TRUE(result);
        std::vector<std::string> written;
        for (const auto& f : result->output_files)
            written.push_back(fs::path(f).filename().string());
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = k.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
    }
}

// Every chip and typed template names files that end in the output's
// extension, on screen and on disk; clashing names keep it too (never ".bin").
TEST_F(GtkRenamePage, TemplateNamesEndInTheOutputExtension) {
    const fs::path in = home_ / "in";
    write_photos(in / "tagged.jpg", in / "plain.png");
    const std::vector<fs::path> files =
        photos_named(in, {"IMG 1.JPG", "IMG 2.jpeg", "scan.png", "notes.PNG"});
    WindowContext& c = open_on_rename(files);
    JobConfig& job = *c.state.job_config;
    job.resize_enabled = true;  // encoded, so the output format decides the extension
    job.resize_width = 8;
    job.resize_height = 0;
    g_signal_emit_by_name(button_labelled("Show all"), "clicked");
    GtkWidget* tmpl = row_titled("Template");
    struct Case {
        std::string what;
        std::function<void()> act;
    };
    std::vector<Case> cases;
    for (const char* chip : {"Date + Name", "EXIF Date + Name", "Sequential", "Dimensions",
                             "Camera + Date", "Web-safe", "Date + Counter", "Name + Size"})
        cases.push_back({std::string("chip ") + chip, [this, chip] {
                             g_signal_emit_by_name(button_labelled(chip), "clicked");
                         }});
    for (const char* typed : {"{date}", "{name}", "{counter:3}", "{name}.{original_ext}", "x."})
        cases.push_back({std::string("typed ") + typed,
                         [tmpl, typed] { gtk_editable_set_text(GTK_EDITABLE(tmpl), typed); }});
    cases.push_back({"typed {date}, converted to WebP", [&job, tmpl] {
                         job.convert_enabled = true;
                         job.convert_format = ImageFormat::WebP;
                         gtk_editable_set_text(GTK_EDITABLE(tmpl), "{date}");
                     }});
    const fs::path out = home_ / "out";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const auto key = Clock::now();
        k.act();
        ASSERT_TRUE(testing::pump_until([&] { return view().timings().requested > key; }, 30s));
        ASSERT_TRUE(testing::pump_until([&] { return view().last().facts_missing.empty(); }, 30s));
        ASSERT_FALSE(job.rename_template.empty());
        const ProcessingJob run = build_processing_job(files, out, job);
        std::vector<std::string> extensions;
        for (const auto& f : files)
            extensions.push_back("." + output_extension_for(run, f));
        const auto names = preview_names(view().last());
        ASSERT_EQ(names.size(), files.size());
        // A template's own ".JPG" already is the JPEG extension.
        const auto lower = [](std::string text) {
            for (char& ch : text)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return text;
        };
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(lower(names[i]).ends_with(extensions[i])) << names[i];
        testing::pump_until([&] { return shown_names() == names; }, 30s);
        EXPECT_EQ(shown_names(), names);

        fs::remove_all(out);
        PipelineExecutor executor;
        auto result = executor.execute(run, [](ProgressUpdate) {});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->output_files.size(), files.size());
        // Workers finish in any order: compare the extensions as a whole.
        std::vector<std::string> written;
        for (const auto& f : result->output_files)
            written.push_back(lower(fs::path(f).extension().string()));
        std::sort(written.begin(), written.end());
        std::sort(extensions.begin(), extensions.end());
        EXPECT_EQ(written, extensions);
    }
}

// 5,000 loaded files: a keystroke's names reach the list soon after the
// debounce, the preview's own work on the main thread stays small (a list
// rebuilt row by row would not), every row is the batch's name and EXIF
// values are read once per file however often the template changes.
TEST_F(GtkRenamePage, FiveThousandFilesKeepTheWindowResponsive) {
    const fs::path in = home_ / "in";
    write_photos(in / "tagged.jpg", in / "plain.png");
    std::vector<fs::path> files;
    for (int i = 0; i < 5000; ++i) {
        const bool png = i % 4 == 3;
        const fs::path f = in / ("IMG " + std::to_string(i) + (png ? ".png" : ".JPG"));
        fs::create_hard_link(in / (png ? "plain.png" : "tagged.jpg"), f);
        files.push_back(f);
    }
    WindowContext& c = open_on_rename(files);
    c.state.job_config->rename_find = "IMG (\\d+)";
    c.state.job_config->rename_replace = "photo-$1";
    c.state.job_config->rename_case = CaseMode::Title;
    g_signal_emit_by_name(button_labelled("Show all"), "clicked");
    ASSERT_TRUE(testing::pump_until([&] { return view().last().visible == files.size(); }, 30s));

    GtkWidget* tmpl = row_titled("Template");
    type_and_wait(tmpl, "{exif_date}_{name}");
    ASSERT_TRUE(testing::pump_until(
        [&] { return view().files_read() == files.size() && view().last().facts_missing.empty(); },
        30s));
    double worst_main_work = 0, worst_main_cpu = 0, worst_after_debounce = 0;
    for (const char* text : {"{exif_date}_{name}_a", "{exif_date}_{name}_ab", "{exif_date}-{name}",
                             "{name}_{exif_date}"}) {
        type_and_wait(tmpl, text);
        const auto& t = view().timings();
        auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        worst_main_work =
            std::max(worst_main_work, ms(t.requested, t.handed_on) + ms(t.arrived, t.shown));
        worst_main_cpu = std::max(
            worst_main_cpu, std::chrono::duration<double, std::milli>(t.main_thread_cpu).count());
        worst_after_debounce = std::max(worst_after_debounce, ms(t.requested, t.shown));
        EXPECT_EQ(view().files_read(), files.size()) << text;
    }
    std::printf(
        "5000 files: names in the list %.0f ms after the debounce, the preview's "
        "main-thread work %.1f ms, of it on the processor %.1f ms (worst of 4 keys)\n",
        worst_after_debounce, worst_main_work, worst_main_cpu);
    const auto names = preview_names(view().last());
    EXPECT_EQ(names, batch_names(files, *c.state.job_config));
    EXPECT_EQ(names[0], "Photo-0_2024-03-15.jpg");
    EXPECT_EQ(names[3], "Photo-3_Unknown-Date.png");
    // The list holds every row; the rows on screen are the first ones.
    const auto shown = shown_names();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), names.begin()));
    // Loose bounds: the machine running the tests may be busy, so the main
    // thread's share is its processor time, which waiting does not count.
    EXPECT_LT(worst_main_cpu, 40.0);
    EXPECT_LT(worst_after_debounce, 1000.0);
}

TEST_F(GtkRenamePage, CounterFieldsAreAsWide) {
    WindowContext& c = open_on_rename({"/photos/a.jpg"});
    gtk_window_set_default_size(window_, 1280, 860);
    c.state.job_config->rename_counter_enabled = true;
    show_step(c, StepId::Workflow);
    show_step(c, StepId::Rename);
    GtkWidget* start = GTK_WIDGET(compat::spin_row_get_spin_button(row_titled("Counter Start")));
    GtkWidget* padding =
        GTK_WIDGET(compat::spin_row_get_spin_button(row_titled("Counter Padding")));
    ASSERT_TRUE(testing::pump_until(
        [&] { return gtk_widget_get_mapped(start) && gtk_widget_get_mapped(padding); }, 30s));
    ASSERT_TRUE(testing::wait_frames(start));
    EXPECT_EQ(gtk_widget_get_width(start), gtk_widget_get_width(padding));
    // A picture with a chip's template: the names keep their extension.
    const auto key = Clock::now();
    g_signal_emit_by_name(button_labelled("Sequential"), "clicked");
    ASSERT_TRUE(testing::pump_until([&] { return view().timings().requested > key; }, 30s));
    testing::pump_until([&] { return shown_names() == std::vector<std::string>{"a_0001.jpg"}; },
                        30s);
    EXPECT_EQ(shown_names(), std::vector<std::string>{"a_0001.jpg"});
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_),
                                           (dir ? fs::path(dir) : home_) / "rename-counter.png"));
}

TEST_F(GtkRenamePage, ScreenshotWithDuplicates) {
    std::vector<fs::path> files;
    for (const char* n : {"IMG 0001.jpg", "IMG 0002.jpg", "Beach Sunset.png", "beach sunset.jpg",
                          "Family (1).JPG", "Family (2).jpeg", "notes.webp", "party.tif"})
        files.push_back(fs::path("/home/user/Pictures/Holiday") / n);
    WindowContext& c = open_on_rename(files);
    gtk_window_set_default_size(window_, 1280, 860);
    c.state.job_config->rename_prefix = "holiday_";
    c.state.job_config->rename_replace_spaces = SpaceReplacement::Underscore;
    c.state.job_config->rename_case = CaseMode::Lower;
    c.state.job_config->rename_find = "\\s*\\(\\d\\)";
    show_step(c, StepId::Workflow);
    show_step(c, StepId::Rename);
    testing::pump_until([&] { return shown_names().size() == 5; }, 30s);
    // The picture shows the page once it has slid in.
    testing::pump_until([&] { return !gtk_stack_get_transition_running(GTK_STACK(c.nav_view)); },
                        30s);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(window_)));
    const char* dir = std::getenv("ZINTAVEL_SCREENSHOT_DIR");
    const fs::path out = (dir ? fs::path(dir) : home_) / "rename-page.png";
    ASSERT_TRUE(testing::save_snapshot_png(GTK_WIDGET(window_), out));
    EXPECT_GT(fs::file_size(out), 1000u);
    EXPECT_EQ(shown_names().size(), 5u);
}

}  // namespace
}  // namespace zintavel::gtk
