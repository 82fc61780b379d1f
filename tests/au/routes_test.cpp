// SPDX-License-Identifier: MIT
// The module's two ways in: the component entry with request records, and the
// factory that the registration names, whose plug-in interface record opens
// and closes an instance and whose Lookup gives one method per selector.
// Every case of one table runs through both, from the same rand seed, and
// must give the same statuses, property bytes and audio.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host.h"

using host::Buffers;
using host::Module;
using host::Route;
using host::Source;
using host::Unit;

namespace {

// What a case saw, in order: statuses, sizes, bytes and samples as text.
struct Transcript {
    // Kept as text, so the two runs can be compared line by line and a mismatch is readable in the
    // failure message.
    std::vector<std::string> lines;
    // Counts the calls that answered noErr, so that a case in which both ways merely fail alike
    // does not pass.
    int successes = 0;

    // Status 0 under the label open becomes the line "open 0" and raises the success count; an
    // error is recorded in the same way without counting.
    void status(const char* what, OSStatus s) {
        lines.push_back(std::string(what) + " " + std::to_string(s));
        if (s == noErr) ++successes;
    }
    void bytes(const char* what, const void* data, size_t size) {
        std::string line(what);
        char hex[4];
        for (size_t i = 0; i < size; ++i) {
            // The cast to unsigned char matters: a negative char would be widened with its sign
            // and print as ffffffa5 instead of a5. Two digits and the terminator fit in the four
            // bytes of hex.
            std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(data)[i]);
            line += hex;
        }
        lines.push_back(line);
    }
};

// Asks every property in a few scopes and elements: information, then the
// value into a buffer of the size the information gave (pointer-valued
// properties are only sized).
void askProperties(Unit& u, Transcript& t) {
    // Seventeen IDs in five scopes and two elements make 170 questions per call. Refused
    // combinations are wanted as well, since both ways must refuse alike.
    const AudioUnitPropertyID ids[] = {0,  1,  2,  3,  4,  8,  11, 12,  13,
                                       14, 16, 20, 21, 22, 23, 29, 7777};
    for (AudioUnitPropertyID id : ids) {
        for (AudioUnitScope scope : {0u, 1u, 2u, 3u, 7u}) {
            for (AudioUnitElement element : {0u, 1u}) {
                UInt32 size = 0;
                // Neither true nor false, so the transcript shows whether the unit wrote the flag
                // at all.
                Boolean writable = 2;
                t.status("info", u.propertyInfo(id, scope, element, size, writable));
                t.bytes("size/writable ", &size, sizeof size);
                t.bytes("", &writable, 1);
                // The value of such a property is an address, which may differ between two runs
                // even when the behaviour is the same.
                if (id == kAudioUnitProperty_ClassInfo ||
                    id == kAudioUnitProperty_ParameterValueStrings)
                    continue;
                // The fill pattern makes unwritten bytes visible: a way in that writes less than
                // the other leaves A5 where the other has data. If the size stayed 0, the get
                // still goes out with an empty buffer.
                std::vector<unsigned char> data(size, 0xA5);
                UInt32 io = size;
                t.status("get", u.getPropertyRaw(id, scope, element, data.data(), io));
                // The size reported back is capped at the buffer's own length, so a larger answer
                // cannot make the transcript read past the data.
                t.bytes("value ", data.data(), io <= size ? io : size);
            }
        }
    }
}

// Flags and samples are recorded even when the render fails, so both ways must also leave the same
// contents behind after a refusal.
void render(Unit& u, Buffers& out, UInt32 frames, Transcript& t) {
    AudioUnitRenderActionFlags flags = 0;
    t.status("render", u.render(frames, out.list(), &flags));
    t.bytes("flags ", &flags, sizeof flags);
    for (UInt32 c = 0; c < out.channels(); ++c) {
        const std::vector<float> v = out.channel(c);
        t.bytes("audio ", v.data(), v.size() * sizeof(float));
    }
}

// The caller owns the returned dictionary and has to release it, as the saved-state case does at
// its end.
CFDictionaryRef saveState(Unit& u, Transcript& t) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    t.status("save", u.getPropertyRaw(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                      &state, size));
    return static_cast<CFDictionaryRef>(state);
}

// The callbacks ignore their user data and count in globals. Each case runs once per way in, so
// the case that uses the counters clears them at its start.
int gListenerCalls = 0;
void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    ++gListenerCalls;
}
int gNotifyCalls = 0;
OSStatus notify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                AudioBufferList*) {
    ++gNotifyCalls;
    return noErr;
}

