#include "app/app.hpp"

#include <adwaita.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop_signals.hpp"
#include "base/types.hpp"
#include "image/memory.hpp"
#include "state/display/renderer_choice.hpp"
#include "support/gobject_ptr.hpp"
#include "support/thread_owner.hpp"
#include "watch/discovery.hpp"
#include "window/main_window.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {
namespace {

void set_accels(GtkApplication* app, const char* action, std::initializer_list<const char*> keys) {
    std::vector<const char*> list(keys);
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(app, action, list.data());
}

void register_accelerators(GtkApplication* app) {
    set_accels(app, "win.next-step", {"<Alt>Right"});
    set_accels(app, "win.prev-step", {"<Alt>Left", "Escape"});
    set_accels(app, "win.process", {"<Control>Return"});
    for (int n = 1; n <= 9; ++n) {
        const std::string action = fmt::format("win.goto-step({})", n);
        const std::string accel = fmt::format("<Alt>{}", n);
        set_accels(app, action.c_str(), {accel.c_str()});
    }
    set_accels(app, "win.add-files", {"<Control>o"});
    set_accels(app, "win.select-all-images", {"<Control>a"});
    set_accels(app, "win.deselect-all-images", {"<Control><Shift>a"});
    set_accels(app, "win.undo-last-batch", {"<Control>z"});
    set_accels(app, "win.paste-images", {"<Control>v"});
    set_accels(app, "app.quit", {"<Control>q"});
    set_accels(app, "win.show-settings", {"<Control>comma"});
    set_accels(app, "win.show-shortcuts", {"<Control>question", "F1"});
}

// A second start reaches the running instance through "activate": it shows
// the one existing window instead of building another, which would start a
// second set of folder watchers.
void on_activate(GtkApplication* app) {
    if (GtkWindow* window = find_main_window(app)) {
        gtk_window_present(window);
        return;
    }
    build_ui(app);
}

void on_open(GtkApplication* app, GFile** files, int n_files) {
    if (!find_main_window(app)) g_application_activate(G_APPLICATION(app));
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < n_files; ++i) {
        OwnedStr local(g_file_get_path(files[i]));
        if (local) paths.emplace_back(local.get());
    }
    // Images, folders and anything else go to the window, which takes the
    // first two and names the rest.
    if (paths.empty()) return;
    // The active window may be a dialog of the main window.
    GtkWindow* window = find_main_window(app);
    if (!window) return;
    // The paths as bytes: a name with a line break, or one that is not
    // UTF-8, arrives whole.
    GVariant* parameter = g_variant_ref_sink(external_files_parameter(paths));
    gtk_widget_activate_action_variant(GTK_WIDGET(window), "win.load-external-files", parameter);
    g_variant_unref(parameter);
}

gboolean stop_application(gpointer data) {
    auto* a = static_cast<GApplication*>(data);
    if (gtk_application_get_windows(GTK_APPLICATION(a)))
        g_action_group_activate_action(G_ACTION_GROUP(a), "quit", nullptr);
    else
        g_application_quit(a);
    return G_SOURCE_CONTINUE;
}

// GLib's loop watches only SIGINT, SIGTERM and SIGHUP of these: the others'
// handler writes a byte into this pipe, whose reading end the main loop
// watches.
int g_quit_pipe[2] = {-1, -1};

void on_quit_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_quit_pipe[1], &byte, 1);
    errno = saved;
}

void watch_quit_signal(GApplication* app) {
    if (g_quit_pipe[0] < 0) {
        if (!g_unix_open_pipe(g_quit_pipe, FD_CLOEXEC, nullptr)) return;
        for (int fd : g_quit_pipe)
            g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
    }
    g_unix_fd_add(
        g_quit_pipe[0], G_IO_IN,
        [](int fd, GIOCondition, gpointer data) -> gboolean {
            char bytes[64];
            bool came = false;
            while (::read(fd, bytes, sizeof bytes) > 0)
                came = true;
            if (came) stop_application(data);
            return G_SOURCE_CONTINUE;
        },
        app);
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : stop_signal_numbers())
        if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP) ::sigaction(sig, &sa, nullptr);
}

// SIGTERM (logout, shutdown), SIGHUP (a closed terminal), SIGINT, SIGQUIT
// (Ctrl+\) and every other signal whose default would end the program
// (SIGUSR1, SIGALRM, SIGXCPU...) end it the way app.quit does, on the main loop: a
// running batch is cancelled and recorded before its window goes. A signal
// that finds no window ends the application at once.
void install_stop_signals(GApplication* app) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        g_unix_signal_add(sig, stop_application, app);
    watch_quit_signal(app);
}

