/*
 * Switches GTK's theme, Xft resolution and animation setting for the three display overrides. The
 * first call that finds default settings reads the current values once into a function-local
 * static. Each setter then writes either its override or the remembered value. When there are no
 * default settings, every function returns without doing anything.
 */
#include "dialogs/display_preferences.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/gobject_ptr.hpp"

namespace zintavel::gtk {
namespace {

// An unset theme means GTK reported no name or an empty one. A dpi of zero or less makes large
// text a no-op.
struct Originals {
    std::optional<std::string> theme;
    int dpi = 0;
    bool animations = true;
};

// What GTK's settings held before this process changed any of them.
const Originals* originals(GtkSettings* settings) {
    // It is filled before any setter here writes, so it never captures this file's own overrides.
    static std::optional<Originals> remembered;
    if (!remembered) {
        Originals o;
        char* theme = nullptr;
        gboolean animations = TRUE;
        g_object_get(settings, "gtk-theme-name", &theme, "gtk-xft-dpi", &o.dpi,
                     "gtk-enable-animations", &animations, nullptr);
        // An empty name counts as none, so switching high contrast off resets the property instead
        // of setting an empty theme.
        if (theme && *theme) o.theme = theme;
        g_free(theme);
        o.animations = animations;
        remembered = std::move(o);
    }
    return &*remembered;
}

}  // namespace

void set_high_contrast(bool on) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const Originals* o = originals(settings);
    if (on)
        g_object_set(settings, "gtk-theme-name", "HighContrast", nullptr);
    else if (o->theme)
        g_object_set(settings, "gtk-theme-name", o->theme->c_str(), nullptr);
    else
        gtk_settings_reset_property(settings, "gtk-theme-name");
}

void set_large_text(bool on) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const Originals* o = originals(settings);
    if (o->dpi <= 0) return;
    // Multiplies in 64 bits so large values cannot overflow before the division. For example,
    // 98304 (96 × 1024) becomes 122880.
    const int larger = static_cast<int>(static_cast<int64_t>(o->dpi) * 5 / 4);
    g_object_set(settings, "gtk-xft-dpi", on ? larger : o->dpi, nullptr);
}

void set_reduced_motion(bool on) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const Originals* o = originals(settings);
    // Switching off restores the remembered setting, which may itself be FALSE, rather than
    // forcing TRUE.
    g_object_set(settings, "gtk-enable-animations", on ? FALSE : (o->animations ? TRUE : FALSE),
                 nullptr);
}

void apply_display_preferences(const config::AppConfig& settings) {
    // Captures the originals at start even when no override is on, so later toggles restore what
    // GTK first held.
    if (gtk_settings_get_default()) (void)originals(gtk_settings_get_default());
    if (settings.high_contrast) set_high_contrast(true);
    if (settings.large_text) set_large_text(true);
    if (settings.reduced_motion) set_reduced_motion(true);
}

}  // namespace zintavel::gtk