// A case gets a unit that is already open and leaves closing it to runCase. What it records must
// repeat exactly from run to run, so addresses and times have no place in it.
struct Case {
    const char* name;
    std::function<void(Unit&, Transcript&)> run;
};

// Each case gets a new unit for each way in, so no case depends on the order of this table.
const Case kCases[] = {
    {"parameters",
     [](Unit& u, Transcript& t) {
         // The first three IDs exist; 6 is just past the last one and the final value is the
         // largest possible. Each value is read before and after the set, so a refused or adjusted
         // set shows up in the bytes.
         for (AudioUnitParameterID id : {0u, 3u, 5u, 6u, 0xFFFFFFFFu}) {
             Float32 v = -1.0f;
             t.status("get", u.getParameter(id, v));
             t.bytes("value ", &v, sizeof v);
             t.status("set", u.setParameter(id, 1.5f));
             t.status("get", u.getParameter(id, v));
             t.bytes("value ", &v, sizeof v);
             t.status("get input scope", u.getParameter(id, v, kAudioUnitScope_Input));
         }
         AudioUnitParameterInfo info{};
         UInt32 size = sizeof info;
         // For this property the element argument carries the parameter ID, so this asks about
         // parameter 4.
         t.status("info",
                  u.call(kAudioUnitGetPropertySelect,
                         AudioUnitPropertyID{kAudioUnitProperty_ParameterInfo}, AudioUnitScope{0},
                         AudioUnitElement{4}, static_cast<void*>(&info), &size));
         t.bytes("name ", info.name, sizeof info.name);
         // Covers minValue and the three 4-byte fields after it: maximum, default and flags. The
         // string references in the record are left out because they are addresses.
         t.bytes("range ", &info.minValue, 4 * sizeof(Float32));
     }},
    {"properties before and after initialising",
     [](Unit& u, Transcript& t) {
         // Asked on both sides of initialise, so an answer that depends on that state is compared
         // in both states.
         askProperties(u, t);
         t.status("initialise", u.initialize());
         askProperties(u, t);
     }},
    {"refused requests",
     [](Unit& u, Transcript& t) {
         Float32 v = 0.0f;
         // Uses call directly because the getParameter helper takes a reference and cannot pass a
         // null pointer.
         t.status("get into null",
                  u.call(kAudioUnitGetParameterSelect, AudioUnitParameterID{0}, AudioUnitScope{0},
                         AudioUnitElement{0}, static_cast<Float32*>(nullptr)));
         t.status("property get, null size",
                  u.call(kAudioUnitGetPropertySelect, AudioUnitPropertyID{12}, AudioUnitScope{0},
                         AudioUnitElement{0}, static_cast<void*>(&v),
                         static_cast<UInt32*>(nullptr)));
         UInt32 small = 4;
         Float64 latency = 0.0;
         t.status("property get, short buffer",
                  u.getPropertyRaw(kAudioUnitProperty_Latency, 0, 0, &latency, small));
         t.status("property set, null data",
                  u.setPropertyRaw(kAudioUnitProperty_BypassEffect, 0, 0, nullptr, 4));
         // Announces 2 bytes for a property whose value is a 4-byte UInt32.
         t.status("property set, short data",
                  u.setPropertyRaw(kAudioUnitProperty_BypassEffect, 0, 0, &v, 2));
         Buffers out(2, false, 64);
         t.status("render uninitialised", u.render(64, out.list()));
         t.status("initialise", u.initialize());
         t.status("render too many", u.render(5000, out.list()));
         t.status("render bus 1",
                  u.call(kAudioUnitRenderSelect, static_cast<AudioUnitRenderActionFlags*>(nullptr),
                         static_cast<const AudioTimeStamp*>(nullptr), UInt32{1}, UInt32{64},
                         out.list()));
         AudioUnitParameterEvent bad = host::immediateEvent(9, 0, 0.5f);
         t.status("schedule unknown parameter", u.scheduleParameters(&bad, 1));
         t.status("format while initialised", u.setFormats(1, false));
         // The comma makes uninitialise run first, since the format is fixed while initialised;
         // its status is dropped and only that of the format change is recorded. The initialise
         // that follows then meets one channel in and two out.
         t.status("mono in, stereo out",
                  (u.uninitialize(), u.setFormat(kAudioUnitScope_Input, 1, false)));
         t.status("initialise", u.initialize());
     }},
    {"render in every layout, scheduled changes, reset, bypass",
     [](Unit& u, Transcript& t) {
         const struct {
             UInt32 channels;
             bool interleaved;
         } layouts[] = {{2, false}, {2, true}, {1, false}, {3, false}};
         for (const auto& l : layouts) {
             // The first turn uninitialises a unit that was never initialised; later turns undo
             // the previous layout, without which the new formats would be refused.
             t.status("uninitialise", u.uninitialize());
             t.status("formats", u.setFormats(l.channels, l.interleaved, 48000.0));
             // Lives for one turn only, so the next turn attaches its own source before it
             // renders. The 1024 samples are used up exactly: three renders of 256 and two of 128.
             Source source;
             for (UInt32 c = 0; c < l.channels; ++c)
                 source.signal.push_back(host::testSignal(c, 1024));
             source.interleaved = l.interleaved;
             t.status("source", source.attach(u));
             // Gives the six parameters the values 0.3 to 0.8 in steps of 0.1, so a mix-up of IDs
             // would change the audio.
             for (AudioUnitParameterID id = 0; id < 6; ++id)
                 t.status("set", u.setParameter(id, 0.3f + 0.1f * id));
             t.status("initialise", u.initialize());
             Buffers out(l.channels, l.interleaved, 256);
             render(u, out, 256, t);
             // Both events fall within the next 256 frames: one at 40, and a ramp from 100 to 160.
             // The render after the reset therefore has no scheduled change left inside it.
             const AudioUnitParameterEvent events[] = {host::immediateEvent(0, 40, 0.9f),
                                                       host::rampedEvent(3, 100, 60, 0.2f, 0.8f)};
             t.status("schedule", u.scheduleParameters(events, 2));
             render(u, out, 256, t);
             t.status("reset", u.reset());
             render(u, out, 256, t);
             t.status("bypass on", u.setProperty(kAudioUnitProperty_BypassEffect, 0, 0, UInt32{1}));
             render(u, out, 128, t);
             t.status("bypass off",
                      u.setProperty(kAudioUnitProperty_BypassEffect, 0, 0, UInt32{0}));
             Buffers own(l.channels, l.interleaved, 128, false); // the unit's own buffers
             render(u, own, 128, t);
         }
     }},
    {"saved state",
     [](Unit& u, Transcript& t) {
         t.status("set", u.setParameter(5, 2.0f));
         CFDictionaryRef saved = saveState(u, t);
         // A borrowed reference, valid as long as the saved dictionary lives, so it is not
         // released separately.
         const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(saved, CFSTR("data")));
         t.bytes("data ", CFDataGetBytePtr(data), size_t(CFDataGetLength(data)));
         // Moves the parameter away from the saved value, so the read after the restore shows
         // whether the restore had an effect.
         t.status("set", u.setParameter(5, 0.25f));
         CFPropertyListRef p = saved;
         t.status("restore", u.setProperty(kAudioUnitProperty_ClassInfo, 0, 0, p));
         Float32 v = 0.0f;
         t.status("get", u.getParameter(5, v));
         t.bytes("value ", &v, sizeof v);
         // Works on a copy, so the saved dictionary stays as the unit wrote it. Only the version
         // entry is replaced, to see how state with another version number is answered.
         CFMutableDictionaryRef changed = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
         SInt32 one = 1;
         CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
         CFDictionarySetValue(changed, CFSTR("version"), n);
         p = changed;
         t.status("restore version 1", u.setProperty(kAudioUnitProperty_ClassInfo, 0, 0, p));
         CFRelease(n);
         CFRelease(changed);
         CFRelease(saved);
     }},
    {"listeners and render notifications",
     [](Unit& u, Transcript& t) {
         gListenerCalls = 0;
         gNotifyCalls = 0;
         const AudioUnitPropertyListenerProc proc = &listener;
         const AudioUnitPropertyID frames = kAudioUnitProperty_MaximumFramesPerSlice;
         t.status("add listener", u.call(kAudioUnitAddPropertyListenerSelect, frames, proc,
                                         static_cast<void*>(&t)));
         t.status("add null listener",
                  u.call(kAudioUnitAddPropertyListenerSelect, frames,
                         AudioUnitPropertyListenerProc{nullptr}, static_cast<void*>(nullptr)));
         t.status("set frames", u.setProperty(frames, 0, 0, UInt32{512}));
         // The listener was added with the transcript as its user data, so this removal names a
         // pair that was not registered. The next change of the frame limit shows in the call
         // count whether the listener is still there.
         t.status("remove with other data",
                  u.call(kAudioUnitRemovePropertyListenerWithUserDataSelect, frames, proc,
                         static_cast<void*>(nullptr)));
         t.status("set frames", u.setProperty(frames, 0, 0, UInt32{256}));
         // This selector takes no user data and identifies the listener by property and function
         // alone.
         t.status("remove", u.call(kAudioUnitRemovePropertyListenerSelect, frames, proc));
         // The limits 512, 256 and 128 differ from each other, so each set is a real change. The
         // last still admits the renders of 64 frames below.
         t.status("set frames", u.setProperty(frames, 0, 0, UInt32{128}));
         const AURenderCallback cb = &notify;
         t.status("add notify",
                  u.call(kAudioUnitAddRenderNotifySelect, cb, static_cast<void*>(&t)));
         t.status("initialise", u.initialize());
         Buffers out(2, false, 64, false);
         Source source;
         source.signal = {host::testSignal(0, 128), host::testSignal(1, 128)};
         t.status("source", source.attach(u));
         render(u, out, 64, t);
         t.status("remove notify",
                  u.call(kAudioUnitRemoveRenderNotifySelect, cb, static_cast<void*>(&t)));
         // A second render after the removal, so a notification that is still registered would
         // raise the count recorded below.
         render(u, out, 64, t);
         t.bytes("listener calls ", &gListenerCalls, sizeof gListenerCalls);
         t.bytes("notify calls ", &gNotifyCalls, sizeof gNotifyCalls);
     }},
    {"input pulled from another unit of the same way in",
     [](Unit& u, Transcript& t) {
         // Opened the same way as the unit under test, so the connection links two instances of
         // one kind. It ends with this case, before runCase closes the other unit, so nothing may
         // render that unit afterwards.
         Unit upstream(u.route());
         t.status("open upstream", upstream.openStatus);
         Source source;
         source.signal = {host::testSignal(0, 128), host::testSignal(1, 128)};
         t.status("source", source.attach(upstream));
         for (Unit* unit : {&upstream, &u})
             for (AudioUnitParameterID id = 0; id < 6; ++id)
                 t.status("set", unit->setParameter(id, 0.5f));
         AudioUnitConnection link{upstream.instance(), 0, 0};
         t.status("connect",
                  u.setProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, link));
         // The two initialises draw their seeds from one rand sequence, so their order is part of
         // what makes the audio repeatable.
         t.status("initialise upstream", upstream.initialize());
         t.status("initialise", u.initialize());
         Buffers out(2, false, 128);
         render(u, out, 128, t);
     }},
};

