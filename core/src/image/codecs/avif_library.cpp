#include "image/codecs/avif_library.hpp"

#include <dlfcn.h>

namespace zintavel::codecs {

namespace {

struct Loaded {
    AvifLibrary functions{};
    std::string error;
};

template <typename Function>
void bind(void* handle, Function& function, const char* name, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!function && error.empty()) error = std::string("libavif lacks ") + name;
}

Loaded load() {
    Loaded l;
    // The library the headers came with (its soname, set by the build); the
    // handle stays open for the process's life.
    void* handle = ::dlopen(ZINTAVEL_AVIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        l.error = why ? why : "cannot load " ZINTAVEL_AVIF_SONAME;
        return l;
    }
    AvifLibrary& f = l.functions;
#define ZINTAVEL_BIND(name) bind(handle, f.name, #name, l.error);
    ZINTAVEL_AVIF_FUNCTIONS(ZINTAVEL_BIND)
#undef ZINTAVEL_BIND
    return l;
}

const Loaded& loaded() {
    static const Loaded l = load();
    return l;
}

}  // namespace

const AvifLibrary* avif_library() {
    return loaded().error.empty() ? &loaded().functions : nullptr;
}

const std::string& avif_library_error() {
    return loaded().error;
}

}  // namespace zintavel::codecs
