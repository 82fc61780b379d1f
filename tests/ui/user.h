// SPDX-License-Identifier: MIT
// What a user does in the window tests of every format: XTEST events on the
// host's window and the same events on a view model of the test's own, whose
// edits the host's must equal; and waiting until the screen shows the
// drawing of a model.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host_window.h"
#include "kresl5/core/view.h"

namespace kresl5::ui::test {

// Runs the host's main loop for a while.
using Pump = std::function<void(int milliseconds)>;

// The edits a drag of Square up by 50 pixels (at scale 1) gives, in order.
const std::vector<std::string>& squareDragEdits();

// Square dragged up in two moves; Up, then Shift+Page Down; a wheel notch
// over Bassis. Each on the screen and on the model.
void dragSquare(HostWindow& window, const Pump& pump, core::view::ViewModel& model);
void pressKeys(HostWindow& window, const Pump& pump, core::view::ViewModel& model);
void wheelBassis(HostWindow& window, const Pump& pump, core::view::ViewModel& model);

// The descriptors this process holds open.
int openDescriptors();

// Blocks of a sine handed to process(in, out, frames) on a thread of their
// own, as a host's audio thread does, while pump runs the main loop for the
// given time; then the screen is held against the silent drawing: false when
// it still shows no sound.
using ProcessBlock = std::function<void(const float* const in[2], float* const out[2], int)>;
bool soundShownWhilePlaying(HostWindow& window, const Pump& pump, const ProcessBlock& process,
                            int milliseconds, const std::string& path);

// Pumps until the window shows the drawing of the model at the size (two
// seconds at most); the last screenshot goes to path. Empty when it does,
// else what differs.
std::string expectShown(HostWindow& window, const Pump& pump, const core::view::ViewModel& model,
                        uint32_t width, uint32_t height, const std::string& path);

} // namespace kresl5::ui::test
