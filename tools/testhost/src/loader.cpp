/*
 * Opens a shared library with the Windows or the POSIX loader, chosen at compile time, behind one
 * interface. A Library exists only around a loaded handle, so symbol and the destructor use it
 * unchecked. Addresses from symbol can be relied on only while the Library lives.
 */
#include "loader.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kresl5::host {

#if defined(_WIN32)

std::unique_ptr<Library> Library::open(const std::string& path, std::string& error) {
    // The length -1 makes the count include the terminating NUL, so zero can only mean failure,
    // even for an empty path.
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
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::~Library() { dlclose(handle_); }

void* Library::symbol(const char* name) const { return dlsym(handle_, name); }

#endif

} // namespace kresl5::host
