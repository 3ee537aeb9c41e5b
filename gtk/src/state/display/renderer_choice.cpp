/*
 * Asks GTK for cairo only when env names no renderer and no GPU device node is found.
 */
#include "state/display/renderer_choice.hpp"

#include <system_error>

namespace zintavel::gtk {

namespace fs = std::filesystem;

bool has_gpu_device(const fs::path& dev) {
    std::error_code ec;
    if (fs::exists(dev / "nvidiactl", ec)) return true;
    // A missing dri directory sets ec, so the loop never runs and the result is false.
    for (fs::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    return false;
}

std::optional<std::string> renderer_override(const char* env, bool gpu) {
    if ((env && *env) || gpu) return std::nullopt;
    return "cairo";
}

}  // namespace zintavel::gtk
