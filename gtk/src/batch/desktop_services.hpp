// What a finished batch asks of the desktop: a notification, the completion
// sound, the file manager on the output folder, and the trash. A window holds
// one set; tests replace it so that nothing is launched.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/error.hpp"

namespace zintavel::gtk {

struct DesktopServices {
    // Sends (or replaces) the notification `id` of the running application.
    std::function<void(const std::string& id, const std::string& title, const std::string& body)>
        notify;
    std::function<void()> play_completion_sound;
    // Shows the folder with the desktop's default handler.
    std::function<void(const std::filesystem::path& folder)> open_folder;
    std::function<Result<void>(const std::filesystem::path&)> trash;
};

// GApplication notifications, canberra-gtk-play (a missing player is no
// error), the default handler for folders and the GIO trash.
DesktopServices real_desktop_services();

}  // namespace zintavel::gtk
