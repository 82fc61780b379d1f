// SPDX-License-Identifier: MIT
// The test host's checks of a Kresl5 plug-in file. Each opens the file anew
// through clap_entry and gives what went wrong, or nothing.
//
// The audio checks compare with the core linked into this host: the plug-in
// and the core draw their seeds from the same C library's rand after the same
// srand, and the reference applies each change between separately processed
// slices of the block.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kresl5/claphost.h"
#include "kresl5/core/instance.h"
#include "kresl5/core/parameters.h"
#include "kresl5/core/preset_files.h"
#include "kresl5/core/presets.h"

namespace kresl5::host {

namespace {

// Gathers failures so that a check carries on after the first one and reports the lot; an empty
// str() is what the checks return as a pass. The argument what is built before expect looks at ok,
// so an expression for the message must be valid when the test passes too.
class Problems {
public:
    void expect(bool ok, const std::string& what) {
        // Two spaces in front and a newline behind, the same shape as the early returns of the
        // checks, so both kinds of report read alike.
        if (!ok) text_ << "  " << what << "\n";
    }
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// The order of the members matters: they are destroyed last to first, so the instance goes while
// the module that holds its code is still loaded.
struct Session {
    std::unique_ptr<ClapModule> module;
    std::unique_ptr<ClapInstance> instance;
};

// The file and one instance; an error text when either cannot be had.
std::string openSession(const std::string& path, Session& s, bool withInstance = true) {
    std::string error;
    s.module = ClapModule::open(path, error);
    if (!s.module) return "  " + error + "\n";
    // Checks that only look at the entry or factory, or that must choose the moment their instance
    // is made, stop here with the module alone.
    if (!withInstance) return {};
    s.instance = ClapInstance::create(*s.module, error);
    if (!s.instance) return "  " + error + "\n";
    // Once this has passed, the checks call through params(), state() and audioPorts() without
    // testing them for null again.
    if (!s.instance->params() || !s.instance->state() || !s.instance->audioPorts())
        return "  params, state or audio-ports extension missing\n";
    return {};
}

// A null on either side counts as different, even two nulls, so a missing text fails its
// comparison and strcmp gets two real strings.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

std::string str(double v) {
    std::ostringstream o;
    // 17 significant digits tell any two doubles apart: 0.1 stored as a 32-bit float prints as
    // 0.10000000149011612, not as 0.1, so a report shows rounding differences.
    o.precision(17);
    o << v;
    return o.str();
}

// --- entry, factory, descriptor ---

std::string checkEntry(const std::string& path) {
    // Tests that init and deinit are counted. Opening the module has made one init already; the
    // steps below go up by three, down by three, down once more to none and up again.
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    const clap_plugin_entry_t& e = s.module->entry();
    // The minor number is compared only together with major 1, so a 2.x entry fails here as well.
    p.expect(e.clap_version.major == 1 && e.clap_version.minor >= 2,
             "entry version is not 1.2 or later");
    for (int round = 0; round < 3; ++round)
        p.expect(e.init(path.c_str()), "a further init refused");
    for (int round = 0; round < 3; ++round) e.deinit();
    // Three inits and three deinits cancel out, leaving the one made by open, so the factory must
    // still be there.
    p.expect(s.module->factory() != nullptr, "no factory while the host's own init is in force");
    // Gives back the init that open made. The init two steps further on replaces it, which keeps
    // the count right for the deinit in the module's destructor.
    e.deinit();
    p.expect(e.get_factory(CLAP_PLUGIN_FACTORY_ID) == nullptr, "a factory after the last deinit");
    p.expect(e.init(path.c_str()), "init after the last deinit refused");
    p.expect(s.module->factory() != nullptr, "no factory after init again");
    p.expect(e.get_factory("clap.plugin-factory.other") == nullptr, "a factory for an unknown id");
    // The real id without its last letter: a comparison that stops at the end of the shorter text
    // would accept it.
    p.expect(e.get_factory("clap.plugin-factor") == nullptr, "a factory for a prefix of the id");
    p.expect(e.get_factory(nullptr) == nullptr, "a factory for a null id");
    return p.str();
}

std::string checkFactory(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    const clap_plugin_factory_t* f = s.module->factory();
    if (!f) return "  no factory\n";
    p.expect(f->get_plugin_count(f) == 1, "plug-in count is not 1");
    p.expect(f->get_plugin_descriptor(f, 1) == nullptr, "a descriptor at index 1");
    // Read as a signed number this index is -1, so a signed test for "less than 1" would let it
    // through; index 1 tests the ordinary end of the list.
    p.expect(f->get_plugin_descriptor(f, UINT32_MAX) == nullptr, "a descriptor at index 2^32-1");
    HostRecord host;
    // The right id without its final character, again to show that the whole text is compared.
    p.expect(f->create_plugin(f, &host.host, "com.oakenpress.kresl") == nullptr,
             "created for another id");
    p.expect(f->create_plugin(f, &host.host, nullptr) == nullptr, "created for a null id");
    p.expect(f->create_plugin(f, nullptr, "com.oakenpress.kresl5") == nullptr,
             "created without a host");
    const clap_plugin_t* a = f->create_plugin(f, &host.host, "com.oakenpress.kresl5");
    const clap_plugin_t* b = f->create_plugin(f, &host.host, "com.oakenpress.kresl5");
    // Both instances are alive at this point, so different plugin_data pointers show that they do
    // not share their state. The && chain keeps a null a or b from being dereferenced.
    p.expect(a && b && a != b && a->plugin_data != b->plugin_data,
             "two instances are not distinct");
    // These two were made straight from the factory, with no ClapInstance to own them, so they are
    // destroyed by hand, while the host record they were given still exists.
    for (const clap_plugin_t* plugin : {a, b}) {
        if (!plugin) continue;
        // Compares pointers, not contents: the instance must refer to the very descriptor that the
        // factory hands out.
        p.expect(plugin->desc == f->get_plugin_descriptor(f, 0), "instance's descriptor differs");
        p.expect(plugin->init(plugin), "init refused");
        plugin->destroy(plugin);
    }
    return p.str();
}

std::string checkDescriptor(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    const clap_plugin_factory_t* f = s.module->factory();
    // A missing factory gives a null descriptor here, so both cases end in the same early return.
    const clap_plugin_descriptor_t* d = f ? f->get_plugin_descriptor(f, 0) : nullptr;
    if (!d) return "  no descriptor\n";
    p.expect(d->clap_version.major == 1, "descriptor version is not 1.x");
    p.expect(same(d->id, "com.oakenpress.kresl5"), "id");
    p.expect(same(d->name, "Kresl5"), "name");
    p.expect(same(d->vendor, "oakenpress"), "vendor");
    p.expect(same(d->version, "1.0.0"), "version");
    p.expect(d->url && d->manual_url && d->support_url && d->description, "a null text");
    const char* const want[] = {"audio-effect", "distortion", "stereo"};
    size_t n = 0;
    // The list ends at a null pointer; the limit of 8 stops the walk if that null is missing. With
    // four features, the fourth fails on n < 3, which also keeps want[n] inside its array, and the
    // count afterwards is 4, not 3.
    for (const char* const* ft = d->features; ft && *ft && n < 8; ++ft, ++n)
        p.expect(n < 3 && same(*ft, want[n]), std::string("feature ") + *ft);
    p.expect(n == 3, "not exactly three features");
    return p.str();
}

// --- params ---

std::string checkParameters(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    const clap_plugin_params_t* params = s.instance->params();
    const clap_plugin_t* plugin = s.instance->plugin();
    p.expect(params->count(plugin) == 6, "parameter count is not 6");
    const char* const names[] = {"Kresl", "Trim", "Square", "Bright", "Bassis", "Output"};
    const double defaults[] = {1, 1, 0, 1, 0, 1};
    // The id is expected to equal the index, and the other checks rely on that when they address
    // parameters as 0 to 5.
    for (uint32_t i = 0; i < 6; ++i) {
        clap_param_info_t info;
        // Filled with a pattern instead of zeros, so that a field get_info leaves unset does not
        // pass by luck: for parameter 0, an id and a minimum of zero are the right answers.
        std::memset(&info, 0x5A, sizeof info);
        const std::string at = "parameter " + std::to_string(i) + ": ";
        if (!params->get_info(plugin, i, &info)) {
            p.expect(false, at + "get_info refused");
            continue;
        }
        p.expect(info.id == i, at + "id");
        p.expect(same(info.name, names[i]), at + "name");
        p.expect(info.module[0] == '\0', at + "module path not empty");
        // An equality, not a bit test: an extra flag, such as stepped or hidden, fails too.
        p.expect(info.flags == CLAP_PARAM_IS_AUTOMATABLE, at + "flags are not just automatable");
        p.expect(info.min_value == 0.0 && info.max_value == 1.0, at + "range");
        p.expect(info.default_value == defaults[i], at + "default");
        p.expect(s.instance->value(i) == defaults[i], at + "value is not the default");
    }
    // Used as an index and as an id: 6 is the first past the end, and CLAP_INVALID_ID is the
    // largest 32-bit number, which a signed comparison would take for -1.
    for (uint32_t bad : {6u, 100u, CLAP_INVALID_ID}) {
        clap_param_info_t info;
        std::memset(&info, 0x5A, sizeof info);
        p.expect(!params->get_info(plugin, bad, &info),
                 "get_info for index " + std::to_string(bad));
        // 42 lies outside the range 0 to 1, so finding it afterwards shows that the refused call
        // wrote nothing.
        double v = 42.0;
        p.expect(!params->get_value(plugin, bad, &v) && v == 42.0,
                 "get_value for id " + std::to_string(bad));
    }
    return p.str();
}

std::string checkValueToText(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value is taken as the parameter would store it: clamped, a NaN as
    // the default, rounded to a 32-bit float; the text is in the control's own terms.
    const struct {
        clap_id id;
        double value;
        const char* text;
    } cases[] = {
        {0, 1.0, "1 smp, 44100 Hz"},
        {2, 0.0, "100.0% ramp"},
        {1, 0.5, "+8.0 smp"},
        {3, 0.123456789, "3 smp"},
        {4, 0.99999999, "4 smp"},
        {5, 2.0, "0.00 dB"},
        {5, 0.5, "-6.02 dB"},
        {0, -1.0, "999999 smp, 0.04 Hz"},
        {0, nan, "1 smp, 44100 Hz"},
        {2, nan, "100.0% ramp"},
        {1, 1e-40, "+16.0 smp"},
        {3, 0.7, "2 smp"},
        {3, 1.0, "off"},
        {4, 0.0, "off"},
    };
    // Examples of the steps: 2.0 for parameter 5 is clamped to 1 and reads 0.00 dB, while 0.5
    // gives 20 x log10(0.5) = -6.02 dB. 0.99999999 is nearer to 1 than to the next lower 32-bit
    // float, so it reads like 1. 1e-40 survives as a tiny float and reads as the bottom of the
    // range, +16.0 smp.
    for (const auto& c : cases)
        p.expect(s.instance->text(c.id, c.value) == c.text, "text of " + str(c.value) + " is \"" +
                                                                s.instance->text(c.id, c.value) +
                                                                "\", not \"" + c.text + "\"");
    // Short buffers: the text cut to fit with its NUL, nothing past them.
    const clap_plugin_params_t* params = s.instance->params();
    // The full text "+8.0 smp" has 8 characters, so 9 is the first capacity that holds it with its
    // NUL; 8 loses the last letter, and 1 leaves room for the NUL alone.
    for (uint32_t capacity : {0u, 1u, 2u, 4u, 8u, 9u}) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        const bool ok = params->value_to_text(s.instance->plugin(), 1, 0.5, buffer, capacity);
        const std::string at = "capacity " + std::to_string(capacity) + ": ";
        // With no room even for a NUL the call must refuse and leave the buffer alone. Leaving the
        // loop here also keeps capacity - 1 below from wrapping round.
        if (capacity == 0) {
            p.expect(!ok && buffer[0] == '#', at + "answered or wrote");
            continue;
        }
        p.expect(ok, at + "refused");
        // For capacity 4 this is "+8.", three characters and the NUL.
        const std::string want = std::string("+8.0 smp").substr(0, capacity - 1);
        // The extra byte in the length is the NUL, so a text that is cut but not terminated fails.
        p.expect(std::memcmp(buffer, want.c_str(), want.size() + 1) == 0, at + "wrong text");
        for (size_t i = capacity; i < sizeof buffer; ++i)
            p.expect(buffer[i] == '#', at + "wrote past the capacity");
    }
    for (clap_id bad : {6u, CLAP_INVALID_ID}) {
        char buffer[16] = "untouched";
        p.expect(!params->value_to_text(s.instance->plugin(), bad, 0.5, buffer, sizeof buffer) &&
                     std::strcmp(buffer, "untouched") == 0,
                 "value_to_text for id " + std::to_string(bad));
    }
    p.expect(!params->value_to_text(s.instance->plugin(), 0, 0.5, nullptr, 16),
             "null buffer accepted");
    return p.str();
}

std::string checkTextToValue(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    const clap_plugin_params_t* params = s.instance->params();
    const struct {
        const char* text;
        double value; // NaN: refused
    } cases[] = {
        {"0.25", 0.25}, {" 1 ", 1.0}, {"0.1", static_cast<double>(0.1f)},
        {"-2e-1", 0.0}, {"2", 1.0},   {"1e300", 1.0},
        {"0.5 ", 0.5},  {"", NAN},    {"abc", NAN},
        {"0.5x", NAN},  {"nan", NAN}, {"inf", NAN},
        {"1 2", NAN},   {"0,5", NAN},
    };
    // Numbers outside the range are clamped, not refused: "-2e-1" gives 0 and "1e300" gives 1,
    // though the latter would not fit a 32-bit float. Blanks around a number are accepted, but
    // whatever else is left over refuses the whole text, so "0,5" is not read as 0.
    for (const auto& c : cases) {
        double v = 42.0;
        // The cases go through parameter 3, whose stored value is looked at again at the end.
        const bool ok = params->text_to_value(s.instance->plugin(), 3, c.text, &v);
        const std::string at = std::string("\"") + c.text + "\": ";
        // NaN is unequal even to itself, so the mark for a refusal has to be found with isnan. A
        // refusal must also leave the 42 in place.
        if (std::isnan(c.value))
            p.expect(!ok && v == 42.0, at + "accepted");
        else
            p.expect(ok && v == c.value, at + "gave " + (ok ? str(v) : "a refusal"));
    }
    double v = 42.0;
    p.expect(!params->text_to_value(s.instance->plugin(), 6, "0.5", &v) && v == 42.0,
             "unknown id accepted");
    p.expect(!params->text_to_value(s.instance->plugin(), 0, nullptr, &v), "null text accepted");
    // Reading a text changes no stored value.
    p.expect(s.instance->value(3) == 1.0, "text_to_value changed the stored value");
    return p.str();
}

// Parameter events mixed with everything a plug-in must pass over: other
// event types, another event space, a record too short to be a value change,
// an id out of range.
void addIgnoredEvents(EventList& list, uint32_t time) {
    // The records are locals: add copies as many bytes as the header's size says, so they need not
    // outlive this call.
    clap_event_note_t note{};
    note.header = {sizeof note, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    note.velocity = 1.0;
    list.add(note.header);
    clap_event_param_mod_t mod{};
    // Aimed at parameter 1, whose default is 1. The amount sits where a value change has its
    // value, so a plug-in that took one for the other would store -0.5 clamped to 0, and the
    // change would show.
    mod.header = {sizeof mod, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = 1;
    mod.amount = -0.5;
    list.add(mod.header);
    clap_event_param_value_t other{};
    // A complete value change except for its event space, 7 instead of the core one: the type
    // number means something only within its space.
    other.header = {sizeof other, time, 7, CLAP_EVENT_PARAM_VALUE, 0};
    other.param_id = 1;
    other.value = 0.0;
    list.add(other.header);
    clap_event_param_gesture_t gesture{};
    // The header's size is that of the gesture record, which ends after param_id. A plug-in has to
    // compare this size with that of a value change before it reads a value, or it reads past the
    // end of the record.
    gesture.header = {sizeof gesture, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    gesture.param_id = 1; // a value change's type on a record without the value
    list.add(gesture.header);
    clap_event_midi_t midi{};
    midi.header = {sizeof midi, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    midi.data[0] = 0xB0;
    list.add(midi.header);
    // Well-formed value changes in the core space, wrong only in their ids.
    list.paramValue(time, 6, 0.0);
    list.paramValue(time, CLAP_INVALID_ID, 0.0);
}

std::string checkFlush(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    EventList list;
    list.paramValue(0, 0, 0.25);
    list.paramValue(0, 2, 5.0);
    list.paramValue(0, 4, std::numeric_limits<double>::quiet_NaN());
    list.paramValue(0, 5, 0.1);
    addIgnoredEvents(list, 0);
    s.instance->flush(list); // inactive: on the main thread
    // Parameter 1 stays at its default although several of the ignored events name it. 5.0 was
    // clamped to 1, the NaN became parameter 4's default 0, and 0.1 is expected as rounded to a
    // 32-bit float, hence the cast.
    const double want[] = {0.25, 1.0, 1.0, 1.0, 0.0, static_cast<double>(0.1f)};
    for (clap_id i = 0; i < 6; ++i)
        p.expect(s.instance->value(i) == want[i], "after flush, parameter " + std::to_string(i) +
                                                      " is " + str(s.instance->value(i)));
    // Active and processing: flush runs on the audio thread, same effect.
    p.expect(s.instance->activate(44100.0) && s.instance->startProcessing(),
             "activate/start refused");
    EventList again;
    again.paramValue(0, 0, -3.0);
    again.paramValue(0, 0, 0.75); // the later of two changes wins
    s.instance->flush(again);
    p.expect(s.instance->value(0) == 0.75, "flush while processing");
    return p.str();
}

// --- state ---

std::vector<unsigned char> stateBytes(const float (&values)[6]) {
    // Builds the expected state independently of the plug-in: six 32-bit floats in id order,
    // lowest byte first, 24 bytes with nothing before or after. 1.0f has the bits 3F800000 and
    // becomes 00 00 80 3F. Shifting the bits makes the result the same on machines of either byte
    // order.
    std::vector<unsigned char> out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(bits >> (8 * b)));
    }
    return out;
}

std::string checkState(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    ClapInstance& a = *s.instance;
    p.expect(a.save() == stateBytes({1, 1, 0, 1, 0, 1}), "default state bytes");

    // Round trip into a second instance, handed over one byte per read.
    EventList list;
    // Six different values, so that two parameters swapped in the saved bytes would show; they are
    // floats already, so sending them as doubles loses nothing.
    const float set[6] = {0.125f, 0.3f, 0.7f, 0.0f, 1.0f, 0.55f};
    for (clap_id i = 0; i < 6; ++i) list.paramValue(0, i, set[i]);
    a.flush(list);
    const std::vector<unsigned char> saved = a.save();
    p.expect(saved == stateBytes(set), "saved bytes are not the stored values");
    std::string error;
    // Declared after the session, so it is destroyed before the module is unloaded.
    auto b = ClapInstance::create(*s.module, error);
    if (!b) return "  " + error + "\n";
    // A stream may hand over fewer bytes than were asked for, so the plug-in must go on reading
    // until it has its 24 bytes or the stream ends.
    p.expect(b->load(saved, 1), "load one byte at a time refused");
    p.expect(b->save() == saved, "round trip differs");

    // Clamping, a NaN as the default, bytes after the six values ignored.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Expected from these: 2 becomes 1, -1 becomes 0, the NaN becomes parameter 2's default 0,
    // infinity becomes 1, and the tiny but valid 1e-30 is kept bit for bit.
    std::vector<unsigned char> wild =
        stateBytes({2.0f, -1.0f, nan, 0.5f, std::numeric_limits<float>::infinity(), 1e-30f});
    wild.insert(wild.end(), {1, 2, 3, 4, 5});
    p.expect(b->load(wild), "load of out-of-range values refused");
    p.expect(b->save() == stateBytes({1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1e-30f}), "clamped values");

    // Streams that end or fail early: false, nothing changed.
    const std::vector<unsigned char> before = b->save();
    // All zeros, unlike the values now stored (parameter 0 is 1), so that a load which stores
    // values as it reads them would leave a trace.
    const std::vector<unsigned char> full = stateBytes({0, 0, 0, 0, 0, 0});
    const std::vector<unsigned char> shortStream(full.begin(), full.end() - 1);
    p.expect(!b->load({}), "an empty stream loaded");
    p.expect(!b->load(shortStream), "a 23-byte stream loaded");
    p.expect(!b->load(shortStream, 5), "a 23-byte stream in pieces loaded");
    // The failure comes after three whole values have been handed over, so the plug-in must hold
    // back what it has read until the last value is in.
    p.expect(!b->load(full, 4, 12), "a stream failing after 12 bytes loaded");
    p.expect(b->save() == before, "a refused load changed values");
    return p.str();
}

// --- ports, latency, tail, extensions ---

std::string checkAudioPorts(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    const clap_plugin_audio_ports_t* ports = s.instance->audioPorts();
    const clap_plugin_t* plugin = s.instance->plugin();
    for (bool input : {true, false}) {
        const std::string side = input ? "input: " : "output: ";
        p.expect(ports->count(plugin, input) == 1, side + "count is not 1");
        clap_audio_port_info_t info;
        // The pattern makes fields that get leaves unset fail below; a zeroed record would pass
        // for id 0 and in-place pair 0.
        std::memset(&info, 0x5A, sizeof info);
        if (!ports->get(plugin, 0, input, &info)) {
            p.expect(false, side + "get refused");
            continue;
        }
        // The pair names port 0 of the other side, which lets a host pass the same buffers as
        // input and output; the in-place audio check does just that.
        p.expect(info.id == 0 && info.in_place_pair == 0, side + "id or in-place pair");
        p.expect(info.channel_count == 2 && same(info.port_type, "stereo"), side + "not stereo");
        // 64-bit samples must be supported but not preferred. Other flags are not looked at here,
        // unlike the parameters' flags.
        p.expect((info.flags & CLAP_AUDIO_PORT_IS_MAIN) &&
                     (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) &&
                     !(info.flags & CLAP_AUDIO_PORT_PREFERS_64BITS),
                 side + "flags");
        // Looks for a NUL within the array first, since the name may be read as a string only if
        // it ends inside its field.
        p.expect(std::memchr(info.name, '\0', sizeof info.name) != nullptr && info.name[0] != '\0',
                 side + "name");
        for (uint32_t bad : {1u, UINT32_MAX})
            p.expect(!ports->get(plugin, bad, input, &info), side + "index " + std::to_string(bad));
    }
    return p.str();
}

std::string checkLatencyTailExtensions(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    ClapInstance& in = *s.instance;
    const auto* latency = in.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    const auto* tail = in.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    // A missing extension fails the same test through the null check, without a call through a
    // null pointer.
    p.expect(latency && latency->get(in.plugin()) == 0, "latency is not 0");
    p.expect(in.activate(96000.0), "activate refused");
    p.expect(latency && latency->get(in.plugin()) == 0, "latency while active is not 0");
    p.expect(tail && tail->get(in.plugin()) == 0, "tail is not 0");
    // One id is a real id with something added and another is a real id cut short, so an id must
    // match as a whole; the rest are extensions the plug-in must not claim to have.
    for (const char* id : {"clap.gui", "clap.params.x", "clap.param", "", "clap.note-ports"})
        p.expect(in.extension<void>(id) == nullptr,
                 std::string("extension \"") + id + "\" offered");
    p.expect(in.plugin()->get_extension(in.plugin(), nullptr) == nullptr, "extension for null id");
    return p.str();
}

// --- audio ---

// A change inside a block: frame offset, parameter id, value as sent.
struct Change {
    // Counted from the start of its block. A time equal to the block's frame count is allowed here
    // and means after the last frame.
    uint32_t time;
    clap_id id;
    double value;
};

// The changes are listed in time order, because compareBlocks puts them into the event list as
// they stand.
struct Block {
    uint32_t frames;
    std::vector<Change> changes;
};

// 1,000 changes of each parameter in one block of 4,096 frames, in time
// order as the event list holds them: each takes effect at its own frame.
Block denseBlock() {
    // For k = 999 the frame is 999 x 4096 / 1000 = 4091 in whole numbers, plus at most 2, so the
    // last change still falls inside the block. Parameters 0 and 3 share a frame, as do 1 and 4,
    // and 2 and 5. The value for k = 1, id = 2 is (37 + 202) x 0.001 = 0.239.
    Block b{4096, {}};
    for (uint32_t k = 0; k < 1000; ++k)
        for (clap_id id = 0; id < 6; ++id)
            b.changes.push_back(
                {k * 4096 / 1000 + id % 3, id, 0.001 * ((k * 37 + id * 101) % 1000)});
    // The ids 0 to 5 get the offsets 0, 1, 2, 0, 1, 2, so the changes were not made in time order.
    // Being stable, the sort keeps changes at one frame in the order they were made.
    std::stable_sort(b.changes.begin(), b.changes.end(),
                     [](const Change& x, const Change& y) { return x.time < y.time; });
    return b;
}

// Blocks of the lengths hosts use, with changes at their starts, inside them,
// at the same frame twice and at their ends, and one with changes however
// dense.
const std::vector<Block>& blocks() {
    // The lengths add up to 8,277 frames, run as one continuous stream. Of the two values for
    // parameter 2 at frame 100 the later must win; 1.7 and -0.5 need clamping; and the change at
    // frame 333 of a 333-frame block comes too late for its audio but must hold for the blocks
    // after it.
    static const std::vector<Block> list = {
        {256, {}},
        {512, {{0, 0, 0.625}, {100, 2, 0.5}, {100, 2, 0.75}, {300, 4, 0.4}, {511, 1, 0.9}}},
        {1, {{0, 3, 0.2}}},
        {333, {{17, 5, 0.8}, {17, 3, 1.7}, {200, 0, -0.5}, {333, 2, 0.1}}},
        {0, {{0, 1, 0.6}}},
        {1024, {{1, 4, 0.9}, {2, 4, 0.1}, {3, 4, 0.7}, {700, 5, 0.35}}},
        {7, {}},
        {2048, {{1000, 0, 0.3}, {1500, 2, 0.0}, {1999, 3, 0.95}}},
        denseBlock(),
    };
    return list;
}

// Silence first, where the output is the generators' own (so the seeds
// show), then a sawtooth-like pattern of exact values.
template <typename Sample>
std::vector<Sample> signal(size_t frames, int channel) {
    std::vector<Sample> out(frames);
    // The vector starts out as zeros, so skipping the first 64 frames is what makes the silence.
    for (size_t i = 64; i < frames; ++i) {
        // Frame 64 of channel 0: 64 x 7919 = 506816, which leaves 563 modulo 2001, so k is -437
        // and the sample -0.3496. The samples lie between -0.8 and 0.8, and the channel's offset
        // makes left and right differ, so swapped channels would show.
        const int64_t k = static_cast<int64_t>((i * 7919 + 104729 * channel) % 2001) - 1000;
        out[i] = static_cast<Sample>(static_cast<double>(k) / 1250.0);
    }
    return out;
}

// The core, sliced by hand: the frames before each change, then the change.
template <typename Sample>
void referenceBlock(core::StereoInstance& ref, const Sample* const in[2], Sample* const out[2],
                    const Block& block) {
    // Sorted in a copy and stably, so that two changes of one parameter at the same frame are
    // applied in the order given.
    std::vector<Change> changes = block.changes;
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    uint32_t at = 0;
    // Processes the frames from at up to but not including to. When there are none, as for a
    // change at frame 0 or a second change at the same frame, the core is not called.
    auto run = [&](uint32_t to) {
        if (to <= at) return;
        const Sample* const i2[2] = {in[0] + at, in[1] + at};
        Sample* const o2[2] = {out[0] + at, out[1] + at};
        ref.process(i2, o2, static_cast<int32_t>(to - at));
        at = to;
    };
    // For the 333-frame block: frames 0 to 16, then parameters 5 and 3; frames 17 to 199, then
    // parameter 0; frames 200 to 332, then parameter 2. The final run finds nothing left. A
    // 0-frame block processes nothing but still sets its values.
    for (const Change& c : changes) {
        // The limit keeps a change at or past the end from running the core beyond the buffers.
        run(std::min(c.time, block.frames));
        ref.parameters().set(static_cast<int32_t>(c.id),
                             core::fromHost(static_cast<int32_t>(c.id), c.value));
    }
    run(block.frames);
}

// Compares bits, not numbers: 0.0 and -0.0 differ, and two NaNs with the same bits are equal.
// SIZE_MAX means no difference; if one vector is merely longer, the answer is the length of the
// shorter.
template <typename Sample>
size_t firstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Sample)) != 0) return i;
    return a.size() == b.size() ? SIZE_MAX : std::min(a.size(), b.size());
}

