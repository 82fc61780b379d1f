// SPDX-License-Identifier: MIT
#include "kresl5/vsthost.h"
#include "kresl5/loader.h"

namespace kresl5::host {

namespace {

// The host whose entry call is running on this thread: the plug-in has no
// record to call back with yet.
thread_local Plugin* opening = nullptr;
} // namespace

// Failures before the Plugin exists return null, and the local library pointer unloads the file.
// Once the entry has been called a Plugin always comes back, even if the entry answered null, so
// callers must check ok() as well.
std::unique_ptr<Plugin> Plugin::open(const std::string& path, std::string& error,
                                     const HostOptions& options) {
    std::unique_ptr<loader::Library> library = loader::Library::open(path, error);
    if (!library) return nullptr;
    std::string why;
    const loader::EntryPoint entry = loader::findVstEntry(*library, options.entryName, why);
    if (!entry.function) {
        error = path + ": " + why;
        return nullptr;
    }
    std::unique_ptr<Plugin> plugin(new Plugin());
    // The Plugin owns the library from here on, which keeps the effect's code loaded for as long
    // as the effect can be called.
    plugin->library_ = std::move(library);
    plugin->entryName_ = entry.name;
    plugin->versionAnswer_ = options.versionAnswer;
    // Set only around the entry call, where plug-ins commonly ask for the host version before
    // their record exists. Being thread-local, it does not mix up hosts that open plug-ins on
    // different threads.
    opening = plugin.get();
    plugin->effect_ = entry.function(&Plugin::callback);
    opening = nullptr;
    // From now on callback() finds this object through the record.
    if (plugin->effect_) plugin->effect_->user = plugin.get();
    return plugin;
}

// The body runs before the members are destroyed, so effClose reaches the plug-in while library_
// is still loaded.
Plugin::~Plugin() { close(); }

vst::VstIntPtr Plugin::close() {
    if (!effect_) return 0;
    const vst::VstIntPtr answer = effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0f);
    // Clearing the pointer makes a second close(), such as the destructor's after an explicit one,
    // return 0 without calling the effect.
    effect_ = nullptr;
    return answer;
}

int32_t Plugin::hostCalls(vst::VstInt32 opcode) const {
    // Opcodes 0 to 63 have their own counter; 64 or -1 reads the shared one, which sums all
    // opcodes outside the range.
    if (opcode >= 0 && static_cast<size_t>(opcode) < kCountedOpcodes)
        return perOpcode_[opcode].load();
    return otherOpcodes_.load();
}

vst::VstIntPtr Plugin::answer(vst::VstInt32 opcode) {
    ++total_;
    if (opcode >= 0 && static_cast<size_t>(opcode) < kCountedOpcodes)
        ++perOpcode_[opcode];
    else
        ++otherOpcodes_;
    return opcode == vst::audioMasterVersion ? versionAnswer_ : 0;
}

vst::VstIntPtr KRESL5_VSTCALL Plugin::callback(vst::AEffect* effect, vst::VstInt32 opcode,
                                               vst::VstInt32, vst::VstIntPtr, void*, float) {
    // The record's user field names the host once open() has set it; before that, a null effect or
    // null user falls back to the host being opened on this thread. With neither, the call is
    // answered but not counted.
    Plugin* self = effect && effect->user ? static_cast<Plugin*>(effect->user) : opening;
    if (self) return self->answer(opcode);
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

vst::VstIntPtr Plugin::dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value,
                                void* ptr, float opt) {
    if (!effect_) return 0;
    // Sent through close() so that effect_ is cleared too; a direct call would leave a pointer to
    // a closed effect.
    if (opcode == vst::effClose) return close();
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void Plugin::setParameter(int32_t index, float value) {
    if (effect_) effect_->setParameter(effect_, index, value);
}

float Plugin::getParameter(int32_t index) {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

std::string Plugin::text(vst::VstInt32 opcode, int32_t index) {
    // Zero-filled, so an opcode the effect ignores, or a closed effect, gives an empty string.
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

void Plugin::setProgramName(const std::string& name) {
    dispatch(vst::effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
}

vst::VstIntPtr Plugin::canDo(const std::string& what) {
    return dispatch(vst::effCanDo, 0, 0, const_cast<char*>(what.c_str()));
}

std::vector<uint8_t> Plugin::getChunk(bool program, vst::VstIntPtr* answer) {
    void* data = nullptr;
    const vst::VstIntPtr size = dispatch(vst::effGetChunk, program ? 1 : 0, 0, &data);
    // Stored before the check below, so the caller sees a zero or negative answer even when the
    // returned vector is empty.
    if (answer) *answer = size;
    if (!data || size <= 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied out because the memory belongs to the plug-in, which may reuse or free it later.
    return std::vector<uint8_t>(bytes, bytes + size);
}

vst::VstIntPtr Plugin::setChunk(const void* data, vst::VstIntPtr size, bool program) {
    return dispatch(vst::effSetChunk, program ? 1 : 0, size, const_cast<void*>(data));
}

// Calls the record's own function pointer rather than the dispatcher; after close() it does
// nothing and leaves the outputs untouched.
void Plugin::processFloat(float** inputs, float** outputs, int32_t frames) {
    if (effect_) effect_->processReplacing(effect_, inputs, outputs, frames);
}

void Plugin::processDouble(double** inputs, double** outputs, int32_t frames) {
    if (effect_) effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
}

// The interface passes input channels as non-const pointers; the effect only
// reads them.
void Plugin::processFloat(const float* inL, const float* inR, float* outL, float* outR,
                          int32_t frames) {
    float* in[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
    float* out[2] = {outL, outR};
    // Three arguments select the channel-array overload above. The arrays sit on this stack frame,
    // so they are valid only during the call.
    processFloat(in, out, frames);
}

void Plugin::processDouble(const double* inL, const double* inR, double* outL, double* outR,
                           int32_t frames) {
    double* in[2] = {const_cast<double*>(inL), const_cast<double*>(inR)};
    double* out[2] = {outL, outR};
    processDouble(in, out, frames);
}

} // namespace kresl5::host
