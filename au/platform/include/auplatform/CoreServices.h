// SPDX-License-Identifier: MIT
// Linux stand-in for the component mechanism: the request record, the
// component instance, the component description and the few calls that the
// kit layer makes. The numbers are the platform's published ones. On a Mac this
// folder is not built and the system's component mechanism is used.
#pragma once

#include <cstdint>

#include "auplatform/MacTypes.h"

// A request, as the component mechanism hands it to an entry. On 64-bit
// systems every parameter sits in one `long` slot: params[0] is the component
// instance, params[1] onwards are the request's arguments in their declared
// order, each stored at the start of its slot. paramSize counts the bytes of
// the argument slots after the instance slot. The record is followed in memory
// by as many slots as the request has; see ComponentRequest.h for the host side.
struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[1];
};

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

struct ComponentInstanceRecord;
typedef ComponentInstanceRecord* ComponentInstance;
typedef ComponentInstanceRecord* Component;
typedef OSStatus (*ComponentEntryFunction)(ComponentParameters* params, void* storage);
typedef char** Handle;

struct AudioComponentPlugInInterface;

// The record behind a component instance: what the component mechanism knows
// about an open instance. The host (on Linux, whatever plays the component
// mechanism) fills in the description from the component's registration and
// how it reaches the component: the entry it found (the entry then stores its
// object as the instance storage), or the plug-in interface record that the
// component's factory gave (see AudioUnit.h).
struct ComponentInstanceRecord {
    ComponentDescription description;
    ComponentEntryFunction entry;
    void* storage;
    AudioComponentPlugInInterface* plugIn;
};

// Selectors of the component mechanism.
enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
};

enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    badComponentSelector = static_cast<OSStatus>(0x80008002),
};

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage);
Handle GetComponentInstanceStorage(ComponentInstance instance);
OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle name,
                       Handle info, Handle icon);