// Runs the blocks through plug-in and reference; in place when asked.
template <typename Sample>
void compareBlocks(Problems& p, ClapInstance& plugin, core::StereoInstance& ref, bool inPlace,
                   const std::string& what) {
    size_t total = 0;
    for (const Block& b : blocks()) total += b.frames;
    // One signal for the whole run, with at marking where the current block starts in it, so the
    // engines see no break between blocks.
    const std::vector<Sample> inL = signal<Sample>(total, 0), inR = signal<Sample>(total, 1);
    std::vector<Sample> gotL(total), gotR(total), wantL(total), wantR(total);
    // In place, the got buffers start as the input and are overwritten block by block. The
    // reference reads inL and inR in either case, so its input stays intact.
    if (inPlace) gotL = inL, gotR = inR;
    size_t at = 0;
    for (const Block& b : blocks()) {
        EventList events;
        for (size_t k = 0; k < b.changes.size(); ++k) {
            // Goes in just before the second change and at its time, which keeps the list in time
            // order. Blocks with fewer than two changes carry no ignored events.
            if (k == 1) addIgnoredEvents(events, b.changes[k].time);
            events.paramValue(b.changes[k].time, b.changes[k].id, b.changes[k].value);
        }
        const Sample* const in[2] = {inPlace ? gotL.data() + at : inL.data() + at,
                                     inPlace ? gotR.data() + at : inR.data() + at};
        Sample* const out[2] = {gotL.data() + at, gotR.data() + at};
        uint64_t mask = 0;
        const clap_process_status status = plugin.process(in, out, b.frames, &events, &mask);
        p.expect(status == CLAP_PROCESS_CONTINUE,
                 what + ": process status " + std::to_string(status));
        // The wrapper sets the mask to all ones before the call, so zero here means that the
        // plug-in cleared it itself, for the 0-frame block too.
        p.expect(mask == 0, what + ": constant mask not cleared");
        const Sample* const rin[2] = {inL.data() + at, inR.data() + at};
        Sample* const rout[2] = {wantL.data() + at, wantR.data() + at};
        referenceBlock(ref, rin, rout, b);
        at += b.frames;
    }
    // Compared after the whole run, so a reported frame counts from the start of the run: frame
    // 769 is the first of the 333-frame block, after 256 + 512 + 1.
    for (const auto& [got, want, side] :
         {std::tuple{&gotL, &wantL, "left"}, std::tuple{&gotR, &wantR, "right"}}) {
        const size_t d = firstDifference(*got, *want);
        p.expect(d == SIZE_MAX,
                 what + ": " + side + " differs from the core at frame " + std::to_string(d));
    }
    // Compares the stored values as well, since a wrong value need not show in the samples.
    for (clap_id i = 0; i < 6; ++i)
        p.expect(plugin.value(i) == ref.parameters().get(static_cast<int32_t>(i)),
                 what + ": parameter " + std::to_string(i) + " after the blocks");
}

