/*
 * Builds the main window and handles its close. build_ui loads the style sheet, seeds AppState
 * from the stored session and settings, and assembles the header bar, step indicator, wizard
 * pages, watch panel, queue sidebar and bottom bar into a shared WindowContext attached to the
 * window. The callbacks it hands to pages, panels and signals hold weak references to that
 * context. After the window is presented it reports unreadable user files, then calls the optional
 * welcome service, runs the version check and calls the optional watch-monitoring service. On
 * close the session is saved when allowed and temporary folders are removed. A running batch may
 * keep the window hidden until it finishes.
 */
#include "window/main_window.hpp"

#include "intake/intake_window.hpp"

#include <adwaita.h>

#include <cstdio>
#include <cstdlib>

#include "base/text.hpp"
#include "batch/batch_queue.hpp"
#include "batch/batch_run.hpp"
#include "batch/queue_sidebar.hpp"
#include "compat/navigation_view.hpp"
#include "compat/overlay_split_view.hpp"
#include "compat/plain_text.hpp"
#include "compat/toolbar_view.hpp"
#include "dialogs/display_preferences.hpp"
#include "state/forms/output_location.hpp"
#include "state/model/session_mapping.hpp"
#include "state/texts/user_files.hpp"
#include "storage/config_store.hpp"
#include "storage/store_io.hpp"
#include "support/accessible.hpp"
#include "support/application_id.hpp"
#include "support/focus_in_view.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "watch_folders/watch_panel.hpp"
#include "window/batch_window.hpp"
#include "window/window_actions.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

// Applied to the whole display; the rules reach widgets by CSS class or by the
// "tour-step-indicator" name set in build_ui.
constexpr const char* kStyleSheet = R"css(
.thumbnail-frame { border-radius: 8px; background: @card_bg_color; }
.thumbnail-grid { padding: 8px; }
.thumbnail-check { opacity: 0.9; }
/* The focused thumbnail's ring goes round its picture, where it shows. */
.thumbnail-grid > child:focus-visible { outline-color: transparent; }
.thumbnail-grid > child:focus-visible .thumbnail-frame {
  outline: 2px solid alpha(@accent_color, 0.8);
  outline-offset: 2px;
}
/* Left out of the batch: faded and grey, its check box as it is. */
.thumbnail-cell.excluded .thumbnail-frame { filter: grayscale(1); opacity: 0.4; }
.thumbnail-cell.excluded > label { opacity: 0.55; }
/* The compression comparison takes arrow keys: it shows when it has them. */
.split-view:focus-visible {
  outline: 2px solid alpha(@accent_color, 0.8);
  outline-offset: -2px;
}
#tour-step-indicator undershoot.left {
  background-image: linear-gradient(to right, @window_bg_color, alpha(@window_bg_color, 0));
}
#tour-step-indicator undershoot.right {
  background-image: linear-gradient(to left, @window_bg_color, alpha(@window_bg_color, 0));
}
)css";

void load_style_sheet() {
    GdkDisplay* display = gdk_display_get_default();
    // With no display nothing can be shown, so the process exits with status 1.
    if (!display) {
        std::fputs("Could not get default display\n", stderr);
        std::exit(1);
    }
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyleSheet, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), 600);
    // The display keeps its own reference to the provider, so this local one is dropped.
    g_object_unref(provider);
}

// The menu entries are "win." action names, so they work only once install_window_actions has
// added those actions to the window. Making it the primary menu lets F10 open it.
GtkWidget* build_main_menu_button() {
    GtkWidget* button = gtk_menu_button_new();
    gtk_widget_set_name(button, "tour-menu-button");
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    gtk_widget_set_tooltip_text(button, "Main Menu");
    set_composite_accessible_label(button, "Main Menu");
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
    GMenu* menu = g_menu_new();
    g_menu_append(menu, "Settings", "win.show-settings");
    g_menu_append(menu, "History", "win.show-history");
    g_menu_append(menu, "Keyboard Shortcuts", "win.show-shortcuts");
    g_menu_append(menu, "What's New", "win.show-whats-new");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(menu));
    g_object_unref(menu);
    if (GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)))
        set_accessible_label(GTK_WIDGET(popover), "Main Menu");
    return button;
}

