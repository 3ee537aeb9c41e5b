/*
 * Opens native file choosers to open one or several files, choose a folder or save a file, and
 * reports the answer through a callback instead of a return value. Each public function builds a
 * GtkFileChooserNative, sets it up, then hands it to run, which connects the response to the
 * callback and shows the dialog as modal. The single-path functions wrap their callback with
 * first_of, so every variant goes through chosen_paths.
 */
#include "compat/file_dialog.hpp"

#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Each FileFilter becomes one GtkFileFilter that holds all its patterns and MIME types. The
// chooser takes its own reference to the filter, so ours is released right after adding it.
void add_filters(GtkFileChooserNative* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& p : f.patterns)
            gtk_file_filter_add_pattern(filter, p.c_str());
        for (const auto& m : f.mime_types)
            gtk_file_filter_add_mime_type(filter, m.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
    }
}

// Only files that have a local path are returned. g_file_get_path gives null for the others, which
// are skipped, so the result can be shorter than the selection.
Paths chosen_paths(GtkFileChooser* chooser) {
    Paths out;
    GListModel* files = gtk_file_chooser_get_files(chooser);
    for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        // g_list_model_get_item hands back a new reference, which is released below. The list
        // itself is released after the loop.
        auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
        OwnedStr path(g_file_get_path(file));
        if (path) out.emplace_back(path.get());
        g_object_unref(file);
    }
    g_object_unref(files);
    return out;
}

// Runs the chooser; the chooser keeps itself alive until it answers.
void run(GtkFileChooserNative* chooser, std::function<void(Paths)> done) {
    connect<void(GtkNativeDialog*, int)>(
        chooser, "response", [done = std::move(done)](GtkNativeDialog* dialog, int response) {
            Paths paths;
            // Any response other than accept, such as cancel or closing the dialog, gives an empty
            // list.
            if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
            done(std::move(paths));
            // Releases the reference the chooser was created with, which has been kept until this
            // answer.
            g_object_unref(dialog);
        });
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::function<void(Paths)> first_of(
    std::function<void(std::optional<std::filesystem::path>)> done) {
    return [done = std::move(done)](Paths paths) {
        // An empty list, from a cancel or from a file without a local path, becomes nullopt.
        // Otherwise only the first path is passed on.
        done(paths.empty() ? std::nullopt : std::optional(paths.front()));
    };
}

}  // namespace

void file_dialog_open_multiple(GtkWindow* parent, const char* title,
                               const std::vector<FileFilter>& filters,
                               std::function<void(Paths)> done) {
    auto* chooser =
        gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    add_filters(chooser, filters);
    run(chooser, std::move(done));
}

void file_dialog_open(GtkWindow* parent, const char* title, const std::vector<FileFilter>& filters,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* chooser =
        gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    add_filters(chooser, filters);
    run(chooser, first_of(std::move(done)));
}

void file_dialog_select_folder(GtkWindow* parent, const char* title,
                               std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* chooser = gtk_file_chooser_native_new(
        title, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    run(chooser, first_of(std::move(done)));
}

void file_dialog_save(GtkWindow* parent, const char* title, const char* initial_name,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* chooser =
        gtk_file_chooser_native_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // A null initial_name leaves the name field as the chooser sets it.
    if (initial_name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), initial_name);
    run(chooser, first_of(std::move(done)));
}

}  // namespace zintavel::gtk::compat