// The plug-in and the reference after the same srand: both draw their seeds
// when they are made, and nothing later draws again until a reset.
template <typename Sample>
std::string checkAudio(const std::string& path, bool inPlace) {
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    std::string error;
    // The order is strict: the seeds are drawn during create, so the generator is set immediately
    // before it, and set again immediately before the reference is made. A draw in between would
    // give the two different noise.
    std::srand(20261222);
    auto plugin = ClapInstance::create(*s.module, error);
    if (!plugin) return "  " + error + "\n";
    std::srand(20261222);
    core::StereoInstance ref;
    ref.setSampleRate(48000.0);
    // Moves the generator on, so that a plug-in which drew new seeds on activation would get
    // others than the reference holds, and the comparison would fail.
    for (int k = 0; k < 5; ++k) (void)std::rand(); // activation must not draw
    p.expect(plugin->activate(48000.0) && plugin->startProcessing(), "activate/start refused");
    compareBlocks<Sample>(p, *plugin, ref, inPlace, "first run");

    // Stopping, deactivating and activating again keep the engine state.
    plugin->stopProcessing();
    plugin->deactivate();
    p.expect(plugin->activate(48000.0) && plugin->startProcessing(), "second activate refused");
    compareBlocks<Sample>(p, *plugin, ref, inPlace, "after re-activation");

    // reset initialises the state again with two new seeds.
    std::srand(7);
    // Called while the plug-in is active and processing. The generator is set to 7 once more for
    // reseed, so both sides draw the same new seeds.
    plugin->reset();
    std::srand(7);
    ref.reseed();
    compareBlocks<Sample>(p, *plugin, ref, inPlace, "after reset");
    return p.str();
}