// Returns the bar and hands the Back and Next buttons back through the out-parameters; the
// add-to-queue button is built against Next.
GtkWidget* build_bottom_bar(GtkWidget** back, GtkWidget** next) {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(bar), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget* center = gtk_center_box_new();
    gtk_widget_set_margin_start(center, 12);
    gtk_widget_set_margin_end(center, 12);
    gtk_widget_set_margin_top(center, 6);
    gtk_widget_set_margin_bottom(center, 6);
    *back = gtk_button_new_with_label("Back");
    gtk_widget_set_tooltip_text(*back, "Go to previous step (Alt+Left)");
    gtk_widget_add_css_class(*back, "flat");
    *next = gtk_button_new_with_label("Next");
    gtk_widget_set_tooltip_text(*next, "Go to next step (Alt+Right)");
    gtk_widget_add_css_class(*next, "suggested-action");
    gtk_widget_set_name(*next, "tour-next-button");
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(center), *back);
    GtkWidget* end = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(end), build_add_to_queue_button(*next));
    gtk_box_append(GTK_BOX(end), *next);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(center), end);
    gtk_box_append(GTK_BOX(bar), center);
    return bar;
}

// Saves before anything is torn down: the geometry and job settings go into the session, which is
// written only when session_may_be_saved allows, and then temporary folders are removed.
gboolean on_close_request(GtkWindow* window, const AppState& state) {
    storage::SessionState session = load_session_or_empty();
    WindowGeometry geometry;
    geometry.maximized = gtk_window_is_maximized(window);
    gtk_window_get_default_size(window, &geometry.width, &geometry.height);
    const bool remember = load_settings_or_default().remember_settings;
    record_close_state(session, geometry, *state.job_config, remember, *state.expanded_sections);
    if (session_may_be_saved()) (void)storage::SessionStore().save(session);
    remove_temporary_folders(state);
    // A running batch is cancelled; the window goes away once its running
    // images are finished and the batch is in the history.
    GApplication* app = G_APPLICATION(gtk_window_get_application(window));
    // The reference and the application hold keep the window and the app alive until the
    // completion callback runs, possibly long after this handler returns.
    Ref<GtkWindow> held = Ref<GtkWindow>::ref(window);
    if (app) g_application_hold(app);
    const bool waiting = finish_batch_before_close(window, [held, app] {
        gtk_window_destroy(held.get());
        // Kept allocated until the program ends: GTK 4.8 still lays out a
        // window hidden before its first frame after it was destroyed.
        g_object_ref(held.get());
        if (app) g_application_release(app);
    });
    // No batch to wait for: the hold is released and FALSE lets GTK close the window now.
    if (!waiting) {
        if (app) g_application_release(app);
        return FALSE;
    }
    // Returning TRUE stops the default close; the window is only hidden, and the callback destroys
    // it later.
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    return TRUE;
}

void run_version_check(WindowContext& context) {
    storage::SessionState session = load_session_or_empty();
    const VersionCheck check =
        check_version(session, load_settings_or_default().first_run_complete);
    // The session is written only when the check asks for it and the stored session is not a link
    // and loads.
    if (check.save && session_may_be_saved()) (void)storage::SessionStore().save(session);
    if (check.show_whats_new) {
        // At default priority: on a busy machine the redraws and preview polls
        // could otherwise keep the loop from ever being idle.
        idle_add_once(
            [weak = context.weak()] {
                auto c = weak.lock();
                if (c && c->services.show_whats_new_dialog) c->services.show_whats_new_dialog(*c);
            },
            G_PRIORITY_DEFAULT);
    }
}

