// SPDX-License-Identifier: MIT
// Blocks and flushes with any events: records of any type, event space, time
// and size (each in a heap block of exactly its size, at least a header's),
// parameter value changes with any id and any double; float or double
// buffers of exactly the block's length; and resets between blocks.
//
// Input: a run of steps, each: one control byte (bits 0-1: 0 process float,
// 1 process double, 2 flush, 3 reset; bit 2: activate or deactivate first;
// bits 3-7: event count), a 16-bit frame count (processes take it modulo
// 1025), then per event: a 16-bit record size (modulo 64), a 32-bit time, a
// 16-bit space id, a 16-bit type, 32-bit flags, then the record's bytes after
// the header
// (param_id and value read from the input when the record is a value change
// of full size).
//
// Checked: nothing reads or writes past the host's records and buffers; the
// status is "continue" and the output's constant mask cleared while active,
// the block refused before activation and after deactivation; every stored
// value stays within 0 to 1 and a 32-bit float.
#include "clap_support.h"

namespace {

std::vector<uint8_t> record(fuzz::Reader& in) {
    const uint16_t size = static_cast<uint16_t>(in.u16() % 64);
    clap_event_header_t header{size, in.u32(), in.u16(), in.u16(), in.u32()};
    std::vector<uint8_t> bytes(size < sizeof header ? sizeof header : size, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (header.type == CLAP_EVENT_PARAM_VALUE && size >= sizeof(clap_event_param_value_t)) {
        clap_event_param_value_t e{};
        e.header = header;
        e.param_id = in.u8() < 200 ? in.u8() % 8 : in.u32();
        e.value = in.u8() < 128 ? static_cast<double>(in.u8()) / 200.0 : in.f64();
        std::memcpy(bytes.data(), &e, sizeof e);
    } else {
        const std::vector<uint8_t> tail = in.bytes(bytes.size() - sizeof header);
        if (!tail.empty()) std::memcpy(bytes.data() + sizeof header, tail.data(), tail.size());
    }
    return bytes;
}

template <typename Sample>
void process(const clap_plugin_t* plugin, uint32_t frames, const clap_input_events_t* events,
             bool active) {
    // Exact-size channel buffers; in place for odd lengths.
    fuzz::HostBuffer l(frames * sizeof(Sample)), r(frames * sizeof(Sample));
    fuzz::HostBuffer ol(frames * sizeof(Sample)), orr(frames * sizeof(Sample));
    const bool inPlace = frames % 2 == 1;
    Sample* in[2] = {reinterpret_cast<Sample*>(l.data()), reinterpret_cast<Sample*>(r.data())};
    Sample* out[2] = {inPlace ? in[0] : reinterpret_cast<Sample*>(ol.data()),
                      inPlace ? in[1] : reinterpret_cast<Sample*>(orr.data())};
    for (uint32_t i = 0; i < frames; ++i)
        in[0][i] = in[1][i] = static_cast<Sample>((i % 17) / 17.0);
    clap_audio_buffer_t input{}, output{};
    if constexpr (sizeof(Sample) == sizeof(float)) {
        input.data32 = in;
        output.data32 = out;
    } else {
        input.data64 = in;
        output.data64 = out;
    }
    input.channel_count = output.channel_count = 2;
    output.constant_mask = ~uint64_t{0};
    clap_process_t p{};
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = p.audio_outputs_count = 1;
    p.in_events = events;
    // An instance that is not active refuses the block and leaves it alone.
    const clap_process_status status = plugin->process(plugin, &p);
    FUZZ_CHECK(status == (active ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR));
    FUZZ_CHECK(output.constant_mask == (active ? 0 : ~uint64_t{0}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    fuzz::clap::Instance instance;
    const clap_plugin_t* plugin = instance.plugin();
    bool active = false;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const uint8_t control = in.u8();
        const uint32_t frames = in.u16() % 1025;
        if (control & 4) {
            if (active) {
                plugin->stop_processing(plugin);
                plugin->deactivate(plugin);
                active = false;
            } else {
                FUZZ_CHECK(plugin->activate(plugin, 44100.0, 1, 1024));
                FUZZ_CHECK(plugin->start_processing(plugin));
                active = true;
            }
        }
        fuzz::clap::Events events;
        for (int n = control >> 3; n > 0; --n) events.add(record(in));
        switch (control & 3) {
        case 0: process<float>(plugin, frames, events.input(), active); break;
        case 1: process<double>(plugin, frames, events.input(), active); break;
        case 2: instance.params().flush(plugin, events.input(), nullptr); break;
        default: plugin->reset(plugin); break;
        }
        instance.checkValues();
    }
    if (active) {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
    }
    return 0;
}