// A start registers on the session bus: as the running instance, or as a
// second start that hands its files to the one running. An instance that is
// quitting still holds its name there for a while (up to the 2 s it gives
// its threads) after it stopped answering, and registering against it fails
// ("No such interface"). The start waits for it to go and takes its place;
// should it never go, the start runs a window of its own. Either way the
// files given are opened.
void register_or_run_alone(GApplication* app) {
    constexpr auto kWait = std::chrono::seconds(6);
    constexpr gulong kPauseMicroseconds = 100'000;
    const auto end = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        GError* error = nullptr;
        if (g_application_register(app, nullptr, &error)) return;
        const bool late = std::chrono::steady_clock::now() >= end;
        if (late)
            g_printerr(
                "Zintavel: the running instance did not answer (%s); opening a window "
                "of its own\n",
                error ? error->message : "unknown error");
        g_clear_error(&error);
        if (late) break;
        g_usleep(kPauseMicroseconds);
    }
    g_application_set_flags(
        app, GApplicationFlags(g_application_get_flags(app) | G_APPLICATION_NON_UNIQUE));
}

}  // namespace

GtkWindow* find_main_window(GtkApplication* app) {
    for (GList* l = gtk_application_get_windows(app); l; l = l->next)
        if (ADW_IS_APPLICATION_WINDOW(l->data) && window_context(GTK_WINDOW(l->data)))
            return GTK_WINDOW(l->data);
    return nullptr;
}

GtkApplication* create_application() {
    AdwApplication* app = adw_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
    GtkApplication* gapp = GTK_APPLICATION(app);
    connect<void(GtkApplication*)>(gapp, "activate", [](GtkApplication* a) { on_activate(a); });
    connect<void(GtkApplication*, GFile**, int, const char*)>(
        gapp, "open",
        [](GtkApplication* a, GFile** files, int n, const char*) { on_open(a, files, n); });
    connect<void(GApplication*)>(gapp, "startup", [](GApplication* a) { install_stop_signals(a); });
    // Registered once the options are read, so --help needs no display.
    connect<gint(GApplication*, GVariantDict*)>(gapp, "handle-local-options",
                                                [](GApplication* a, GVariantDict*) -> gint {
                                                    register_or_run_alone(a);
                                                    return -1;
                                                });
    register_accelerators(gapp);
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    // Quitting closes each window as its close button does, so the session
    // is saved and a running batch ends cleanly; the application ends with
    // its last window.
    connect<void(GSimpleAction*, GVariant*)>(quit, "activate", [gapp](GSimpleAction*, GVariant*) {
        // Dialogs first: closing a main window destroys its dialogs with it.
        std::vector<Ref<GtkWindow>> dialogs;
        std::vector<Ref<GtkWindow>> windows;
        for (GList* l = gtk_application_get_windows(gapp); l; l = l->next) {
            GtkWindow* w = GTK_WINDOW(l->data);
            (gtk_window_get_transient_for(w) ? dialogs : windows).push_back(Ref<GtkWindow>::ref(w));
        }
        for (const auto& w : dialogs)
            gtk_window_close(w.get());
        dialogs.clear();  // freed while their parents live
        for (const auto& w : windows)
            gtk_window_close(w.get());
    });
    g_action_map_add_action(G_ACTION_MAP(gapp), G_ACTION(quit));
    g_object_unref(quit);
    return gapp;
}

void prepare_process() {
    // GTK reads the variable when it makes its first renderer, so this must
    // come before any window is shown.
    if (auto name = renderer_override(g_getenv("GSK_RENDERER"), has_gpu_device()))
        g_setenv("GSK_RENDERER", name->c_str(), TRUE);
    // Before GTK starts its threads: the heap's arena limit only holds for
    // threads made after it, and the workers should share the command
    // line's heap settings.
    memory::keep_large_buffers();
}

std::vector<std::string> file_arguments(std::vector<std::string> args,
                                        const std::filesystem::path& cwd) {
    bool options = true;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if ((options && arg.starts_with('-')) || arg.empty() || arg.front() == '/') continue;
        const std::filesystem::path absolute = cwd / arg;
        std::error_code ec;
        if (std::filesystem::symlink_status(absolute, ec).type() !=
                std::filesystem::file_type::not_found &&
            !ec)
            arg = absolute.native();
    }
    return args;
}

int run(int argc, char** argv) {
    prepare_process();
    GtkApplication* app = create_application();
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::vector<std::string> args(argv, argv + argc);
    if (!ec) args = file_arguments(std::move(args), cwd);
    std::vector<char*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    g_application_run(G_APPLICATION(app), static_cast<int>(args.size()), pointers.data());
    g_object_unref(app);
    end_threads_or_exit(0);
    return 0;
}

}  // namespace zintavel::gtk
