// Stands in for GtkFileDialog (GTK 4.10) over GtkFileChooserNative: open one
// or several files, choose a folder, or save a file. A cancelled dialog calls
// back with nothing.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zintavel::gtk::compat {

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // e.g. "*.png"
    std::vector<std::string> mime_types;
};

void file_dialog_open_multiple(GtkWindow* parent, const char* title,
                               const std::vector<FileFilter>& filters,
                               std::function<void(std::vector<std::filesystem::path>)> done);
void file_dialog_open(GtkWindow* parent, const char* title, const std::vector<FileFilter>& filters,
                      std::function<void(std::optional<std::filesystem::path>)> done);
void file_dialog_select_folder(GtkWindow* parent, const char* title,
                               std::function<void(std::optional<std::filesystem::path>)> done);
void file_dialog_save(GtkWindow* parent, const char* title, const char* initial_name,
                      std::function<void(std::optional<std::filesystem::path>)> done);

}  // namespace zintavel::gtk::compat
