// The window's ways of taking in images: the "Add" file chooser, the output
// folder chooser, pasting an image from the clipboard, and drops of files,
// folders and web addresses on the Images page. Folder walks and downloads
// run on worker threads; each wakes the main loop when its result is in.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zintavel::gtk {

class WindowContext;

void open_file_chooser(WindowContext& context);
void open_output_chooser(WindowContext& context);
void paste_images_from_clipboard(WindowContext& context);

// Puts the drop target on the Images page's stack.
void install_image_drop(WindowContext& context);

// What a drop hands over, taken as the drop target would (for tests too):
// true when it took the drop.
bool drop_files(WindowContext& context, const std::vector<GFile*>& files);
bool drop_text(WindowContext& context, const std::string& text);
// A folder opened from outside, taken as a dropped one.
void add_image_folder(WindowContext& context, const std::filesystem::path& folder);

// Walks and downloads still running for the window (for tests).
size_t intake_pending(WindowContext& context);

}  // namespace zintavel::gtk