Transcript runCase(const Case& c, Route route) {
    Transcript t;
    // Seeding before the unit opens gives both runs the same draws from the first step on. Without
    // it the dither would differ and the audio lines could not match.
    std::srand(20240611);
    Unit u(route);
    t.status("open", u.openStatus);
    c.run(u, t);
    // Closed explicitly, so that the status of closing becomes part of the transcript.
    t.status("close", u.close());
    return t;
}

} // namespace

TEST(AuRoutes, BothWaysInGiveTheSameStatusesBytesAndAudio) {
    for (const Case& c : kCases) {
        const Transcript entry = runCase(c, Route::Entry);
        const Transcript factory = runCase(c, Route::Factory);
        // Checking one way is enough, because the comparison below requires the other to have the
        // same statuses.
        EXPECT_GT(entry.successes, 2) << c.name;
        // Has to stop the test on a mismatch: the loop indexes both transcripts by the length of
        // the first.
        ASSERT_EQ(entry.lines.size(), factory.lines.size()) << c.name;
        for (size_t i = 0; i < entry.lines.size(); ++i)
            ASSERT_EQ(entry.lines[i], factory.lines[i]) << c.name << ", step " << i;
    }
}

// The registration values are compared as text, the version included. The factory name must stay
// in step with the symbol that the export test at the end of this file requires.
TEST(AuRoutes, RegistrationNamesTheFactory) {
    EXPECT_EQ(host::registrationValue("factoryFunction"), "Kresl5Factory");
    EXPECT_EQ(host::registrationValue("type"), "aufx");
    EXPECT_EQ(host::registrationValue("subtype"), "ksl5");
    EXPECT_EQ(host::registrationValue("manufacturer"), "Okpr");
    EXPECT_EQ(host::registrationValue("version"), "65536");
    ASSERT_NE(Module::get().factory, nullptr);
}