// Calls in an order the interface does not allow are refused as it lets a
// plug-in refuse, and told to the host's log; the instance then works when
// used in the right order.
std::string checkLifecycle(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    std::string error;
    auto plugin = ClapInstance::create(*s.module, error);
    if (!plugin) return "  " + error + "\n";
    // A reference to the host's own list, so it shows messages as they arrive.
    const auto& logged = plugin->hostRecord().logged;
    float l[32] = {}, r[32] = {};
    const float* const in[2] = {l, r};
    float* const out[2] = {l, r};
    // answer: what the step must answer; refused: whether the host's log hears of it
    auto expectStep = [&](const char* what, auto&& step, bool want, bool refused) {
        // A refusal must add exactly one message, with the severity for a misbehaving host and
        // some text; a permitted step must not add such a message.
        const size_t before = logged.size();
        const bool answer = step();
        p.expect(answer == want, std::string(what) + ": answered " + (answer ? "true" : "false"));
        const bool told = logged.size() == before + 1 &&
                          logged.back().severity == CLAP_LOG_HOST_MISBEHAVING &&
                          !logged.back().text.empty();
        p.expect(told == refused, std::string(what) + (refused ? ": not told to the host's log"
                                                               : ": told to the host's log"));
    };
    // Calls through raw go to the plug-in directly, not by way of ClapInstance and its active and
    // processing flags, so that the out-of-order call itself reaches the plug-in.
    const clap_plugin_t* raw = plugin->plugin();
    // Any status other than continue counts as false, so this answers for a refused block as well
    // as for a processed one.
    auto runs = [&] { return plugin->process(in, out, 32) == CLAP_PROCESS_CONTINUE; };
    auto start = [&] { return plugin->startProcessing(); };
    auto activate = [&] { return plugin->activate(48000.0); };
    // Each step starts from the state the one before has left, so their order is part of the test.
    // The permitted steps after a refusal also show that the refusal did no lasting harm.
    expectStep("process before activate", runs, false, true);
    expectStep("start_processing before activate", start, false, true);
    expectStep("activate", activate, true, false);
    expectStep(
        "a second activate", [&] { return raw->activate(raw, 48000.0, 1, 4096); }, false, true);
    expectStep("start_processing", start, true, false);
    expectStep("process", runs, true, false);
    plugin->stopProcessing();
    plugin->deactivate();
    expectStep("process after deactivate", runs, false, true);
    // deactivate returns nothing, so false is supplied as a fixed answer and only the log decides
    // this step.
    expectStep(
        "a second deactivate", [&] { return raw->deactivate(raw), false; }, false, true);
    expectStep("activate again", activate, true, false);
    expectStep("start_processing again", start, true, false);
    expectStep("process again", runs, true, false);
    return p.str();
}

