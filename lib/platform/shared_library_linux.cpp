// dlopen notes: RTLD_NOW resolves the whole chain at once, so a broken installation fails at
// the first call rather than midway through one; RTLD_LOCAL keeps the library's symbols out
// of the global scope. Handles stay open for the life of the process.
#include "platform/shared_library.hpp"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace orvane::platform {

void* library_symbol(const char* library, const char* symbol, std::string* error) {
    static std::mutex lock;
    static std::map<std::string, void*> handles;
    void* handle;
    {
        std::lock_guard guard(lock);
        void*& opened = handles[library];
        if (opened == nullptr)
            opened = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        handle = opened;
        if (handle == nullptr) {
            if (error != nullptr)
                *error = ::dlerror();
            return nullptr;
        }
    }
    void* found = ::dlsym(handle, symbol);
    if (found == nullptr && error != nullptr)
        *error = std::string("missing symbol ") + symbol + " in " + library;
    return found;
}

}  // namespace orvane::platform
