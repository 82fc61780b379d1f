// SPDX-License-Identifier: MIT
// The controller's editor view: an IPlugView whose window is the project's
// own (ui/), embedded in the host's X11 window on Linux and run from the
// host's run loop (the frame's Linux_IRunLoop: a timer and the window's
// connection). Edits reach the host through the controller's component
// handler as begin, perform, end.
#pragma once

#include "vst3_abi.h"

namespace kresl5::vst3plugin {

class Controller;

// A new view over the controller (which it holds a reference to), or null
// where the platform has no window.
vst3::IPlugView* createEditorView(Controller& controller);

} // namespace kresl5::vst3plugin
