/*
 * Hands out one function-local static WindowHooks, built on first call.
 */
#include "window/window_hooks.hpp"

namespace zintavel::gtk {

WindowHooks& window_hooks() {
    static WindowHooks hooks;
    return hooks;
}

}  // namespace zintavel::gtk
