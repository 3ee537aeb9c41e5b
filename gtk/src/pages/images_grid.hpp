// The Images page's body: a drop zone until images are added, then a
// toolbar with the count and selection buttons over a grid of thumbnails
// with an inclusion check box each. Thumbnails come from a small pool of
// worker threads; the main thread only turns finished pixels into textures.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "pages/image_item.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::steps {

struct ImagesView {
    GtkWidget* stack = nullptr;   // "empty" and "loaded"
    GtkWidget* loaded = nullptr;  // toolbar, separator, grid
    GtkWidget* grid = nullptr;
};

// Shows a toast whose Undo button runs the function given.
using UndoToast = std::function<void(std::string_view text, std::function<void()> undo)>;

// Builds the stack with both states; thumbnails stop with the stack.
// "Remove all images" offers the list back through `undo_toast`.
ImagesView build_images_view(const AppState& state, UndoToast undo_toast = {});

// Shows "loaded" or "empty" by whether images are loaded, refreshes the size
// cache, the count label and the grid's items.
void refresh_images_view(GtkWidget* stack, const AppState& state);

// Refreshes the size cache for unknown paths, the count label and the
// grid's store from `loaded_files`.
void rebuild_grid_model(GtkWidget* loaded, const std::vector<std::filesystem::path>& loaded_files,
                        const std::set<std::filesystem::path>& excluded,
                        std::map<std::filesystem::path, uint64_t>& file_sizes);
// Rewrites the count label from the size cache only.
void update_count_label(GtkWidget* loaded, const std::vector<std::filesystem::path>& loaded_files,
                        const std::set<std::filesystem::path>& excluded,
                        const std::map<std::filesystem::path, uint64_t>& file_sizes);

// The count label's text: "{} images ({})" or "{}/{} images selected ({})".
std::string images_heading_text(size_t total, size_t included, const std::string& size_text);

GtkWidget* find_grid_view(GtkWidget* root);
GtkWidget* find_check_button(GtkWidget* root);

// Thumbnails waiting or in flight (for tests and the benchmark).
size_t thumbnails_pending(GtkWidget* stack);
// Of those, the ones already asked of the worker pool.
size_t thumbnails_requested(GtkWidget* stack);

}  // namespace zintavel::gtk::steps
