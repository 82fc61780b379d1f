// SPDX-License-Identifier: MIT
// Loads a VST 2.4 plug-in library by path and finds its entry: the one place
// where the desktop tools touch the operating system's library loader.
#pragma once

#include <memory>
#include <string>

#include "vst_abi.h"

namespace kresl5::loader {

class Library {
public:
    // Null with error set when the library cannot be loaded. The path is
    // UTF-8 on every system. A bare file name ("Kresl5.so") means the file in
    // the current directory, never a search of the system's library path.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

using VstEntry = vst::AEffect*(KRESL5_VSTCALL*)(vst::audioMasterCallback);

// The names a VST 2.4 library exports its entry under, in the order hosts try
// them: the current name, then the older one that many plug-ins still export
// alone.
inline constexpr const char* kVstEntryNames[] = {"VSTPluginMain", "main"};

struct EntryPoint {
    VstEntry function = nullptr;
    std::string name; // the name it was found under
};

// Looks up `name` alone, or, when `name` is empty, the first of
// kVstEntryNames that the library exports. The function is null (with error
// set) when none is found.
EntryPoint findVstEntry(const Library& library, const std::string& name, std::string& error);

} // namespace kresl5::loader