// Says once, as the window opens, which of the user's files could not be
// read and what that means; the saves above then leave them alone.
void report_unreadable_user_files(const WindowContext& context) {
    // Said only this once, so given time to be read.
    const auto say = [&](const char* text) { context.toast(text, 10); };
    const storage::SessionStore session;
    std::error_code ec;
    // A symlinked session file gets its own message; only when it is not a link is a failed load
    // reported as unreadable.
    if (std::filesystem::is_symlink(session.path(), ec))
        say(kSessionLinkText);
    else if (!session.load())
        say(kSessionUnreadableText);
    const storage::ConfigStore settings;
    // The settings file is reported as a link when save_target refuses its path, and as unreadable
    // when it loads with an error.
    if (!storage::save_target(settings.path()))
        say(kSettingsLinkText);
    else if (!settings.load())
        say(kSettingsUnreadableText);
}

// What the pages may ask of the window: its state, toasts and navigation.
steps::PageContext page_context(WindowContext& context) {
    // Each navigation and toast callback locks the weak context first, so pages that outlive the
    // window do nothing.
    steps::PageContext page;
    page.state = context.state;
    const WindowContext::Weak weak = context.weak();
    page.toast = [weak](std::string_view text, int timeout_seconds) {
        if (auto c = weak.lock()) c->toast(text, timeout_seconds);
    };
    page.undo_toast = [weak](std::string_view text, std::function<void()> undo) {
        if (auto c = weak.lock()) c->undo_toast(text, std::move(undo));
    };
    page.show_step = [weak](StepId step) {
        if (auto c = weak.lock()) show_step(*c, step);
    };
    page.go_next = [weak] {
        if (auto c = weak.lock()) go_next_step(*c);
    };
    return page;
}

// The user's Pictures folder, when the desktop names one that exists.
std::optional<std::filesystem::path> pictures_folder() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    std::error_code ec;
    // Returns nothing when the desktop names no Pictures folder or when the name is not an
    // existing directory; a failed check counts as missing.
    if (!dir || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return std::filesystem::path(dir);
}

}  // namespace

// The Pictures folder and the home directory are passed as candidates; starting_output_defaults
// picks from them together with the settings.
void apply_output_settings(AppState& state, const config::AppConfig& settings) {
    *state.output_defaults =
        starting_output_defaults(settings, pictures_folder(), g_get_home_dir());
}

// A session file that is a symlink or that fails to load is never written; every session save in
// this file checks this first.
bool session_may_be_saved() {
    const storage::SessionStore store;
    std::error_code ec;
    if (std::filesystem::is_symlink(store.path(), ec)) return false;
    return store.load().has_value();
}

storage::SessionState load_session_or_empty() {
    auto loaded = storage::SessionStore().load();
    // Any load failure gives an empty session, so callers always have a value to read.
    return loaded ? std::move(*loaded) : storage::SessionState{};
}

config::AppConfig load_settings_or_default() {
    auto loaded = storage::ConfigStore().load();
    return loaded ? std::move(*loaded) : config::AppConfig{};
}

void remove_temporary_folders(const AppState& state) {
    // Only the folders this window made; a same-named folder of anyone else stays.
    state.clipboard_folder->remove();
    state.download_folder->remove();
}

