// A main window's context: its widgets that the wizard and the commands
// touch, its pages through typed handles, its shared state and its services.
// The window owns it; actions and modules reach it with window_context().
// Handlers that may outlive the window hold a WindowContext::Weak.
#pragma once

#include <adwaita.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/model/app_state.hpp"
#include "window/step_indicator.hpp"
#include "window/window_services.hpp"
#include "window/wizard_pages.hpp"

namespace zintavel::gtk {

// Where a main window keeps its "win" action group.
inline constexpr const char* kWinGroupKey = "zintavel-win-group";

class WindowContext : public std::enable_shared_from_this<WindowContext> {
  public:
    using Weak = std::weak_ptr<WindowContext>;

    Weak weak() { return weak_from_this(); }

    GtkWindow* window = nullptr;
    AppState state;
    WindowServices services;
    WizardPages pages;

    GtkWidget* nav_view = nullptr;  // widget name "tour-content"
    std::shared_ptr<StepIndicator> step_indicator;
    GtkWidget* back_button = nullptr;
    GtkWidget* next_button = nullptr;  // widget name "tour-next-button"
    GtkWidget* title = nullptr;        // AdwWindowTitle
    GtkWidget* toast_overlay = nullptr;
    GtkWidget* queue_toggle = nullptr;
    GtkWidget* queue_list = nullptr;
    GtkWidget* watch_toggle = nullptr;

    // What the guided tour points at.
    GtkWidget* step_indicator_scroller = nullptr;  // widget name "tour-step-indicator"
    GtkWidget* menu_button = nullptr;              // widget name "tour-menu-button"
    GtkWidget* help_button = nullptr;              // widget name "tour-help-button"

    // Set while the results page is up: Next then reads "Process More" and
    // starts a new batch.
    bool process_more = false;
    // The loaded files as the results page came up: those added while it
    // shows join the next batch.
    std::vector<std::filesystem::path> files_at_results;
    // Files handed over while a batch ran (one list each, as the open
    // action takes it), added once the wizard is free for the next batch.
    std::vector<std::vector<std::filesystem::path>> held_opens;

    // The wizard's moves a batch asks for; set with the window.
    struct WizardMoves {
        // Back and Next as the current step has them.
        std::function<void()> refresh_buttons;
        // Next reads "Process More" (the results page is up).
        std::function<void()> show_process_more;
        // The wizard ready for a new batch.
        std::function<void()> reset;
    } wizard_moves;

    // Shows a toast whose text is shown verbatim.
    void toast(std::string_view text, int timeout_seconds = 0) const;
    // Shows a toast with an Undo button that runs `undo`.
    void undo_toast(std::string_view text, std::function<void()> undo) const;
};

// Makes `window` the owner of `context`.
void attach_window_context(GtkWindow* window, std::shared_ptr<WindowContext> context);
// The context of a main window built by build_ui, or null.
WindowContext* window_context(GtkWindow* window);
// The context of the main window holding `widget`, or null.
WindowContext* window_context_of(GtkWidget* widget);

// Shows a toast whose text is shown verbatim.
void show_toast(GtkWidget* toast_overlay, std::string_view text, int timeout_seconds = 0);
// The same with an Undo button, shown for 10 s; pressing it runs `undo`.
void show_undo_toast(GtkWidget* toast_overlay, std::string_view text, std::function<void()> undo);

}  // namespace zintavel::gtk