TEST(AuRoutes, LookupServesExactlyTheSelectorsThatCanDoAnswers) {
    AudioComponentDescription d{};
    AudioComponentPlugInInterface* p = Module::get().factory(&d);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->reserved, nullptr);
    Unit u; // can-do exists on the entry only
    for (SInt16 selector = -8; selector <= 40; ++selector) {
        // Zero and negative selectors are expected to have no method, whatever can-do would say,
        // so the entry is asked only about positive ones.
        const bool served = selector > 0 && u.call(kComponentCanDoSelect, selector) == 1;
        EXPECT_EQ(p->Lookup(selector) != nullptr, served) << selector;
    }
    EXPECT_EQ(p->Lookup(0x7fff), nullptr);
    EXPECT_EQ(p->Close(p), noErr); // never opened
}

TEST(AuRoutes, FactoryRecordsAreIndependentAndRefuseMisuse) {
    AudioComponentDescription d{};
    AudioComponentPlugInInterface* a = Module::get().factory(&d);
    AudioComponentPlugInInterface* b = Module::get().factory(&d);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a, b);
    // Takes the host's part: each record ties a component description to one interface, and Open
    // receives it together with that interface.
    ComponentInstanceRecord ra{host::registeredDescription(), nullptr, nullptr, a};
    ComponentInstanceRecord rb{host::registeredDescription(), nullptr, nullptr, b};
    // Both methods come from the Lookup of a but are also used on b. The interface pointer passed
    // first selects the instance, so state must be kept per interface and not per method.
    const auto setParameter =
        reinterpret_cast<AudioUnitSetParameterProc>(a->Lookup(kAudioUnitSetParameterSelect));
    const auto getParameter =
        reinterpret_cast<AudioUnitGetParameterProc>(a->Lookup(kAudioUnitGetParameterSelect));
    Float32 v = 0.0f;
    EXPECT_EQ(getParameter(a, 0, 0, 0, &v), kAudio_ParamError) << "not opened yet";
    ASSERT_EQ(a->Open(a, &ra), noErr);
    EXPECT_EQ(a->Open(a, &ra), kAudio_ParamError) << "opened twice";
    ASSERT_EQ(b->Open(b, &rb), noErr);
    // Sets parameter 2 on a alone. Reading 0 from b and 0.75 from a shows that the two instances
    // share no parameter storage.
    EXPECT_EQ(setParameter(a, 2, 0, 0, 0.75f, 0), noErr);
    EXPECT_EQ(getParameter(b, 2, 0, 0, &v), noErr);
    EXPECT_EQ(v, 0.0f) << "b keeps its own default";
    EXPECT_EQ(getParameter(a, 2, 0, 0, &v), noErr);
    EXPECT_EQ(v, 0.75f);
    EXPECT_EQ(a->Close(a), noErr);
    EXPECT_EQ(b->Close(b), noErr);
}

