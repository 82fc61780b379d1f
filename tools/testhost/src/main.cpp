// SPDX-License-Identifier: MIT
// kresl5-host: loads a VST 2.4 plug-in library, asks it everything a host asks
// and prints a readable transcript of the answers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kresl5/loader.h"
#include "kresl5/vsthost.h"

using namespace kresl5;

namespace {

// Renders a 32-bit code as its four bytes, highest first: 0x41420043 gives "AB?C". A byte outside
// printable ASCII becomes '?', which keeps control characters out of the transcript; main prints
// the hex value beside the text, so the exact code can still be read.
std::string fourChars(vst::VstInt32 code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The cast to unsigned comes before the shift, so a negative code is shifted as plain
        // bits.
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// Joins the names of the set bits with single spaces, in table order rather than bit order. A set
// bit without a table entry adds nothing here, which is why main prints the raw hex value as well;
// no known bit gives an empty string.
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

const char kUsage[] = "usage: kresl5-host PLUGIN [--entry NAME] [--version-answer N]\n";

const char kHelp[] = "Loads a VST 2.4 plug-in library, calls its entry as a host does, asks the\n"
                     "effect for everything a host asks and prints the answers.\n"
                     "\n"
                     "  PLUGIN               the plug-in library (.so, or .dll under Wine)\n"
                     "  --entry NAME         call this exported entry; by default VSTPluginMain,\n"
                     "                       or main when the library exports only that\n"
                     "  --version-answer N   answer audioMasterVersion with N (default 2400); a\n"
                     "                       plug-in refuses to start when the host answers 0\n"
                     "  -h, --help           this text\n"
                     "\n"
                     "example:\n"
                     "  kresl5-host build/release/vst/Kresl5.so\n";

// Reports on stderr, so stdout keeps to the transcript or the help text. The returned 2 becomes
// the exit status in main, distinct from the 1 of a library that could not be loaded.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "kresl5-host: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// A whole decimal number, as --version-answer takes it.
bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so a stale value would make
    // a good number look bad.
    errno = 0;
    value = std::strtol(text, &end, 10);
    // Three checks: at least one digit was read ("" fails), nothing follows it ("24x" fails), and
    // the number fits a long. A sign or leading blanks pass, as strtol accepts them. The value is
    // written even when the result is false.
    return end != text && *end == '\0' && errno == 0;
}

} // namespace

// Parses the arguments, opens the plug-in, then prints the transcript from top to bottom. The exit
// status is 0 for a transcript or help, 1 when the plug-in cannot be opened and 2 for a usage
// error.
int main(int argc, char** argv) {
    host::HostOptions options;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Arguments are handled from left to right, so help wins over mistakes that come after it
        // but not over one before it.
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::printf("%s\n%s", kUsage, kHelp);
            return 0;
        } else if (!std::strcmp(arg, "--entry")) {
            if (!hasValue) return usageError("--entry needs a name");
            // Takes the next argument as it stands, even one that starts with a dash, and steps
            // over it so that the loop does not read it as an option or as PLUGIN.
            options.entryName = argv[++i];
        } else if (!std::strcmp(arg, "--version-answer")) {
            long answer = 0;
            if (!hasValue) return usageError("--version-answer needs a number");
            if (!parseNumber(argv[++i], answer)) {
                return usageError(std::string("--version-answer: '") + argv[i] +
                                  "' is not a whole number");
            }
            // A repeated option replaces the earlier answer.
            options.versionAnswer = static_cast<vst::VstIntPtr>(answer);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError(std::string("unknown option ") + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return usageError("one PLUGIN at a time");
        }
    }
    if (path.empty()) return usageError("no PLUGIN given");

    std::string error;
    auto plugin = host::Plugin::open(path, error, options);
    if (!plugin) {
        std::fprintf(stderr, "kresl5-host: %s\n", error.c_str());
        return 1;
    }
    std::printf("plug-in        %s\n", path.c_str());
    // The remark appears when the user named no entry and the one found is not the first of the
    // default names.
    std::printf("entry          %s%s, host answered audioMasterVersion with %ld\n",
                plugin->entryName().c_str(),
                options.entryName.empty() && plugin->entryName() != loader::kVstEntryNames[0]
                    ? " (the library exports no VSTPluginMain)"
                    : "",
                static_cast<long>(options.versionAnswer));
    // Read before the first dispatch below, so the count covers the entry alone; the total at the
    // end also includes calls made while answering.
    std::printf("host calls     %d during the entry (%d of them audioMasterVersion)\n",
                plugin->hostCalls(), plugin->hostCalls(vst::audioMasterVersion));
    const vst::AEffect* e = plugin->effect();
    // A null effect is an answer to report, not a failure of the host, so the exit status stays 0.
    // The return is needed because the sections below read through e.
    if (!e) {
        std::printf("record         none: the entry returned null\n");
        if (options.versionAnswer == 0) {
            std::printf("               (the host answered audioMasterVersion with 0, which\n"
                        "               tells the plug-in that the host speaks no VST 2.4;\n"
                        "               a plug-in then refuses to start)\n");
        }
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
    std::printf("  vendor version %ld\n",
                static_cast<long>(plugin->dispatch(vst::effGetVendorVersion)));
    std::printf("  category       %ld\n",
                static_cast<long>(plugin->dispatch(vst::effGetPlugCategory)));
    std::printf("  VST version    %ld\n",
                static_cast<long>(plugin->dispatch(vst::effGetVstVersion)));
    for (const char* what :
         {"plugAsChannelInsert", "plugAsSend", "x2in2out", "receiveVstMidiEvent"})
        std::printf("  canDo %-20s %ld\n", what, static_cast<long>(plugin->canDo(what)));

    std::printf("\nparameters\n");
    // With no parameters the section is just its heading.
    for (int32_t i = 0; i < e->numParams; ++i) {
        std::printf("  %d %-8s value %-10g display \"%s\" label \"%s\" automatable %ld\n", i,
                    plugin->parameterName(i).c_str(), static_cast<double>(plugin->getParameter(i)),
                    plugin->parameterDisplay(i).c_str(), plugin->parameterLabel(i).c_str(),
                    static_cast<long>(plugin->dispatch(vst::effCanBeAutomated, i)));
    }

    vst::VstIntPtr size = 0;
    const auto chunk = plugin->getChunk(false, &size);
    std::printf("\nchunk          %ld bytes:", static_cast<long>(size));
    // Bytes are set in groups of four, with two spaces before each group: five bytes print as "
    // 01 02 03 04  05".
    for (size_t i = 0; i < chunk.size(); ++i) std::printf("%s%02X", i % 4 ? " " : "  ", chunk[i]);
    std::printf("\nprogram name   \"%s\"\n", plugin->programName().c_str());
    std::printf("host calls     %d in total\n", plugin->hostCalls());
    return 0;
}
