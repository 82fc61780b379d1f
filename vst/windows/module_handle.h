// SPDX-License-Identifier: MIT
// The module handle of the plug-in DLL, as the Windows loader passed it when
// it loaded the library (Windows builds only).
#pragma once

namespace kresl5::vst {

// The handle, or null before the library's load notification has run.
void* moduleHandle();

} // namespace kresl5::vst
