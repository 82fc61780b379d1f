// SPDX-License-Identifier: MIT
// A small VST 3 host: loads a bundle (or its library) through the library's
// exports, makes the effect's component and controller with the module's
// factory, connects them as hosts do, and drives them. Used by the VST 3 tests
// and the kresl5-vst3host transcript program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vst3_abi.h"
#include "vst3_message.h"
#include "vst3_object.h"

namespace kresl5::loader {
class Library;
}

namespace kresl5::vst3host {

using namespace kresl5::vst3;

// The bundle folder of this build's platform within a bundle.
const char* bundleArch();
// The library inside bundle (NAME.vst3/Contents/ARCH/NAME.so or .vst3); a
// path that is not a folder is taken as the library itself.
std::string libraryInBundle(const std::string& bundle);

// A reference count for objects the host owns: the plug-in may take and drop
// references, but the host deletes the object. count() is 1 when the plug-in
// holds none.
class HostCounted {
public:
    uint32 addRef() { return ++refs_; }
    uint32 release() { return --refs_; }
    uint32 count() const { return refs_; }

private:
    uint32 refs_ = 1;
};

// A stream over bytes in memory. Reads and writes move at most chunk bytes per
// call when chunk is positive, as some hosts' streams do.
class MemoryStream : public HostCounted {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}, int32 chunk = 0);
    IBStream* stream() { return &facet_.head; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    tresult query(const char* iid, void** obj);

private:
    static tresult KRESL5_VST3_CALL read(IBStream* self, void* buffer, int32 n, int32* done);
    static tresult KRESL5_VST3_CALL write(IBStream* self, void* buffer, int32 n, int32* done);
    static tresult KRESL5_VST3_CALL seek(IBStream* self, int64 pos, int32 mode, int64* result);
    static tresult KRESL5_VST3_CALL tell(IBStream* self, int64* pos);
    static const IBStream::Vtbl kTable;

    Facet<IBStream, MemoryStream> facet_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    int32 chunk_;
};

// Parameter changes of one block: a queue per parameter, points of (offset,
// normalised value).
class ParameterChanges : public HostCounted {
public:
    ParameterChanges();
    ~ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    IParameterChanges* changes() { return &facet_.head; }
    // Adds a point to the queue of id (made on first use).
    void add(ParamID id, int32 offset, double value);
    void clear();
    tresult query(const char* iid, void** obj);
    // True when the plug-in holds no reference to this list or its queues.
    bool unreferenced() const;

    struct Queue;

private:
    static int32 KRESL5_VST3_CALL count(IParameterChanges* self);
    static IParamValueQueue* KRESL5_VST3_CALL data(IParameterChanges* self, int32 index);
    static IParamValueQueue* KRESL5_VST3_CALL addData(IParameterChanges* self, const ParamID* id,
                                                      int32* index);
    static const IParameterChanges::Vtbl kTable;

    Queue* queueFor(ParamID id, int32* index);
    Facet<IParameterChanges, ParameterChanges> facet_;
    std::vector<std::unique_ptr<Queue>> queues_;
};

// The loaded module: its library, entry and factory.
class Module {
public:
    static std::unique_ptr<Module> open(const std::string& bundleOrLibrary, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    IPluginFactory3* factory() const { return factory_; }
    // The names that the library exports, as far as the host looked them up.
    bool hasSymbol(const char* name) const;
    // 1, 2 or 3: the factory interfaces the module answers.
    int factoryVersion() const { return factoryVersion_; }

private:
    Module() = default;
    std::unique_ptr<loader::Library> library_;
    IPluginFactory3* factory_ = nullptr;
    int factoryVersion_ = 1;
    bool entered_ = false;
};

// The effect as a host holds it: component, processor, controller, the
// connection between them, and the host's own objects handed to them.
class Effect {
public:
    // Makes the first audio effect class of a module's factory, its
    // controller (from the component itself or from the class it names),
    // initialises both, connects them and gives the controller the
    // component's state. The host's application makes messages for the
    // plug-in (IHostApplication::createInstance) unless hostMessages is false.
    static std::unique_ptr<Effect> create(IPluginFactory3* factory, std::string& error,
                                          bool hostMessages = true);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    IComponent* component() const { return component_; }
    IAudioProcessor* processor() const { return processor_; }
    IEditController* controller() const { return controller_; }
    bool singleObject() const { return singleObject_; }
    bool connected() const { return connected_; }

