// SPDX-License-Identifier: MIT
// kresl5-vst3host BUNDLE: loads a VST 3 bundle (or its library) as a host
// does and prints what it finds: the module's exports, the factory, every
// class, the effect's interfaces, buses and parameters with their texts at
// the defaults, and the saved state. Exits with 1 when the bundle cannot be
// loaded or the effect cannot be made and connected.
#include <cstdio>
#include <cstring>
#include <string>

#include "kresl5/vst3host.h"

using namespace kresl5::vst3;
using namespace kresl5::vst3host;

namespace {

// Asks the object for one interface and gives the word to print. "yes" needs both kResultOk and a
// non-null pointer, so an object that reports success without filling in obj counts as "no".
const char* answered(FUnknown* object, const Tuid& iid) {
    void* obj = nullptr;
    if (object->vtbl->queryInterface(object, reinterpret_cast<const char*>(iid.bytes), &obj) !=
            kResultOk ||
        !obj)
        return "no";
    // A successful query hands over a counted reference. It is given back at once through the
    // pointer received, or each "yes" would leave the count one too high.
    asUnknown(static_cast<FUnknown*>(obj))->vtbl->release(static_cast<FUnknown*>(obj));
    return "yes";
}

void printBuses(IComponent* c, IAudioProcessor* p) {
    for (BusDirection dir : {kInput, kOutput}) {
        const int32 count = c->vtbl->getBusCount(c, kAudio, dir);
        for (int32 i = 0; i < count; ++i) {
            // Both start at zero, so a query that fails without writing prints an empty name, 0
            // channels or arrangement 0x0 instead of leftovers from the previous bus.
            BusInfo bus{};
            SpeakerArrangement arrangement = 0;
            c->vtbl->getBusInfo(c, kAudio, dir, i, &bus);
            // The arrangement is a set of speaker bits: left and right together give 0x3.
            p->vtbl->getBusArrangement(p, dir, i, &arrangement);
            std::printf("bus %-6s %d  \"%s\" channels %d type %s flags %u arrangement 0x%llX\n",
                        dir == kInput ? "input" : "output", i, narrow(bus.name, 128).c_str(),
                        bus.channelCount, bus.busType == kMain ? "main" : "aux",
                        static_cast<unsigned>(bus.flags),
                        static_cast<unsigned long long>(arrangement));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kresl5-vst3host BUNDLE.vst3|LIBRARY\n");
        return 2;
    }
    std::string error;
    auto module = Module::open(argv[1], error);
    if (!module) {
        std::fprintf(stderr, "kresl5-vst3host: %s\n", error.c_str());
        return 1;
    }
    std::printf("library          %s\n", libraryInBundle(argv[1]).c_str());
#if defined(_WIN32)
    const char* entries[] = {"GetPluginFactory", "InitDll", "ExitDll"};
#else
    const char* entries[] = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
#endif
    for (const char* name : entries)
        std::printf("export           %s %s\n", name, module->hasSymbol(name) ? "yes" : "no");

    // The pointer has the newest factory type whatever the module offers, so methods added after
    // the first version may be called only once factoryVersion() has confirmed them, as the class
    // loop does.
    IPluginFactory3* f = module->factory();
    PFactoryInfo factory{};
    f->vtbl->getFactoryInfo(f, &factory);
    std::printf("factory          version %d vendor \"%s\" flags 0x%X\n", module->factoryVersion(),
                factory.vendor, static_cast<unsigned>(factory.flags));
    const int32 classes = f->vtbl->countClasses(f);
    for (int32 i = 0; i < classes; ++i) {
        PClassInfo2 info{};
        if (module->factoryVersion() >= 2) {
            f->vtbl->getClassInfo2(f, i, &info);
        } else {
            PClassInfo basic{};
            f->vtbl->getClassInfo(f, i, &basic);
            // PClassInfo has the layout of the first fields of PClassInfo2, so copying its bytes
            // fills the class id, category and name. The other fields stay zero, and
            // sub-categories, vendor, version and sdk print as empty strings.
            std::memcpy(&info, &basic, sizeof basic);
        }
        std::printf("class %d          \"%s\" category \"%s\" sub-categories \"%s\" vendor \"%s\" "
                    "version \"%s\" sdk \"%s\" cid %s\n",
                    i, info.name, info.category, info.subCategories, info.vendor, info.version,
                    info.sdkVersion, tuidText(info.cid).c_str());
    }

    // Locals are destroyed in reverse order, so the effect goes before the module whose code it
    // calls. Keep the two declarations in this order.
    auto effect = Effect::create(module->factory(), error);
    if (!effect) {
        std::fprintf(stderr, "kresl5-vst3host: %s\n", error.c_str());
        return 1;
    }
    FUnknown* component = asUnknown(effect->component());
    // These are asked of the component alone, so "no" for IEditController is normal when the
    // controller is a separate class.
    std::printf("component        IComponent %s IAudioProcessor %s IConnectionPoint %s "
                "IEditController %s\n",
                answered(component, kIComponentIid), answered(component, kIAudioProcessorIid),
                answered(component, kIConnectionPointIid),
                answered(component, kIEditControllerIid));
    std::printf("controller       %s, %s\n",
                effect->singleObject() ? "the component itself" : "a class of its own",
                effect->connected() ? "connected" : "not connected");
    IAudioProcessor* p = effect->processor();
    printBuses(effect->component(), p);
    // kResultTrue is 0 in VST 3, so the answer is compared with it; testing it as a boolean would
    // swap "yes" and "no".
    std::printf("sample sizes     32-bit %s 64-bit %s\n",
                p->vtbl->canProcessSampleSize(p, kSample32) == kResultTrue ? "yes" : "no",
                p->vtbl->canProcessSampleSize(p, kSample64) == kResultTrue ? "yes" : "no");
    // An endless tail is reported as the largest 32-bit value and prints as 4294967295.
    std::printf("latency          %u tail %u\n",
                static_cast<unsigned>(p->vtbl->getLatencySamples(p)),
                static_cast<unsigned>(p->vtbl->getTailSamples(p)));

    IEditController* c = effect->controller();
    const int32 count = c->vtbl->getParameterCount(c);
    std::printf("parameters       %d\n", count);
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        c->vtbl->getParameterInfo(c, i, &info);
        // The value is looked up by the parameter's id, not its position i, since ids need not
        // count up from 0.
        const double value = c->vtbl->getParamNormalized(c, info.id);
        std::printf("parameter %u      \"%s\" units \"%s\" steps %d default %g flags 0x%X value %g "
                    "text \"%s\"\n",
                    static_cast<unsigned>(info.id), narrow(info.title, 128).c_str(),
                    narrow(info.units, 128).c_str(), info.stepCount, info.defaultNormalizedValue,
                    static_cast<unsigned>(info.flags), value,
                    effect->parameterText(info.id, value).c_str());
    }
    // This decides the exit code at the end: a state that cannot be read gives 1 even though
    // everything before it was printed.
    bool ok = false;
    const auto state = effect->state(&ok);
    std::printf("state            %zu bytes:", state.size());
    for (size_t i = 0; i < state.size(); ++i)
        std::printf("%s%02X", i % 4 == 0 ? "  " : " ", state[i]);
    std::printf("\n");
    return ok ? 0 : 1;
}
