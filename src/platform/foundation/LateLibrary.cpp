#include "platform/foundation/LateLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace kw {

void* resolveLateFunction(const char* library, const char* purpose, const LateFunction* functions, std::size_t count,
                          std::once_flag& loaded, void** slot)
{
    std::call_once(loaded, [&] {
        // Global, so that the libraries it brings are searched too.
        void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            std::fprintf(stderr, "kitewing: cannot %s: %s\n", purpose, dlerror());
            std::abort();
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Looked up in the library and those it brings, never in this executable, which
            // defines the same names (the trampolines).
            void* address = dlsym(handle, functions[i].name);
            if (!address) {
                std::fprintf(stderr, "kitewing: cannot %s: %s has no %s\n", purpose, library, functions[i].name);
                std::abort();
            }
            __atomic_store_n(functions[i].slot, address, __ATOMIC_RELEASE);
        }
    });
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

} // namespace kw
