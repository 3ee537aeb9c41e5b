// The settings' display overrides (high contrast, large text, reduced
// motion) applied to GTK's own settings. The theme, font resolution and
// animation setting found before the first change are remembered once per
// process, so each override can be switched off again and switching one on
// twice changes nothing more.
#pragma once

#include "records/config.hpp"

namespace zintavel::gtk {

void set_high_contrast(bool on);
void set_large_text(bool on);
void set_reduced_motion(bool on);
// At start: applies the overrides the settings switch on.
void apply_display_preferences(const config::AppConfig& settings);

}  // namespace zintavel::gtk
