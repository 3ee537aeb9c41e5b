// Helpers shared by the window benchmarks: running the main loop, and
// setting up as a returning user.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

#include "storage/config_store.hpp"

namespace zintavel::gtk::bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double ms_since(Clock::time_point t) {
    return ms_between(t, Clock::now());
}

// Runs main-loop work until `done` holds or `limit_ms` has passed.
inline void pump_until(const std::function<bool()>& done, double limit_ms) {
    const auto start = Clock::now();
    while (!done() && ms_since(start) < limit_ms)
        g_main_context_iteration(nullptr, TRUE);
}

// Runs the main loop for `ms`.
inline void pump_for(double ms) {
    bool over = false;
    const guint t = g_timeout_add(
        static_cast<guint>(ms),
        [](gpointer d) -> gboolean {
            *static_cast<bool*>(d) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    pump_until([&] { return over; }, ms + 5000);
    if (!over) g_source_remove(t);
}

// Records the first launch as done, as for a person who has used the program
// before: the welcome window, modal over the main one, does not open.
inline bool skip_first_launch() {
    config::AppConfig settings;
    if (auto loaded = storage::ConfigStore().load()) settings = *loaded;
    settings.first_run_complete = true;
    return static_cast<bool>(storage::ConfigStore().save(settings));
}

}  // namespace zintavel::gtk::bench
