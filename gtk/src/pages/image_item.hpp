// The item of the Images page's grid: a GObject holding one image's path.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>

namespace zintavel::gtk::steps {

// The registered type "ZintavelImageItem": one grid item holding a path.
GType image_item_get_type();
GObject* image_item_new(const std::filesystem::path& path);
// The item's path; empty when unset or not an image item.
std::filesystem::path image_item_path(gpointer item);

}  // namespace zintavel::gtk::steps
