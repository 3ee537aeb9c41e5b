#include "storage/trash.hpp"

#include <gio/gio.h>

namespace zintavel {

Result<void> move_to_trash(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok) return {};
    std::string text = error ? error->message : "unknown trash error";
    if (error) g_error_free(error);
    return std::unexpected(ZintavelError::io_text(std::move(text)));
}

}  // namespace zintavel