// A block without usable buffers still applies its changes; a 0-frame block
// applies them too.
std::string checkEventsWithoutAudio(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    ClapInstance& in = *s.instance;
    p.expect(in.activate(44100.0) && in.startProcessing(), "activate/start refused");
    EventList events;
    events.paramValue(0, 2, 0.5);
    // Zeroed, so the buffer pointers are null and the port counts 0 until they are set further
    // down.
    clap_process_t pr{};
    pr.frames_count = 0;
    pr.in_events = events.input();
    p.expect(in.process(pr) == CLAP_PROCESS_CONTINUE, "0-frame block without buffers");
    p.expect(in.value(2) == 0.5, "change in a 0-frame block");
    EventList more;
    more.paramValue(10, 2, 0.25);
    pr.frames_count = 64;
    pr.in_events = more.input();
    // The status reports the missing buffers, while the next line asks that the change was applied
    // all the same: an error must not lose parameter changes.
    p.expect(in.process(pr) == CLAP_PROCESS_ERROR, "64 frames without buffers not an error");
    p.expect(in.value(2) == 0.25, "change in a block without buffers");
    // One channel only, and mixed sample sizes: no audio, no crash.
    float one[8] = {};
    float* ch[1] = {one};
    double two[8] = {};
    double* dch[2] = {two, two};
    // In field order: 32-bit channels, 64-bit channels, channel count, latency, constant mask. The
    // first has a single 32-bit channel, the second two 64-bit ones, so no stereo pair of one
    // sample size can be made from them.
    clap_audio_buffer_t mono{ch, nullptr, 1, 0, 0}, stereo64{nullptr, dch, 2, 0, 0};
    pr.frames_count = 8;
    // No event list at all this time, which the plug-in must accept as well.
    pr.in_events = nullptr;
    pr.audio_inputs = &mono;
    pr.audio_outputs = &stereo64;
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    p.expect(in.process(pr) == CLAP_PROCESS_ERROR, "mono input to 64-bit output not an error");
    return p.str();
}

