/*
 * Helpers for GTK window tests on an X11 server: one registered application per process, bounded
 * main-loop pumping, waits for transitions and frames to settle, key presses synthesised through
 * XTest, an openbox window manager tied to an object's lifetime, and widgets rendered to PNG files
 * or pixel arrays. Xlib and XTest functions are looked up at run time with dlsym rather than
 * linked, so each X helper returns false or 0 when a symbol or an X11 display is missing. Every
 * wait builds on pump_until, which polls a predicate between non-blocking loop iterations. SetUp
 * points XDG_CONFIG_HOME at a fresh temporary folder before the application is first created;
 * TearDown destroys all application windows before removing that folder.
 */
#include "gtk_test_support.hpp"

#include <X11/Xatom.h>
#include <adwaita.h>
#include <dlfcn.h>
#include <gdk/x11/gdkx.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "app/app.hpp"

namespace zintavel::gtk::testing {

// The static initialiser runs once per process; a failed registration records a test failure but
// still returns the application, so later tests run against it unregistered.
GtkApplication* test_application() {
    static GtkApplication* app = [] {
        GtkApplication* a = create_application();
        GError* error = nullptr;
        if (!g_application_register(G_APPLICATION(a), nullptr, &error)) {
            ADD_FAILURE() << "cannot register the application: "
                          << (error ? error->message : "unknown");
            g_clear_error(&error);
        }
        // Keeps the application alive while tests close every window.
        g_application_hold(G_APPLICATION(a));
        return a;
    }();
    return app;
}

// The predicate is checked before the deadline, so one that already holds returns true even with a
// zero limit.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // A non-blocking iteration that dispatched nothing is followed by a 2 ms sleep, so polling
        // does not spin the CPU while waiting for timers or the X server.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration) {
    // The predicate never holds, so this always runs for the full duration; pump_until's false
    // result is ignored.
    pump_until([] { return false; }, duration);
}

void drain_main_loop(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Stops at the first iteration that dispatched nothing, so timers not yet due are never
    // awaited; the deadline only bounds a source that is always ready.
    while (g_main_context_iteration(nullptr, FALSE) && std::chrono::steady_clock::now() < end) {
    }
}

bool wait_frames(GtkWidget* widget, int frames) {
    // The count lives in a shared_ptr because the tick callback can outlive this call when
    // pump_until times out; the destroy notify deletes the heap copy once GTK drops the callback.
    // With frames = 2, the first tick leaves 1 and continues, the second leaves 0 and removes
    // itself, ending the wait. With frames <= 0, pump_until returns true before any tick.
    auto left = std::make_shared<int>(frames);
    gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            int& count = **static_cast<std::shared_ptr<int>*>(data);
            return --count > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new std::shared_ptr<int>(left),
        [](gpointer data) { delete static_cast<std::shared_ptr<int>*>(data); });
    return pump_until([&] { return *left <= 0; });
}

namespace {

// Walks the whole subtree; a running stack transition counts whether mapped or not, revealers and
// flaps only while mapped. A flap counts as moving until its progress equals exactly 1.0 or 0.0.
bool in_transition(GtkWidget* widget) {
    if (GTK_IS_STACK(widget) && gtk_stack_get_transition_running(GTK_STACK(widget))) return true;
    if (GTK_IS_REVEALER(widget) && gtk_widget_get_mapped(widget) &&
        gtk_revealer_get_reveal_child(GTK_REVEALER(widget)) !=
            gtk_revealer_get_child_revealed(GTK_REVEALER(widget)))
        return true;
    if (ADW_IS_FLAP(widget) && gtk_widget_get_mapped(widget) &&
        adw_flap_get_reveal_progress(ADW_FLAP(widget)) !=
            (adw_flap_get_reveal_flap(ADW_FLAP(widget)) ? 1.0 : 0.0))
        return true;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (in_transition(c)) return true;
    return false;
}

}  // namespace

bool wait_until_still(GtkWidget* root) {
    // Both halves use pump_until's default limit; the frames after the last transition let its
    // final layout be drawn.
    return pump_until([&] { return !in_transition(root); }) && wait_frames(root);
}

