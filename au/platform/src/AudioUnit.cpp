// SPDX-License-Identifier: MIT
// The Audio Unit framework calls that the kit layer makes, on Linux: through
// the other unit's plug-in interface when it was opened through its factory,
// else through its component entry.
#include "auplatform/AudioUnit.h"

#include "auplatform/ComponentRequest.h"

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
    if (inUnit == nullptr) return kAudio_ParamError;
    if (inUnit->plugIn != nullptr) {
        const auto render =
            reinterpret_cast<AudioUnitRenderProc>(inUnit->plugIn->Lookup(kAudioUnitRenderSelect));
        if (render == nullptr) return kAudio_ParamError;
        return render(inUnit->plugIn, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                      ioData);
    }
    if (inUnit->entry == nullptr) return kAudio_ParamError;
    ComponentRequest request(kAudioUnitRenderSelect, inUnit);
    request.arg(ioActionFlags)
        .arg(inTimeStamp)
        .arg(inOutputBusNumber)
        .arg(inNumberFrames)
        .arg(ioData);
    return inUnit->entry(request.record(), inUnit->storage);
}
