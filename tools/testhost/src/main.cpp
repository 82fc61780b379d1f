// kresl5-host: loads a VST 2.4 plug-in library, asks it everything a host asks
// and prints a readable transcript of the answers.
// Usage: kresl5-host PLUGIN [--entry NAME] [--version-answer N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kresl5/vsthost.h"

using namespace kresl5;

namespace {

std::string fourChars(vst::VstInt32 code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

std::string flagNames(vst::VstInt32 flags) {
    static const struct {
        vst::VstInt32 bit;
        const char* name;
    } known[] = {{vst::effFlagsHasEditor, "HasEditor"},
                 {vst::effFlagsCanReplacing, "CanReplacing"},
                 {vst::effFlagsProgramChunks, "ProgramChunks"},
                 {vst::effFlagsIsSynth, "IsSynth"},
                 {vst::effFlagsNoSoundInStop, "NoSoundInStop"},
                 {vst::effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string s;
    for (const auto& k : known)
        if (flags & k.bit) s += (s.empty() ? "" : " ") + std::string(k.name);
    return s;
}

int usage() {
    std::fprintf(stderr, "usage: kresl5-host PLUGIN [--entry NAME] [--version-answer N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    host::HostOptions options;
    const std::string path = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--entry") && i + 1 < argc)
            options.entryName = argv[++i];
        else if (!std::strcmp(argv[i], "--version-answer") && i + 1 < argc)
            options.versionAnswer = std::strtol(argv[++i], nullptr, 10);
        else
            return usage();
    }

    std::string error;
    auto plugin = host::Plugin::open(path, error, options);
    if (!plugin) {
        std::fprintf(stderr, "kresl5-host: %s\n", error.c_str());
        return 1;
    }
    std::printf("plug-in        %s\n", path.c_str());
    std::printf("entry          %s, host answered audioMasterVersion with %ld\n",
                options.entryName.c_str(), static_cast<long>(options.versionAnswer));
    std::printf("host calls     %d during the entry (%d of them audioMasterVersion)\n",
                plugin->hostCalls(), plugin->hostCalls(vst::audioMasterVersion));
    const vst::AEffect* e = plugin->effect();
    if (!e) {
        std::printf("record         none: the entry returned null\n");
        return 0;
    }

    std::printf("\nrecord\n");
    std::printf("  magic          %s (0x%08X)\n", fourChars(e->magic).c_str(),
                static_cast<unsigned>(e->magic));
    std::printf("  uniqueID       %s (0x%08X)\n", fourChars(e->uniqueID).c_str(),
                static_cast<unsigned>(e->uniqueID));
    std::printf("  version        %d\n", e->version);
    std::printf("  programs       %d\n", e->numPrograms);
    std::printf("  parameters     %d\n", e->numParams);
    std::printf("  inputs         %d\n", e->numInputs);
    std::printf("  outputs        %d\n", e->numOutputs);
    std::printf("  flags          0x%X (%s)\n", static_cast<unsigned>(e->flags),
                flagNames(e->flags).c_str());
    std::printf("  initialDelay   %d\n", e->initialDelay);
    std::printf("  ioRatio        %g\n", static_cast<double>(e->ioRatio));

    std::printf("\nidentity\n");
    std::printf("  effect name    \"%s\"\n", plugin->effectName().c_str());
    std::printf("  vendor         \"%s\"\n", plugin->vendorString().c_str());
    std::printf("  product        \"%s\"\n", plugin->productString().c_str());
    std::printf("  vendor version %ld\n", static_cast<long>(plugin->dispatch(vst::effGetVendorVersion)));
    std::printf("  category       %ld\n", static_cast<long>(plugin->dispatch(vst::effGetPlugCategory)));
    std::printf("  VST version    %ld\n", static_cast<long>(plugin->dispatch(vst::effGetVstVersion)));
    for (const char* what : {"plugAsChannelInsert", "plugAsSend", "x2in2out", "receiveVstMidiEvent"})
        std::printf("  canDo %-20s %ld\n", what, static_cast<long>(plugin->canDo(what)));

    std::printf("\nparameters\n");
    for (int32_t i = 0; i < e->numParams; ++i) {
        std::printf("  %d %-8s value %-10g display \"%s\" label \"%s\" automatable %ld\n", i,
                    plugin->parameterName(i).c_str(), static_cast<double>(plugin->getParameter(i)),
                    plugin->parameterDisplay(i).c_str(), plugin->parameterLabel(i).c_str(),
                    static_cast<long>(plugin->dispatch(vst::effCanBeAutomated, i)));
    }

    vst::VstIntPtr size = 0;
    const auto chunk = plugin->getChunk(false, &size);
    std::printf("\nchunk          %ld bytes:", static_cast<long>(size));
    for (size_t i = 0; i < chunk.size(); ++i) std::printf("%s%02X", i % 4 ? " " : "  ", chunk[i]);
    std::printf("\nprogram name   \"%s\"\n", plugin->programName().c_str());
    std::printf("host calls     %d in total\n", plugin->hostCalls());
    return 0;
}
