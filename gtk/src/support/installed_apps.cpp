/*
 * Collects the id of each application GIO lists as installed, skipping entries without one, and
 * frees the list and its references before returning.
 */
#include "support/installed_apps.hpp"

#include <gio/gio.h>

namespace zintavel::gtk {

std::vector<std::string> installed_application_ids() {
    std::vector<std::string> ids;
    GList* apps = g_app_info_get_all();
    for (GList* l = apps; l; l = l->next)
        if (const char* id = g_app_info_get_id(G_APP_INFO(l->data))) ids.emplace_back(id);
    g_list_free_full(apps, g_object_unref);
    return ids;
}

}  // namespace zintavel::gtk
