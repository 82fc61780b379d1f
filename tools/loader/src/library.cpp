// SPDX-License-Identifier: MIT
#include "kresl5/loader.h"

#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kresl5::loader {

#if defined(_WIN32)

// Wraps the system's library loader, with one version of open, close and symbol lookup for Windows
// and one for the dlopen systems, and finds a plug-in's entry on top of them. A Library exists
// only around a handle that loaded, so its destructor and lookups need no null check. Addresses
// from symbol() hold only while that Library lives.
std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    // The length -1 makes the count include the terminating NUL, so an empty path gives 1 and only
    // a failed conversion gives 0.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (wide <= 0) {
        error = "cannot convert the path " + path;
        return nullptr;
    }
    std::wstring wpath(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wpath[0], wide);
    HMODULE module = LoadLibraryW(wpath.c_str());
    if (!module) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(reinterpret_cast<void*>(module)));
}

Library::~Library() { FreeLibrary(reinterpret_cast<HMODULE>(handle_)); }

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

#else

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    // dlopen searches the library path for a name without a slash.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // this library's symbols from resolving references in libraries loaded after it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and kept.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() { dlclose(handle_); }

void* Library::symbol(const char* name) const { return dlsym(handle_, name); }

#endif

EntryPoint findVstEntry(const Library& library, const std::string& name, std::string& error) {
    EntryPoint found;
    auto tryName = [&](const std::string& candidate) {
        void* address = library.symbol(candidate.c_str());
        if (!address) return false;
        static_assert(sizeof found.function == sizeof address,
                      "function and data pointers of one width");
        // The bytes are copied because C++ does not guarantee a cast from a data pointer to a
        // function pointer.
        std::memcpy(&found.function, &address, sizeof found.function);
        found.name = candidate;
        return true;
    };
    if (!name.empty()) {
        // An explicit name has no fallback: asking for "main" never tries VSTPluginMain.
        if (!tryName(name)) error = "no exported " + name;
        return found;
    }
    for (const char* candidate : kVstEntryNames) {
        if (tryName(candidate)) return found;
    }
    error = "no exported VSTPluginMain or main: not a VST 2.4 plug-in";
    return found;
}

} // namespace kresl5::loader
