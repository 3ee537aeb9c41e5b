// Which of GTK's renderers the program draws with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zintavel::gtk {

// True when `dev` holds a graphics device a GL driver can use: a DRM node
// under dri/ or the NVIDIA control device.
bool has_gpu_device(const std::filesystem::path& dev = "/dev");

// The renderer to ask GTK for, or none to leave GTK's own choice. Without a
// GPU, GTK 4.8's GL renderer runs on Mesa's software rasteriser: its frames
// keep the main loop away for 100 ms and more and it holds about 100 MB, so
// cairo draws instead. A renderer the user named (`env`) always stands.
std::optional<std::string> renderer_override(const char* env, bool gpu);

}  // namespace zintavel::gtk
