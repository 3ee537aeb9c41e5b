/*
 * Fills a DesktopServices set with GLib and GIO calls: notifications go to the default
 * GApplication, the completion sound comes from a spawned player, folders open in the default URI
 * handler, and trashing goes to move_to_trash. Only trash reports failure; the other three return
 * nothing.
 */
#include "batch/desktop_services.hpp"

#include <gio/gio.h>

#include "storage/trash.hpp"

namespace zintavel::gtk {

namespace {

void send_notification(const std::string& id, const std::string& title, const std::string& body) {
    GApplication* app = g_application_get_default();
    // With no default application there is nowhere to send the notification, so it is dropped
    // silently.
    if (!app) return;
    GNotification* n = g_notification_new(title.c_str());
    g_notification_set_body(n, body.c_str());
    g_notification_set_priority(n, G_NOTIFICATION_PRIORITY_NORMAL);
    // Sending again with the same id replaces the earlier notification instead of adding a second
    // one.
    g_application_send_notification(app, id.c_str(), n);
    g_object_unref(n);
}

void play_sound() {
    // Spawned without waiting; GLib reaps the child. No player, no sound.
    const gchar* argv[] = {"canberra-gtk-play", "--id=complete",
                           "--description=Processing complete", nullptr};
    g_spawn_async(
        nullptr, const_cast<gchar**>(argv), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr);
}

void open_folder(const std::filesystem::path& folder) {
    // An empty folder path opens nothing.
    if (folder.empty()) return;
    GFile* file = g_file_new_for_path(folder.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    // No callback is given, so a failed launch is not reported to the caller.
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
    g_free(uri);
}

}  // namespace

DesktopServices real_desktop_services() {
    DesktopServices s;
    s.notify = send_notification;
    s.play_completion_sound = play_sound;
    s.open_folder = open_folder;
    s.trash = [](const std::filesystem::path& p) { return move_to_trash(p); };
    return s;
}

}  // namespace zintavel::gtk