namespace {

// XTest's one call, looked up at run time: only its runtime library is
// installed here, not its headers. Xlib comes with GTK's X11 backend.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, int is_press, unsigned long delay);
using KeysymToKeycode = unsigned char (*)(Display*, unsigned long keysym);
using Sync = int (*)(Display*, int discard);

// The three calls type_keys needs; a null member means the symbol was not found and type_keys
// returns false.
struct XCalls {
    FakeKeyEvent fake = nullptr;
    KeysymToKeycode keycode = nullptr;
    Sync sync = nullptr;
};

const XCalls& x_calls() {
    static const XCalls calls = [] {
        XCalls c;
        // libXtst is loaded here and never closed, so the pointer stays valid for the process; the
        // two Xlib calls are taken from objects already loaded (RTLD_DEFAULT).
        if (void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
            c.fake = reinterpret_cast<FakeKeyEvent>(dlsym(lib, "XTestFakeKeyEvent"));
        c.keycode = reinterpret_cast<KeysymToKeycode>(dlsym(RTLD_DEFAULT, "XKeysymToKeycode"));
        c.sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
        return c;
    }();
    return calls;
}

}  // namespace

bool type_keys(GtkWindow* window, const char* accelerator) {
    guint keyval = 0;
    GdkModifierType mods{};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const XCalls& xc = x_calls();
    if (!xc.fake || !xc.keycode || !xc.sync || !GDK_IS_X11_DISPLAY(display) ||
        !gtk_accelerator_parse(accelerator, &keyval, &mods))
        return false;
    gtk_window_present(window);
    // Synthetic keys go to whichever window holds the X input focus, so the window is presented
    // and must become active first.
    if (!pump_until([&] { return gtk_window_is_active(window); })) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    // Modifiers are pressed in the order Control, Shift, Alt, then the key, and released in
    // reverse: "<Control>Return" gives press Control_L, press Return, release Return, release
    // Control_L.
    std::vector<unsigned int> codes;
    if (mods & GDK_CONTROL_MASK) codes.push_back(xc.keycode(x, GDK_KEY_Control_L));
    if (mods & GDK_SHIFT_MASK) codes.push_back(xc.keycode(x, GDK_KEY_Shift_L));
    if (mods & GDK_ALT_MASK) codes.push_back(xc.keycode(x, GDK_KEY_Alt_L));
    // The GDK keyval is passed as an X keysym; the two share their values on X11.
    codes.push_back(xc.keycode(x, keyval));
    for (unsigned int code : codes)
        xc.fake(x, code, 1, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xc.fake(x, *it, 0, 0);
    // Once the server has taken the keys, their events wait in the
    // connection's queue; the loop then hands them to the window.
    xc.sync(x, 0);
    drain_main_loop();
    return true;
}

namespace {

// Xlib's calls, looked up at run time as above.
using InternAtom = Atom (*)(Display*, const char*, int only_if_exists);
using GetWindowProperty = int (*)(Display*, Window, Atom, long offset, long length, int remove,
                                  Atom type, Atom* actual_type, int* actual_format,
                                  unsigned long* items, unsigned long* bytes_after,
                                  unsigned char** data);
using Free = int (*)(void*);
using GetGeometry = int (*)(Display*, Drawable, Window* root, int* x, int* y, unsigned int* width,
                            unsigned int* height, unsigned int* border, unsigned int* depth);

// Looks the symbol up on every call; the result is null when no loaded object provides it.
template <typename F>
F x_call(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Whether a window manager has said it manages the screen (the root
// window's _NET_SUPPORTING_WM_CHECK).
bool window_manager_present(GdkDisplay* display) {
    const auto intern = x_call<InternAtom>("XInternAtom");
    const auto get = x_call<GetWindowProperty>("XGetWindowProperty");
    const auto x_free = x_call<Free>("XFree");
    if (!intern || !get || !x_free) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    // Reads at most one item of type XA_WINDOW from the root window; the data is freed whether or
    // not the read succeeded.
    const Atom check = intern(x, "_NET_SUPPORTING_WM_CHECK", 0);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = get(x, gdk_x11_display_get_xrootwindow(display), check, 0, 1, 0, XA_WINDOW,
                           &type, &format, &items, &after, &data);
    if (data) x_free(data);
    // Only a property holding exactly one window id counts; whether that window still exists is
    // not checked.
    return status == Success && items == 1;
}

}  // namespace

WindowManager::WindowManager() {
    GdkDisplay* display = gdk_display_get_default();
    // Each early return leaves error_ set and pid_ at 0, so the destructor does nothing.
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        error_ = "no X11 display";
        return;
    }
    gchar* openbox = g_find_program_in_path("openbox");
    if (!openbox) {
        error_ = "openbox is not installed (scripts/setup.sh installs it)";
        return;
    }
    gchar* argv[] = {openbox, const_cast<gchar*>("--sm-disable"), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    // The child is not reaped automatically so that the destructor's waitpid can collect it; its
    // output is discarded.
    const gboolean started = g_spawn_async(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &pid, &error);
    g_free(openbox);
    if (!started) {
        error_ = error ? error->message : "openbox did not start";
        g_clear_error(&error);
        return;
    }
    pid_ = pid;
    // On timeout pid_ is already set, so the destructor still stops the process even though error_
    // reports a failure.
    if (!pump_until([&] { return window_manager_present(display); }))
        error_ = "openbox did not take the screen";
}

WindowManager::~WindowManager() {
    // Terminates and reaps openbox, then waits up to 5 s for its check property to disappear.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Its check window goes with it; windows opened later are unmanaged.
    GdkDisplay* display = gdk_display_get_default();
    pump_until([&] { return !window_manager_present(display); }, std::chrono::seconds(5));
}

int screen_width(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    const auto geometry = x_call<GetGeometry>("XGetGeometry");
    // Returns 0 when the window is not realized, not on X11, XGetGeometry is missing, or the call
    // fails.
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !geometry) return 0;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!geometry(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), &root,
                  &x, &y, &width, &height, &border, &depth))
        return 0;
    return static_cast<int>(width);
}

namespace {

// What the widget shows now, rendered; null when it draws nothing.
GdkTexture* render_texture(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    // A widget with no allocated size yet draws nothing; the caller owns the returned texture.
    if (width <= 0 || height <= 0) return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    return texture;
}

bool try_snapshot_png(GtkWidget* widget, const std::filesystem::path& path) {
    GdkTexture* texture = render_texture(widget);
    if (!texture) return false;
    const bool ok = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return ok;
}

}  // namespace

bool save_snapshot_png(GtkWidget* widget, const std::filesystem::path& path) {
    // A window in the middle of a relayout draws nothing; the next frame does.
    bool saved = false;
    // The assignment inside the predicate keeps the last attempt's result; tries repeat until one
    // renders or pump_until's 30 s limit passes.
    pump_until([&] { return saved = try_snapshot_png(widget, path); });
    return saved;
}

const uint8_t* Pixels::at(int x, int y) const {
    // Row-major, four bytes per pixel, with no bounds check: the caller keeps 0 <= x < width and 0
    // <= y < height. For width 64, (2, 1) starts at byte (1 * 64 + 2) * 4 = 264.
    return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
}

Pixels snapshot_pixels(GtkWidget* widget) {
    Pixels pixels;
    GdkTexture* texture = nullptr;
    pump_until([&] { return (texture = render_texture(widget)) != nullptr; });
    // A widget that never rendered yields a Pixels with zero size and no bytes.
    if (!texture) return pixels;
    pixels.width = gdk_texture_get_width(texture);
    pixels.height = gdk_texture_get_height(texture);
    pixels.rgba.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
    // The download's byte order is the machine's: B, G, R, A here.
    gdk_texture_download(texture, pixels.rgba.data(), static_cast<size_t>(pixels.width) * 4);
    g_object_unref(texture);
    // Swapping the first and third byte of each pixel turns B, G, R, A into the R, G, B, A order
    // Pixels promises.
    for (size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
        std::swap(pixels.rgba[i], pixels.rgba[i + 2]);
    return pixels;
}

void GtkWindowTest::SetUp() {
    // mkdtemp replaces the Xs in place with a unique suffix, so each test gets its own folder.
    char pattern[] = "/tmp/zintavel-gtk-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    test_application();
}

void GtkWindowTest::TearDown() {
    GtkApplication* app = test_application();
    // The application's window list shrinks as each window is destroyed, so the loop fetches it
    // again until it is empty.
    while (GList* windows = gtk_application_get_windows(app))
        gtk_window_destroy(GTK_WINDOW(windows->data));
    drain_main_loop();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(home_, ec);
}

void GtkWindowTest::write_config_file(const std::string& name, const std::string& json) const {
    // The zintavel folder under home_ is created if needed; an existing file of that name is
    // overwritten.
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / name) << json;
}

GtkDropTarget* drop_target_of(GtkWidget* widget) {
    GtkDropTarget* target = nullptr;
    // The list model and each item from g_list_model_get_item hold a reference, released here; the
    // last drop target found is returned, kept alive by the widget itself.
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = g_list_model_get_item(controllers, i);
        if (GTK_IS_DROP_TARGET(c)) target = GTK_DROP_TARGET(c);
        g_object_unref(c);
    }
    g_object_unref(controllers);
    return target;
}

}  // namespace zintavel::gtk::testing
