// Small RAII helpers over the GLib/GObject C API: owned object references,
// owned GLib strings, signal handlers and main-loop sources as C++ lambdas.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace zintavel::gtk {

// One strong reference to a GObject. `adopt` takes over a reference the
// caller already owns (a "transfer full" return); `ref` adds one.
template <typename T>
class Ref {
  public:
    Ref() = default;
    static Ref adopt(T* p) { return Ref(p); }
    static Ref ref(T* p) {
        if (p) g_object_ref(p);
        return Ref(p);
    }
    Ref(const Ref& o) : p_(o.p_) {
        if (p_) g_object_ref(p_);
    }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() { return std::exchange(p_, nullptr); }

  private:
    explicit Ref(T* p) : p_(p) {}
    T* p_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
// A string the caller must g_free.
using OwnedStr = std::unique_ptr<char, GFreeDeleter>;

// Takes over a g_malloc'ed string and returns it as std::string ("" for null).
inline std::string take_string(char* s) {
    OwnedStr owned(s);
    return owned ? std::string(owned.get()) : std::string();
}

namespace detail {
template <typename Sig, typename F>
struct SignalThunk;
template <typename R, typename... Args, typename F>
struct SignalThunk<R(Args...), F> {
    static R call(Args... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
    static void destroy(gpointer data, GClosure*) { delete static_cast<F*>(data); }
};
}  // namespace detail

// Connects a lambda to a signal. `Sig` is the handler's C signature without
// the trailing user-data pointer, e.g. connect<void(GtkButton*)>(b, "clicked", ...).
// The lambda lives as long as the connection.
template <typename Sig, typename F>
gulong connect(gpointer instance, const char* signal, F&& f, bool after = false) {
    using Fn = std::decay_t<F>;
    using Thunk = detail::SignalThunk<Sig, Fn>;
    auto* heap = new Fn(std::forward<F>(f));
    return g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::call), heap, &Thunk::destroy,
                                 after ? G_CONNECT_AFTER : GConnectFlags(0));
}

namespace detail {
template <typename F>
struct SourceThunk {
    static gboolean call(gpointer data) { return (*static_cast<F*>(data))() ? TRUE : FALSE; }
    static void call_once(gpointer data) { (*static_cast<F*>(data))(); }
    static void destroy(gpointer data) { delete static_cast<F*>(data); }
};
}  // namespace detail

// A repeating main-loop timer; the lambda returns true to keep running.
template <typename F>
guint timeout_add(guint ms, F&& f) {
    using Fn = std::decay_t<F>;
    return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &detail::SourceThunk<Fn>::call,
                              new Fn(std::forward<F>(f)), &detail::SourceThunk<Fn>::destroy);
}

// A one-shot main-loop timer.
template <typename F>
guint timeout_add_once(guint ms, F&& f) {
    using Fn = std::decay_t<F>;
    auto* heap = new Fn(std::forward<F>(f));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer d) -> gboolean {
            (*static_cast<Fn*>(d))();
            return G_SOURCE_REMOVE;
        },
        heap, &detail::SourceThunk<Fn>::destroy);
}

// Runs the lambda once at the main loop's next idle moment; a higher
// `priority` keeps a steady stream of redraws and polls from starving it.
template <typename F>
guint idle_add_once(F&& f, int priority = G_PRIORITY_DEFAULT_IDLE) {
    using Fn = std::decay_t<F>;
    auto* heap = new Fn(std::forward<F>(f));
    return g_idle_add_full(
        priority,
        [](gpointer d) -> gboolean {
            (*static_cast<Fn*>(d))();
            return G_SOURCE_REMOVE;
        },
        heap, &detail::SourceThunk<Fn>::destroy);
}

// Attaches a C++ value to a GObject; it is destroyed with the object.
template <typename T>
void set_data(gpointer object, const char* key, T value) {
    g_object_set_data_full(G_OBJECT(object), key, new T(std::move(value)),
                           [](gpointer p) { delete static_cast<T*>(p); });
}
template <typename T>
T* get_data(gpointer object, const char* key) {
    return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

}  // namespace zintavel::gtk
