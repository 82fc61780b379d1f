// SPDX-License-Identifier: MIT
// Elements and scopes: parameter storage, stream formats and buffers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "aukit/AUBase.h"

namespace aukit {

namespace {
// Stores what a unit's scopes contain: parameter values in an atomic float array, and for inputs
// and outputs a stream format with the sample memory and buffer list that fit it. An AUScope
// builds elements of the kind its scope needs. For an input or output, AllocateBuffers must come
// first; PrepareBuffer then points the list at the element's own memory, or SetBufferList at
// someone else's, and FreeBuffers ends that. PullInput joins these steps for an input, filling the
// prepared list from a callback or a connected unit and checking what came back.
AudioBuffer* buffersOf(AudioBufferList& list) { return list.mBuffers; }
const AudioBuffer* buffersOf(const AudioBufferList& list) { return list.mBuffers; }
} // namespace

// Byte counts are per buffer. Two channels interleaved give 8 bytes per frame, while two separate
// buffers give 4, with mChannelsPerFrame 2 in both cases.
AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels, bool interleaved) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
        (interleaved ? 0u : static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved));
    const UInt32 bytes = static_cast<UInt32>(sizeof(Float32)) * (interleaved ? channels : 1u);
    format.mBytesPerPacket = bytes;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = bytes;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}

void AUElement::UseIndexedParameters(UInt32 count) {
    params_.reset(new std::atomic<float>[count]);
    count_ = count;
    // The array comes uninitialised from new in language versions before C++20, so each value is
    // set before it can be read.
    for (UInt32 i = 0; i < count; ++i) Store(i, 0.0f);
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
    if (!HasParameter(id)) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    return Value(id);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (!HasParameter(id)) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    Store(id, value);
}

AUIOElement::AUIOElement()
    : format_(CanonicalFormat(kDefaultSampleRate, kDefaultChannels, false)) {}