TEST(AuRoutes, TwoThreadsOpeningThroughTheFactoryAtOnceBothSucceed) {
    for (int round = 0; round < 20; ++round) {
        // Start as failures, so a thread that never stored its result would be noticed. Each
        // thread writes its own variable, and both are read only after the joins.
        OSStatus sa = -1, sb = -1;
        auto open = [](OSStatus* out) {
            // The unit ends with the lambda, so closing overlaps between the threads as well as
            // opening.
            Unit u(Route::Factory);
            *out = u.openStatus;
        };
        std::thread ta(open, &sa), tb(open, &sb);
        ta.join();
        tb.join();
        ASSERT_EQ(sa, noErr);
        ASSERT_EQ(sb, noErr);
    }
}

// The module's dynamic symbol table, read from the file: the names it defines.
std::set<std::string> definedDynamicSymbols(const char* path) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty image and so an empty set, which
    // fails the comparison in the test.
    const std::vector<char> image((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    // Copied out rather than cast in place, because a char buffer promises no alignment for the
    // structure.
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    auto section = [&](size_t i) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + i * sizeof s;
        // A header outside the file stays zeroed; its type is then not SHT_DYNSYM, so the loop
        // below passes over it.
        if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section that holds its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t at = symbols.sh_offset;
             at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + at, sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, and local ones are not visible to other modules. Weak
            // definitions count as exports, so an inline function or template that leaks out of
            // the module is found too.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            // st_name is an offset into the string section, where the name ends at its zero byte.
            if (strings.sh_offset + sym.st_name < image.size())
                names.insert(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

// The sets must be equal, so an additional exported symbol fails the test just as a missing one
// does.
TEST(AuRoutes, ModuleExportsExactlyTheEntryAndTheFactory) {
    const std::set<std::string> want = {"Kresl5Entry", "Kresl5Factory"};
    EXPECT_EQ(definedDynamicSymbols(KRESL5_AU_MODULE), want);
}