    // Sample rate, sample size and the largest block, then active and
    // processing on.
    bool start(double sampleRate, int32 sampleSize, int32 maxBlock = 4096);
    void stop();

    // One block in place or from in to out (2 channels each), with the given
    // changes (may be null).
    tresult process(const float* const in[2], float* const out[2], int32 frames,
                    ParameterChanges* changes = nullptr);
    tresult process(const double* const in[2], double* const out[2], int32 frames,
                    ParameterChanges* changes = nullptr);

    std::vector<uint8_t> state(bool* ok = nullptr);
    // Hands the bytes to the component and the controller, as a host does
    // when it loads a project; the results of both.
    std::pair<tresult, tresult> loadState(const std::vector<uint8_t>& bytes, int32 chunk = 0);

    // The process context that blocks are handed (none unless set).
    void setProcessContext(ProcessContext* context) { processContext_ = context; }

    std::string parameterText(ParamID id, double normalised);
    // What the controller told the host's component handler, as
    // "begin ID", "perform ID VALUE" (%.9g) and "end ID".
    std::vector<std::string>& edits();
    // What the host's objects still hold from the plug-in side: true when the
    // plug-in has dropped every reference it took to them.
    bool hostObjectsReleased() const;
    // How many messages the host's application has made for the plug-in.
    int messagesMade() const;

private:
    Effect() = default;
    template <typename Sample>
    tresult processSamples(const Sample* const in[2], Sample* const out[2], int32 frames,
                           ParameterChanges* changes);

    struct HostObjects;
    std::unique_ptr<HostObjects> host_;
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    IConnectionPoint* componentPoint_ = nullptr;
    IConnectionPoint* controllerPoint_ = nullptr;
    bool singleObject_ = false;
    bool connected_ = false;
    bool started_ = false;
    int32 sampleSize_ = kSample32;
    ProcessContext* processContext_ = nullptr;
};

// The frame a host gives an editor view, answering for its Linux run loop
// too: run() waits on the registered descriptors and calls the handlers and
// timers as they come due, as a host's main thread does. resizeView resizes
// the host window through the given callback and calls the view's onSize.
class ViewFrame : public HostCounted {
public:
    ViewFrame();
    ~ViewFrame();
    ViewFrame(const ViewFrame&) = delete;
    ViewFrame& operator=(const ViewFrame&) = delete;
    IPlugFrame* frame() { return &frame_.head; }
    tresult query(const char* iid, void** obj);
    void run(int milliseconds);

    struct Handler {
        Linux_IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Linux_ITimerHandler* handler;
        uint64 period;
        int64_t due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    std::vector<ViewRect> resizes;
    void (*resizeParent)(void* context, uint32_t width, uint32_t height) = nullptr;
    void* resizeContext = nullptr;

private:
    static tresult KRESL5_VST3_CALL resizeView(IPlugFrame* self, IPlugView* view, ViewRect* r);
    static tresult KRESL5_VST3_CALL registerHandler(Linux_IRunLoop* self, Linux_IEventHandler* h,
                                                    int fd);
    static tresult KRESL5_VST3_CALL unregisterHandler(Linux_IRunLoop* self, Linux_IEventHandler* h);
    static tresult KRESL5_VST3_CALL registerTimer(Linux_IRunLoop* self, Linux_ITimerHandler* h,
                                                  uint64 ms);
    static tresult KRESL5_VST3_CALL unregisterTimer(Linux_IRunLoop* self, Linux_ITimerHandler* h);
    static const IPlugFrame::Vtbl kFrameTable;
    static const Linux_IRunLoop::Vtbl kLoopTable;
    Facet<IPlugFrame, ViewFrame> frame_;
    Facet<Linux_IRunLoop, ViewFrame> loop_;
};

// Text helpers.
std::string narrow(const char16* text, size_t capacity);
std::string tuidText(const char* cid);

} // namespace kresl5::vst3host
