// The Audio Unit framework calls that the kit layer makes, on Linux.
#include "auplatform/AudioUnit.h"

#include "auplatform/ComponentRequest.h"

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
    if (inUnit == nullptr || inUnit->entry == nullptr) return kAudio_ParamError;
    ComponentRequest request(kAudioUnitRenderSelect, inUnit);
    request.arg(ioActionFlags).arg(inTimeStamp).arg(inOutputBusNumber).arg(inNumberFrames).arg(ioData);
    return inUnit->entry(request.record(), inUnit->storage);
}