// Each call loads the style sheet again and makes a new shared WindowContext. The window gets a
// reference to the context through attach_window_context; every other holder gets a weak one.
GtkWindow* build_ui(GtkApplication* app, WindowServices services) {
    load_style_sheet();

    // State.
    const storage::SessionState session = load_session_or_empty();
    const config::AppConfig settings = load_settings_or_default();
    auto context = std::make_shared<WindowContext>();
    context->services = std::move(services);
    // The context owns these moves, so they never outlive it.
    WindowContext* self = context.get();
    // The moves capture a raw pointer rather than the shared_ptr, so the context never keeps
    // itself alive through its own members.
    context->wizard_moves.refresh_buttons = [self] {
        update_nav_buttons(self->state.wizard->current_step, self->state.wizard->total_steps,
                           self->back_button, self->next_button);
    };
    context->wizard_moves.show_process_more = [self] { show_process_more(*self); };
    context->wizard_moves.reset = [self] { reset_wizard(*self); };
    AppState& state = context->state;
    *state.job_config = seed_job_config(session, settings);
    *state.expanded_sections = session.expanded_sections;
    // Detailed mode is on only for the Detailed skill level; every other level turns it off.
    state.detailed_mode = settings.skill_level == config::SkillLevel::Detailed;
    *state.output_dir = starting_output_dir(settings);
    apply_output_settings(state, settings);

    // Header bar.
    GtkWidget* title = adw_window_title_new("Zintavel", "Batch Image Processor");
    GtkWidget* header = adw_header_bar_new();
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    GtkWidget* queue_toggle = flat_icon_button(gtk_toggle_button_new(), "view-list-symbolic",
                                               "Batch Queue", "Toggle batch queue panel");
    gtk_widget_set_visible(queue_toggle, FALSE);
    GtkWidget* watch_toggle = flat_icon_button(gtk_toggle_button_new(), "folder-visiting-symbolic",
                                               "Watch Folders", "Toggle watch folders panel");
    GtkWidget* help = flat_icon_button(gtk_button_new(), "help-about-symbolic",
                                       "Help for this step", "Help for this step");
    gtk_widget_set_name(help, "tour-help-button");
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), queue_toggle);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), watch_toggle);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), help);
    GtkWidget* menu_button = build_main_menu_button();
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), menu_button);

    // Step indicator.
    auto indicator = std::make_shared<StepIndicator>(state.wizard->step_names);
    GtkWidget* indicator_scroller = gtk_scrolled_window_new();
    gtk_widget_set_name(indicator_scroller, "tour-step-indicator");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(indicator_scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_NEVER);
    gtk_widget_set_size_request(indicator_scroller, -1, 52);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(indicator_scroller), indicator->container());
    // While a batch runs and on its results the dots are hidden, their
    // place kept: the empty scroller would take the focus itself, a Tab
    // stop with nothing to show or say.
    connect<void(GtkWidget*, GParamSpec*)>(
        indicator->container(), "notify::visible",
        [indicator_scroller](GtkWidget* dots, GParamSpec*) {
            gtk_widget_set_can_focus(indicator_scroller, gtk_widget_get_visible(dots));
        });
    // Whenever the strip's horizontal range changes, the current dot is scrolled back into view. A
    // weak pointer is used so the handler does not keep the indicator alive.
    connect<void(GtkAdjustment*)>(
        gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(indicator_scroller)), "changed",
        [weak = std::weak_ptr<StepIndicator>(indicator)](GtkAdjustment*) {
            if (auto i = weak.lock()) i->show_current();
        });

    // Navigation view with the ten pages.
    GtkWidget* nav_view = compat::navigation_view_new();
    gtk_widget_set_name(nav_view, "tour-content");
    gtk_widget_set_vexpand(nav_view, TRUE);
    set_accessible_label(nav_view, "Wizard steps. Use Alt+Left/Right to navigate.");
    context->pages = build_wizard_pages(page_context(*context));
    // Pages are added in kWizardSteps order; pages.at throws when a step has no built page.
    for (const auto& step : kWizardSteps)
        compat::navigation_view_add(nav_view, context->pages.at(step.id).root);

    GtkWidget* back = nullptr;
    GtkWidget* next = nullptr;
    GtkWidget* bottom_bar = build_bottom_bar(&back, &next);

    // Watch panel, queue sidebar, split view, toolbar view, toasts.
    GtkWidget* watch_revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(watch_revealer),
                                     GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    gtk_revealer_set_reveal_child(GTK_REVEALER(watch_revealer), FALSE);
    // The panel reads the settings file again instead of using the settings loaded above, and its
    // toast callback goes through the weak context.
    gtk_revealer_set_child(GTK_REVEALER(watch_revealer),
                           build_watch_panel(load_settings_or_default().watch_folders,
                                             [weak = context->weak()](const std::string& text) {
                                                 if (auto c = weak.lock()) c->toast(text);
                                             }));

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), indicator_scroller);
    gtk_box_append(GTK_BOX(content), nav_view);
    gtk_box_append(GTK_BOX(content), watch_revealer);

    const QueueSidebar sidebar = build_queue_sidebar();
    GtkWidget* split = compat::overlay_split_view_new();
    compat::overlay_split_view_set_content(split, content);
    compat::overlay_split_view_set_sidebar(split, sidebar.root);
    compat::overlay_split_view_set_sidebar_at_end(split, true);
    compat::overlay_split_view_set_show_sidebar(split, false);
    compat::overlay_split_view_set_sidebar_width(split, 250, 300);

    GtkWidget* toolbar = compat::toolbar_view_new();
    compat::toolbar_view_add_top_bar(toolbar, header);
    compat::toolbar_view_set_content(toolbar, split);
    compat::toolbar_view_add_bottom_bar(toolbar, bottom_bar);
    GtkWidget* toast_overlay = adw_toast_overlay_new();
    adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toast_overlay), toolbar);

    connect<void(GtkToggleButton*)>(queue_toggle, "toggled", [split](GtkToggleButton* b) {
        compat::overlay_split_view_set_show_sidebar(split, gtk_toggle_button_get_active(b));
    });
    connect<void(GtkToggleButton*)>(watch_toggle, "toggled", [watch_revealer](GtkToggleButton* b) {
        gtk_revealer_set_reveal_child(GTK_REVEALER(watch_revealer),
                                      gtk_toggle_button_get_active(b));
    });

    // The window, sized from the session.
    const auto [width, height] = default_window_size(load_session_or_empty());
    GtkWidget* window = adw_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Zintavel");
    gtk_window_set_icon_name(GTK_WINDOW(window), kApplicationId);
    // Dialogs and the windows of other modules carry the icon too.
    gtk_window_set_default_icon_name(kApplicationId);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), toast_overlay);
    keep_focus_in_view(GTK_WINDOW(window));
    // The session is read again here, as it was for the size above.
    if (load_session_or_empty().window_maximized) gtk_window_maximize(GTK_WINDOW(window));

    // A close request runs on_close_request with the state captured when the window was built.
    connect<gboolean(GtkWindow*)>(window, "close-request",
                                  [state](GtkWindow* w) { return on_close_request(w, state); });

    // The context is filled only after every widget exists, because attach_window_context, the
    // actions and the drop and queue setup below all read these fields.
    context->window = GTK_WINDOW(window);
    context->nav_view = nav_view;
    context->step_indicator = indicator;
    context->back_button = back;
    context->next_button = next;
    context->title = title;
    context->toast_overlay = toast_overlay;
    context->queue_toggle = queue_toggle;
    context->queue_list = sidebar.list;
    context->watch_toggle = watch_toggle;
    context->step_indicator_scroller = indicator_scroller;
    context->menu_button = menu_button;
    context->help_button = help;
    attach_window_context(GTK_WINDOW(window), context);

    connect<void(GtkButton*)>(help, "clicked", [weak = context->weak()](GtkButton*) {
        auto c = weak.lock();
        if (c && c->services.show_step_help)
            c->services.show_step_help(*c, c->state.wizard->current_step);
    });
    install_window_actions(*context);
    install_image_drop(context->pages.images.stack, intake_window(*context));
    refresh_queue_list(queue_window(*context));

    // The wizard starts on its first step, with the buttons and the indicator matching.
    update_nav_buttons(0, kStepCount, back, next);
    indicator->set_current(0);

    apply_display_preferences(load_settings_or_default());

    // The window is presented before the reports and the optional services, so their toasts and
    // dialogs appear over a shown window.
    gtk_window_present(GTK_WINDOW(window));
    report_unreadable_user_files(*context);
    if (context->services.show_welcome_if_first_launch)
        context->services.show_welcome_if_first_launch(*context);
    run_version_check(*context);
    if (context->services.start_watch_monitoring)
        context->services.start_watch_monitoring(*context);
    return GTK_WINDOW(window);
}

}  // namespace zintavel::gtk
