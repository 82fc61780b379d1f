// SPDX-License-Identifier: MIT
// The platform's types for the kit layer: on a Mac the system frameworks, on
// Linux the project's small stand-ins under the same names.
#pragma once

#if defined(__APPLE__)
#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#else
#include "auplatform/AudioUnit.h"
#include "auplatform/CoreFoundation.h"
#include "auplatform/CoreServices.h"
#endif
