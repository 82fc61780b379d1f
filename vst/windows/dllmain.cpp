// SPDX-License-Identifier: MIT
// The Windows library load notification of the plug-in DLL: remembers the
// module handle of this library (for code that needs to find the library's own
// file) and always succeeds. Nothing is done on unload or per thread.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "module_handle.h"

namespace {
HMODULE gModule = nullptr;
} // namespace

namespace kresl5::vst {
void* moduleHandle() { return gModule; }
} // namespace kresl5::vst

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}