// Preset files written for a check, removed with it.
class PresetFiles {
public:
    // The name joins a random number and this object's address, so that two objects alive at once
    // in a process get separate directories. The error_code forms report a failure of the file
    // system without throwing.
    PresetFiles() {
        std::error_code e;
        dir_ = std::filesystem::temp_directory_path(e) /
               ("kresl5-claphost-" + std::to_string(std::rand()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir_, e);
    }
    ~PresetFiles() {
        std::error_code e;
        // A destructor must not throw, hence the error_code again; what cannot be removed is left
        // behind silently.
        std::filesystem::remove_all(dir_, e);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps the bytes as given, with no newline conversion on Windows. The stream
        // is a temporary, so the file is closed, and its content written out, before the path is
        // handed back.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::filesystem::path dir_;
};

// Six different values, so that a format which mixed up two parameters would be noticed.
const core::Preset kUserPreset = {"Mine", {0.3f, 0.6f, 0.9f, 0.2f, 0.5f, 0.8f}};

// The provider declares the .kresl5preset files and the presets inside the
// plug-in, and describes each factory preset and a user file; a broken file
// is reported, not indexed.
std::string checkPresetDiscovery(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s, false); !e.empty()) return e;
    Problems p;
    PresetFiles files;
    const std::string own = files.write(
        "own.kresl5preset", core::writePreset(core::PresetFormat::kresl5preset, kUserPreset));
    // The explicit length of 16 is needed because the text contains NULs, at the first of which a
    // plain C string would end. The version in it is 2, as the expected message says.
    const std::string broken =
        files.write("broken.kresl5preset", std::string("Kresl5Pr\2\0\0\0\30\0\0\0", 16));
    PresetIndex index;
    std::string error;
    // False here means that the indexing could not be set up. A file that cannot be read as a
    // preset does not end it; that arrives in index.errors.
    if (!indexPresets(*s.module, {own, broken}, index, error)) return "  " + error + "\n";
    p.expect(std::find(index.fileTypes.begin(), index.fileTypes.end(),
                       "Kresl5 preset (kresl5preset)") != index.fileTypes.end(),
             "no .kresl5preset file type declared");
    size_t inside = 0;
    for (const IndexedLocation& l : index.locations)
        if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && l.location.empty() &&
            l.flags == CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT)
            ++inside;
    p.expect(inside == 1, "not one factory location inside the plug-in");
    const size_t n = core::kFactoryPresetCount;
    // The factory presets come first, in their own order, then the one good user file; the broken
    // file must not add an entry.
    p.expect(index.presets.size() == n + 1, std::to_string(index.presets.size()) +
                                                " presets indexed, not " + std::to_string(n + 1));
    for (size_t i = 0; i < n && i < index.presets.size(); ++i) {
        const IndexedPreset& got = index.presets[i];
        const core::FactoryPreset& want = core::kFactoryPresets[i];
        p.expect(got.name == want.name && got.loadKey == want.key &&
                     got.description == want.description && got.location.empty() &&
                     got.flags == CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT &&
                     got.pluginIds == std::vector<std::string>{"clap:com.oakenpress.kresl5"},
                 "factory preset " + std::to_string(i) + " indexed as \"" + got.name + "\" key \"" +
                     got.loadKey + "\"");
    }
    // Looked at only when the count is right, so that the entry at n exists and is the user file.
    if (index.presets.size() == n + 1) {
        const IndexedPreset& user = index.presets[n];
        p.expect(user.name == "Mine" && user.loadKey.empty() && user.location == own &&
                     user.flags == CLAP_PRESET_DISCOVERY_IS_USER_CONTENT,
                 "the user file indexed as \"" + user.name + "\"");
    }
    // The expected text has the path in it twice. The report tests for an empty list itself,
    // because its text is built whatever the outcome and errors[0] may not exist.
    p.expect(index.errors.size() == 1 &&
                 index.errors[0] ==
                     broken + ": " + broken + ": format version 2; only version 1 is known",
             "the broken file not reported once: " +
                 (index.errors.empty() ? std::string("nothing") : index.errors[0]));
    return p.str();
}

