// Application start-up: the single-instance libadwaita application, its
// keyboard accelerators, app.quit, and the hand-over of opened files.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/application_id.hpp"

namespace zintavel::gtk {

// The application with its signals, accelerators and quit action; not yet run.
GtkApplication* create_application();

// The main window of the application, or null.
GtkWindow* find_main_window(GtkApplication* app);

// Process set-up before any window or thread exists: draws with cairo where
// GL would be a software rasteriser (see renderer_override), and tunes the
// heap the way the command line's batches run (memory::keep_large_buffers).
void prepare_process();

// The program's arguments with each relative name of an existing file made
// absolute against `cwd`: GIO takes a relative name such as "x:y.png" for a
// URI with the scheme "x" and loses the file. Options (before "--") and
// names of nothing are left as they are.
std::vector<std::string> file_arguments(std::vector<std::string> args,
                                        const std::filesystem::path& cwd);

// Program entry: runs the application with the process arguments, then
// stops and joins the threads still at work; when some cannot stop in time
// it ends the process itself (see end_threads_or_exit), so nothing runs on
// while static objects are destroyed.
int run(int argc, char** argv);

}  // namespace zintavel::gtk