bool AUIOElement::IsInterleaved() const {
    return (format_.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
}

// With ChannelsPerBuffer this describes the layout: their product is the channel count. Six
// channels are 1 buffer of 6 when interleaved, and 6 buffers of 1 otherwise.
UInt32 AUIOElement::NumberOfBuffers() const {
    return IsInterleaved() ? 1u : format_.mChannelsPerFrame;
}

UInt32 AUIOElement::ChannelsPerBuffer() const {
    return IsInterleaved() ? format_.mChannelsPerFrame : 1u;
}

void AUIOElement::AllocateBuffers(UInt32 maxFrames) {
    const UInt32 buffers = NumberOfBuffers();
    const size_t samples = static_cast<size_t>(maxFrames) * format_.mChannelsPerFrame;
    // The buffer list's size, in 64 bits so that it cannot wrap where size_t is
    // narrower.
    const uint64_t listSize =
        sizeof(AudioBufferList) + static_cast<uint64_t>(buffers) * sizeof(AudioBuffer);
    if (samples > storage_.max_size() || listSize > SIZE_MAX) throw std::bad_alloc();
    const size_t listBytes =
        sizeof(AudioBufferList) + static_cast<size_t>(buffers) * sizeof(AudioBuffer);
    std::unique_ptr<unsigned char[]> memory(new unsigned char[listBytes]);
    // With mData null in each entry, ListHolds refuses the list until PrepareBuffer or
    // SetBufferList fills it.
    std::memset(memory.get(), 0, listBytes);
    storage_.assign(samples, 0.0f);
    listMemory_ = std::move(memory);
    list_ = reinterpret_cast<AudioBufferList*>(listMemory_.get());
    list_->mNumberBuffers = buffers;
    listCapacity_ = buffers;
    framesCapacity_ = maxFrames;
    ownBuffers_ = false;
}

void AUIOElement::FreeBuffers() {
    storage_.clear();
    storage_.shrink_to_fit();
    listMemory_.reset();
    list_ = nullptr;
    listCapacity_ = 0;
    framesCapacity_ = 0;
}

bool AUIOElement::ListHasShape(const AudioBufferList& list) const {
    if (list.mNumberBuffers != NumberOfBuffers()) return false;
    const AudioBuffer* b = buffersOf(list);
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
        if (b[i].mNumberChannels != ChannelsPerBuffer()) return false;
    return true;
}

bool AUIOElement::ListHolds(const AudioBufferList& list, UInt32 frames) const {
    if (!ListHasShape(list)) return false;
    // In 64 bits, so that a large frame count cannot wrap to a small requirement. 512 frames of
    // interleaved stereo need 4096 bytes in the one buffer.
    const UInt64 needed = static_cast<UInt64>(frames) * BytesPerBufferFrame();
    const AudioBuffer* b = buffersOf(list);
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
        if (b[i].mData == nullptr || b[i].mDataByteSize < needed) return false;
    return true;
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 frames) {
    const UInt32 perBuffer = ChannelsPerBuffer();
    AudioBuffer* b = buffersOf(*list_);
    // Count, sizes and pointers are written anew on each call, because a render source or
    // SetBufferList may have changed them. AllocateBuffers must have run with at least this many
    // frames. Buffers are spaced by framesCapacity_: with room for 1024 frames and one channel per
    // buffer, buffer 1 starts at sample 1024 even when 256 are asked for.
    list_->mNumberBuffers = listCapacity_;
    for (UInt32 i = 0; i < listCapacity_; ++i) {
        b[i].mNumberChannels = perBuffer;
        b[i].mDataByteSize = frames * BytesPerBufferFrame();
        b[i].mData = storage_.data() + static_cast<size_t>(i) * framesCapacity_ * perBuffer;
    }
    ownBuffers_ = true;
    return *list_;
}

AudioBufferList& AUIOElement::SetBufferList(const AudioBufferList& from) {
    // Copies the buffer records, not the samples, so the memory must outlive the use of this list.
    // Entries beyond listCapacity_ are dropped, as the list has no room for them.
    const UInt32 n = from.mNumberBuffers < listCapacity_ ? from.mNumberBuffers : listCapacity_;
    list_->mNumberBuffers = n;
    const AudioBuffer* src = buffersOf(from);
    AudioBuffer* dst = buffersOf(*list_);
    for (UInt32 i = 0; i < n; ++i) dst[i] = src[i];
    ownBuffers_ = false;
    return *list_;
}

// The callback and the connection exclude each other: the one set last is used, so each setter
// clears the other.
void AUInputElement::SetRenderCallback(const AURenderCallbackStruct& callback) {
    callback_ = callback;
    connection_ = AudioUnitConnection{nullptr, 0, 0};
}

void AUInputElement::SetConnection(const AudioUnitConnection& connection) {
    connection_ = connection;
    callback_ = AURenderCallbackStruct{nullptr, nullptr};
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& flags,
                                   const AudioTimeStamp& timeStamp, AudioUnitElement element,
                                   UInt32 frames) {
    AudioBufferList& list = PrepareBuffer(frames);
    OSStatus result;
    if (callback_.inputProc != nullptr) {
        result = callback_.inputProc(callback_.inputProcRefCon, &flags, &timeStamp, element, frames,
                                     &list);
    } else if (connection_.sourceAudioUnit != nullptr) {
        result = AudioUnitRender(connection_.sourceAudioUnit, &flags, &timeStamp,
                                 connection_.sourceOutputNumber, frames, &list);
    } else {
        return kAudioUnitErr_NoConnection;
    }
    if (result != noErr) return result;
    // The source may point the list at its own memory; it must still be the
    // format's buffers, each holding the frames asked for.
    return ListHolds(list, frames) ? noErr : static_cast<OSStatus>(kAudio_ParamError);
}

void AUScope::Initialize(AudioUnitScope scope, UInt32 count, bool io) {
    // Built aside and swapped in: when memory runs out part-way, every
    // element made so far is freed and the scope keeps what it had.
    std::vector<std::unique_ptr<AUElement>> elements;
    elements.reserve(count);
    for (UInt32 i = 0; i < count; ++i) {
        // GetInput casts to AUInputElement and GetIOElement to AUIOElement without a check, so
        // input and output scopes must be built with io true.
        if (io && scope == kAudioUnitScope_Input)
            elements.push_back(std::make_unique<AUInputElement>());
        else if (io)
            elements.push_back(std::make_unique<AUIOElement>());
        else
            elements.push_back(std::make_unique<AUElement>());
    }
    scope_ = scope;
    // The previous elements are destroyed on return, so pointers to them obtained earlier no
    // longer hold.
    elements_.swap(elements);
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
    if (scope_ != kAudioUnitScope_Input && scope_ != kAudioUnitScope_Output) return nullptr;
    return static_cast<AUIOElement*>(GetElement(index));
}

} // namespace aukit