// Loading each factory preset by its load key, and files of every type,
// sets the values and tells the host; an unknown key or a broken file
// changes nothing and tells the host why.
std::string checkPresetLoad(const std::string& path) {
    Session s;
    if (std::string e = openSession(path, s); !e.empty()) return e;
    Problems p;
    const clap_plugin_preset_load_t* load = s.instance->presetLoad();
    if (!load || !load->from_location) return "  no preset-load extension\n";
    const clap_plugin_t* plugin = s.instance->plugin();
    const HostRecord& host = s.instance->hostRecord();
    // Compares exactly: a stored value must be the preset's 32-bit float, widened to double.
    auto values = [&](const float(&want)[kParameterCount]) {
        for (clap_id i = 0; i < kParameterCount; ++i)
            if (s.instance->value(i) != static_cast<double>(want[i])) return false;
        return true;
    };
    int loaded = 0;
    for (const core::FactoryPreset& f : core::kFactoryPresets) {
        const bool ok =
            load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, f.key);
        p.expect(ok && values(f.values), std::string("factory preset ") + f.key + " not loaded");
        // The count goes up on the left of the &&, so it advances even if the comparison fails.
        // Each load must bring one loaded message and one parameter rescan.
        p.expect(host.presetsLoaded == ++loaded && host.rescans == loaded,
                 std::string("the host not told of ") + f.key);
    }
    PresetFiles files;
    for (const core::PresetFormatInfo& type : core::kPresetFormats) {
        const std::string file = files.write(std::string("user") + type.extension,
                                             core::writePreset(type.format, kUserPreset));
        p.expect(load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(),
                                     nullptr) &&
                     values(kUserPreset.values),
                 std::string("the ") + type.extension + " file not loaded");
        ++loaded;
        // Puts the default preset back, so that the next format cannot pass on values left by the
        // one before. After the last format it also leaves the values that the refused loads below
        // must not change. It counts as a load of its own.
        load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "default");
        ++loaded;
    }
    p.expect(host.presetsLoaded == loaded && host.presetErrors.empty(), "loads not told");
    // A valid file but for the four bytes at offset 16, the plug-in identifier that the expected
    // message quotes.
    const std::string foreign =
        files.write("foreign.fxp",
                    core::writePreset(core::PresetFormat::fxp, kUserPreset).replace(16, 4, "abcd"));
    // An empty location is passed on as a null pointer, and an empty message means that any text
    // will do. The last entry pairs an unknown kind with a valid key, so the refusal must come
    // from the kind.
    const struct {
        uint32_t kind;
        std::string location;
        const char* key;
        std::string message;
    } refused[] = {
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", "warm",
         "no factory preset has the load key 'warm'"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", nullptr,
         "no factory preset has the load key ''"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, foreign, nullptr,
         foreign + ": a program for another plug-in (identifier 'abcd', not 'ksl5')"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, files.write("x.wav", "RIFF"), nullptr, ""},
        {7, "", "default", "not a location of presets"},
    };
    for (const auto& r : refused) {
        const size_t errors = host.presetErrors.size();
        const bool ok = load->from_location(
            plugin, r.kind, r.location.empty() ? nullptr : r.location.c_str(), r.key);
        // A refused load must answer false, leave the default preset's values as they were and add
        // exactly one error message.
        p.expect(!ok && values(core::kFactoryPresets[0].values) &&
                     host.presetErrors.size() == errors + 1 &&
                     (r.message.empty() || host.presetErrors.back() == r.message),
                 "from_location(" + std::to_string(r.kind) + ", " + r.location + ") not refused: " +
                     (host.presetErrors.size() > errors ? host.presetErrors.back() : "no message"));
    }
    p.expect(host.presetsLoaded == loaded, "a refused load told as loaded");
    return p.str();
}

} // namespace

const std::vector<Check>& checks() {
    // Built at the first call and kept, so the returned reference stays valid. The audio check
    // needs a sample type and the in-place choice, while run takes a path alone; lambdas without
    // captures supply both and still convert to a plain function pointer.
    static const std::vector<Check> list = {
        {"entry", checkEntry},
        {"factory", checkFactory},
        {"descriptor", checkDescriptor},
        {"parameters", checkParameters},
        {"lifecycle", checkLifecycle},
        {"value-to-text", checkValueToText},
        {"text-to-value", checkTextToValue},
        {"flush", checkFlush},
        {"state", checkState},
        {"audio-ports", checkAudioPorts},
        {"latency-tail-extensions", checkLatencyTailExtensions},
        {"audio-float", [](const std::string& f) { return checkAudio<float>(f, false); }},
        {"audio-double", [](const std::string& f) { return checkAudio<double>(f, false); }},
        {"audio-in-place", [](const std::string& f) { return checkAudio<float>(f, true); }},
        {"events-without-audio", checkEventsWithoutAudio},
        {"preset-discovery", checkPresetDiscovery},
        {"preset-load", checkPresetLoad},
    };
    return list;
}

} // namespace kresl5::host
