#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is one input in the target's own format (see the comment at the top
of each target's source): ordinary host sessions and the edge cases the
plug-ins must answer, from which the fuzzer mutates. Run it again after
changing an input format; it replaces the seeds it writes and leaves any
other file alone.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(v):
    return struct.pack("<f", v)


def f64(v):
    return struct.pack("<d", v)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# --- parameter display: 4 bytes of float bits, then the parameter index ---
def display_seeds():
    values = {
        "zero": 0.0, "one": 1.0, "half": 0.5, "quarter": 0.25, "tenth": 0.1, "point7": 0.7,
        "almost_one": 0.999999, "one_and_half": 1.5, "twelve_half": 12.5, "minus_half": -0.5,
        "minus_one": -1.0, "seven_digits": 1234567.0, "huge": 1e8, "minus_huge": -1e7,
        "eight_digits": 12345678.0, "minus_seven_digits": -2345678.0, "minus_zero": -0.0,
        "tiny": 1e-30, "minus_tiny": -1e-30, "denormal": 1e-45, "nan": math.nan,
        "inf": math.inf, "minus_inf": -math.inf, "max": 3.4028234663852886e38,
        # Where the text changes shape: the last values with room for the
        # point, the first without, the last below "Huge!" and the first at it.
        "below_1e7": 9999999.0, "at_1e7": 10000000.0, "below_1e8": 99999992.0,
        "minus_below_1e6": -999999.94, "minus_at_1e6": -1000000.0, "minus_below_huge": -9999999.0,
        "minus_at_huge": -10000000.0, "just_below_one": 0.99999994,
    }
    for i, (name, v) in enumerate(sorted(values.items())):
        write("vst_param_display", name, f32(v) + bytes([i % 6]))


# --- chunk: a mode byte, then the chunk's bytes ---
def chunk_seeds():
    defaults = b"".join(f32(v) for v in (1, 1, 0, 1, 0, 1))
    clamped = b"".join(f32(v) for v in (-0.5, 1.5, 0.25, 1, 0, 2))
    write("vst_chunk", "defaults", b"\x00" + defaults)
    write("vst_chunk", "out_of_range", b"\x00" + clamped)
    write("vst_chunk", "bank_longer", b"\x02" + clamped + b"trailing bytes")
    write("vst_chunk", "nan_values", b"\x04" + f32(math.nan) * 3 + f32(-math.inf) * 3)
    write("vst_chunk", "one_short", b"\x04" + defaults[:23])
    write("vst_chunk", "null", b"\x05" + defaults)
    write("vst_chunk", "empty", b"\x00")


# --- program name: the text bytes ---
def name_seeds():
    write("vst_program_name", "default", b"Default")
    write("vst_program_name", "thirty", b"abcdefghijklmnopqrstuvwxyz0123")
    write("vst_program_name", "exactly_24", b"x" * 24)
    write("vst_program_name", "just_short", b"y" * 23)
    write("vst_program_name", "empty", b"")
    write("vst_program_name", "inner_nul", b"ab\x00cdefghijklmnopqrstuvwxyz")
    write("vst_program_name", "high_bytes", bytes(range(0x80, 0xA0)))


# --- dispatcher: a run of calls ---
PARAM_TEXT = {6, 7, 8}
TEXT_OUT = PARAM_TEXT | {5, 29, 45, 47, 48}


def index_byte(index):
    if -1 <= index <= 6:
        return bytes([index + 1])
    return b"\xf0" + struct.pack("<i", index)


def value_bytes(value):
    if value == 0:
        return b"\x00"
    if 0 < value < 64:
        return bytes([(value << 2) | 1])
    if value == -1:
        return b"\x02"
    return b"\x03" + struct.pack("<q", value)


def req(op, index=0, value=0, opt=0.0, ptr=True, payload=b"", fill=0xA5):
    out = b"\x00" + (bytes([op]) if 0 <= op < 80 else b"\xf0" + struct.pack("<i", op))
    out += index_byte(index) + value_bytes(value) + f32(opt) + (b"\x01" if ptr else b"\x00")
    if op in TEXT_OUT:
        return out + bytes([fill])
    if op == 23 or not ptr:
        return out
    if op == 24:
        return out + bytes([len(payload)]) + payload
    return out + bytes([len(payload)]) + payload


def set_param(index, v):
    return b"\x04" + index_byte(index) + f32(v)


def get_param(index):
    return b"\x05" + index_byte(index)


def process(double=False, frames=32, layout=0, samples=(0.5, -0.25, 1e-30, 0.0)):
    pack = f64 if double else f32
    return bytes([7 if double else 6, layout, frames]) + b"".join(pack(s) for s in samples) * 4


def dispatcher_seeds():
    identity = b"".join(req(op) for op in (45, 47, 48, 49, 35, 58, 22, 63, 26, 52, 3))
    write("vst_dispatcher", "identity", identity + req(73, value=12345678))
    texts = b""
    for i in range(-1, 7):
        texts += req(8, i) + req(6, i) + req(7, i)
    write("vst_dispatcher", "parameter_texts", texts)
    write("vst_dispatcher", "parameter_values",
          set_param(0, 0.7) + set_param(5, 2.0) + set_param(6, 0.3) + set_param(-1, 0.3)
          + get_param(0) + get_param(6) + req(7, 0) + req(7, 5) + req(23, 1))
    chunk = b"".join(f32(v) for v in (-0.5, 1.5, 0.25, 1, 0, 2))
    write("vst_dispatcher", "chunk_round_trip",
          req(23, 0) + req(24, 0, payload=chunk) + req(23, 1) + req(24, 1, payload=chunk[:10])
          + req(24, 0, ptr=False, value=24))
    write("vst_dispatcher", "program_name",
          req(4, payload=b"My program\x00") + req(5) + req(4, payload=b"n" * 30) + req(5)
          + req(2, value=3) + req(3) + req(29, 0))
    write("vst_dispatcher", "can_do",
          req(51, payload=b"plugAsSend") + req(51, payload=b"PlugAsSend") + req(51, payload=b"x2in2out ")
          + req(51, payload=b"") + req(51, payload=b"receiveVstMidiEvent") + req(51, payload=b"plugAsChannelInsert"))
    write("vst_dispatcher", "processing",
          req(10, opt=48000.0) + req(11, value=32) + req(12, value=1) + process() + process(True)
          + process(layout=1) + set_param(2, 1.0) + process(frames=64) + req(12, value=0))
    write("vst_dispatcher", "odd_blocks",
          req(10, opt=0.0) + process(frames=7) + req(10, opt=-44100.0) + process(True, frames=1)
          + process(layout=2) + process(layout=4 | 32) + process(layout=8) + process(layout=64))
    write("vst_dispatcher", "unknown_requests",
          req(50, payload=b"\x01\x02\x03\x04") + req(25, payload=b"\x00" * 16) + req(42, payload=b"\x00" * 32)
          + req(13) + req(14) + req(19) + req(79) + req(0x7FFFFFFF) + req(-5, index=0x12345678))
    write("vst_dispatcher", "close_early", req(45) + req(1) + req(45))


# --- Audio Unit class info ---
KEYS = ["version", "type", "subtype", "manufacturer", "data", "name", "element-name", "part"]


def big32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def entry(key, value, remove=False):
    return bytes([KEYS.index(key)]) + value + (b"\x00" if remove else b"\x01")


def own():
    return b"\x08"


def sint32(v):
    return b"\x00" + struct.pack("<i", v)


def string(s):
    return b"\x06" + bytes([len(s)]) + s


def block(sections, tail=b""):
    """A data block value: sections of (scope, element, [(id, value)...])."""
    out = b"\x05" + bytes([len(sections)])
    for scope, element, entries in sections:
        out += bytes([scope, element, len(entries), 0x00])
        for pid, v in entries:
            out += bytes([pid]) + f32(v)
    if tail:
        return out + b"\x00" + bytes([len(tail)]) + tail
    return out + b"\x01"


def dictionary(*entries):
    return bytes([len(entries)]) + b"".join(entries)


def au_seeds():
    values = [(i, v) for i, v in enumerate((1, 1, 0, 1, 0, 1))]
    valid = [entry("version", own()), entry("type", own()), entry("subtype", own()),
             entry("manufacturer", own()), entry("data", block([(0, 0, values)])), entry("name", string(b"Mine"))]
    write("au_class_info", "whole_state", b"\x04" + dictionary(*valid))
    write("au_class_info", "whole_state_initialised", b"\x05" + dictionary(*valid))
    write("au_class_info", "own_state", b"\x06" + dictionary())
    write("au_class_info", "version_one", b"\x06" + dictionary(entry("version", sint32(1))))
    write("au_class_info", "other_subtype", b"\x06" + dictionary(entry("subtype", sint32(0x41424344))))
    write("au_class_info", "no_manufacturer", b"\x06" + dictionary(entry("manufacturer", own(), remove=True)))
    write("au_class_info", "with_part", b"\x06" + dictionary(entry("part", sint32(0))))
    write("au_class_info", "output_above_one",
          b"\x06" + dictionary(entry("data", block([(0, 0, [(5, 2.0)])]))))
    write("au_class_info", "unknown_parameter",
          b"\x06" + dictionary(entry("data", block([(0, 0, [(0, 0.5), (6, 0.5)])]))))
    write("au_class_info", "scope_five",
          b"\x06" + dictionary(entry("data", block([(0, 0, [(1, 0.25)]), (5, 0, [(0, 0.5)])]))))
    write("au_class_info", "missing_element",
          b"\x06" + dictionary(entry("data", block([(0, 2, [(0, 0.5)]), (0, 0, [(1, 0.5)])]))))
    write("au_class_info", "short_block",
          b"\x06" + dictionary(entry("data", block([(0, 0, [(0, 0.5)])], tail=b"\x00\x00\x00"))))
    write("au_class_info", "raw_data", b"\x06" + dictionary(entry("data", b"\x04\x07\x00" + b"\x00" * 7)))
    write("au_class_info", "name_number", b"\x06" + dictionary(entry("name", sint32(7))))
    write("au_class_info", "element_name", b"\x06" + dictionary(entry("element-name", string(b"Left"))))
    write("au_class_info", "nested", b"\x06" + dictionary(entry("data", b"\x07" + dictionary(entry("data", own())))))
    write("au_class_info", "float_version", b"\x06" + dictionary(entry("version", b"\x02" + f32(0.5))))
    write("au_class_info", "not_a_dictionary", b"\x00" + b"\x04\x03\x00abc")
    write("au_class_info", "random_key", b"\x06" + b"\x01\xc0\x05extra" + sint32(3) + b"\x01")


# --- Audio Unit requests ---
PROPS = {"ClassInfo": 0, "MakeConnection": 1, "SampleRate": 2, "ParameterList": 3, "ParameterInfo": 4,
         "StreamFormat": 5, "ElementCount": 6, "Latency": 7, "SupportedNumChannels": 8,
         "MaximumFramesPerSlice": 9, "ParameterValueStrings": 10, "TailTime": 11, "BypassEffect": 12,
         "LastRenderError": 13, "SetRenderCallback": 14, "InPlaceProcessing": 15}
GLOBAL, INPUT, OUTPUT = 0, 1, 2


def au_set(prop, scope, payload):
    return bytes([0, PROPS[prop], scope, 0]) + payload


def au_callback(scope=INPUT):
    return au_set("SetRenderCallback", scope, b"\x01\x01")


def au_format(scope, channels, interleaved):
    return au_set("StreamFormat", scope, b"\x01" + bytes([channels | (4 if interleaved else 0)]))


def au_raw(prop, scope, data):
    return au_set(prop, scope, bytes([len(data)]) + data)


def au_initialize():
    return b"\x05\x00\x00\x00"


def au_render(frames, buffers, value=0.5, null_data=False, sample_time=0.0):
    stamp = struct.pack("<d", sample_time) + b"\x00" * 52 + struct.pack("<I", 1)
    out = b"\x06" + f32(value) + b"\x01\x01" + b"\x00" + b"\x00" + struct.pack("<H", frames) + stamp
    out += bytes([len(buffers) | (0x40 if null_data else 0)])
    for channels in buffers:
        out += bytes([channels, 0])
    return out


def au_event(parameter, immediate, offset, value, duration=0, end=0.0):
    head = struct.pack("<IIII", 0, 0, parameter, 1 if immediate else 0)
    if immediate:
        return head + struct.pack("<If", offset, value) + b"\x00" * 8
    return head + struct.pack("<iIff", offset, duration, value, end)


def au_schedule(*events):
    return b"\x07" + bytes([len(events)]) + b"".join(events)


def au_get(prop, scope=GLOBAL, element=0):
    return bytes([1, PROPS[prop], scope, element, 0, 0x5A])


def au_request_seeds():
    stereo = au_callback() + au_initialize()
    write("au_requests", "render_stereo",
          stereo + au_render(256, [1, 1]) + au_render(256, [1, 1], null_data=True, sample_time=256.0))
    write("au_requests", "render_interleaved",
          au_format(INPUT, 2, True) + au_format(OUTPUT, 2, True) + stereo + au_render(128, [2]))
    write("au_requests", "render_mono",
          au_format(INPUT, 1, False) + au_format(OUTPUT, 1, False) + stereo + au_render(64, [1]))
    write("au_requests", "scheduled_parameters",
          stereo + au_schedule(au_event(0, True, 10, 0.25), au_event(5, False, 20, 0.0, 100, 1.0))
          + au_render(512, [1, 1]))
    write("au_requests", "bypass",
          stereo + au_raw("BypassEffect", GLOBAL, struct.pack("<I", 1)) + au_render(32, [1, 1])
          + au_raw("BypassEffect", GLOBAL, struct.pack("<I", 0)) + au_render(32, [1, 1]))
    write("au_requests", "large_slice",
          au_raw("MaximumFramesPerSlice", GLOBAL, struct.pack("<I", 4096)) + stereo + au_render(1199, [1, 1]))
    write("au_requests", "too_many_frames", stereo + au_render(1199, [1, 1]))
    write("au_requests", "short_buffers", stereo + au_render(100, [1, 1])[:-1] + b"\x02")
    write("au_requests", "get_properties",
          b"".join(au_get(p) for p in PROPS) + au_get("StreamFormat", INPUT) + au_get("StreamFormat", OUTPUT)
          + au_get("ParameterInfo", GLOBAL, 3) + au_get("ElementCount", INPUT))
    write("au_requests", "parameters",
          b"\x03\x05\x00\x00" + f32(2.0) + b"\x00" * 4 + b"\x04\x05\x00\x00\x01"
          + b"\x03\x06\x00\x00" + f32(0.5) + b"\x00" * 4 + b"\x04\x00\x01\x00\x01")
    write("au_requests", "component", b"\x09\x00\x03\x09\x00\x0a\x09\xf0\x02\x80")


# --- LV2 calls: a rate byte, then calls (mode, frames, six controls, signal) ---
def lv2_call(mode, frames, controls, signal=100):
    return bytes([mode]) + struct.pack("<H", frames) + b"".join(f32(v) for v in controls) + bytes([signal])


def lv2_seeds():
    defaults = [1, 1, 0, 1, 0, 1]
    busy = [0.35, 0.8, 0.4, 0.6, 0.3, 0.9]
    write("lv2_run", "defaults_44100", b"\x02" + lv2_call(0, 512, defaults) * 2)
    write("lv2_run", "busy_in_place_48000", b"\x03" + lv2_call(1, 300, busy) + lv2_call(1, 1, busy))
    write("lv2_run", "out_of_range", b"\x03" + lv2_call(0, 256, [-1, 7, math.inf, -math.inf, math.nan, 2]))
    write("lv2_run", "missing_ports", b"\x04" + lv2_call(2, 64, busy) + lv2_call(16, 64, busy)
          + lv2_call(0x20, 64, busy) + lv2_call(0, 0, busy))
    write("lv2_run", "reactivate", b"\x05" + lv2_call(0, 100, busy) + lv2_call(0x40, 100, defaults))
    write("lv2_run", "raw_rate", b"\x07" + f64(-1.0) + lv2_call(0, 10, busy))
    write("lv2_run", "odd_samples", b"\x00" + lv2_call(0, 2048, [math.nan, 1e-40, -0.0, 1e30, 0.5, 0.25], 0x80))
# --- CLAP events: steps of a control byte, a 16-bit frame count, then events ---
def clap_param_event(time, param_id, value, size=56, space=0):
    # size, time, space, type 5, flags, then the id byte pair and the value
    # (the target's encoding: a selector below 200 and an id byte, a selector
    # at 128 or more and a double).
    return (struct.pack("<HIHHI", size, time, space, 5, 0) + bytes([0, param_id, 200])
            + f64(value))


def clap_event(type_, time, size, tail=b""):
    return struct.pack("<HIHHI", size, time, 0, type_, 0) + tail


def clap_step(kind, frames, events, toggle=False):
    control = kind | (4 if toggle else 0) | (len(events) << 3)
    return bytes([control]) + struct.pack("<H", frames) + b"".join(events)


def clap_event_seeds():
    write("clap_events", "float_blocks",
          clap_step(0, 256, [clap_param_event(0, 0, 0.5), clap_param_event(100, 2, 0.75)], True)
          + clap_step(0, 64, []) + clap_step(0, 1, [clap_param_event(0, 3, 2.0)]))
    write("clap_events", "double_blocks",
          clap_step(1, 512, [clap_param_event(511, 4, 0.25), clap_param_event(512, 5, -1.0)], True)
          + clap_step(1, 333, [clap_param_event(17, 1, math.nan)]))
    write("clap_events", "flush_and_reset",
          clap_step(2, 0, [clap_param_event(0, 1, 0.3), clap_param_event(0, 7, 0.3)])
          + clap_step(3, 0, [], True) + clap_step(0, 128, []))
    write("clap_events", "other_events",
          clap_step(0, 128, [clap_event(0, 3, 40, b"\x00" * 24), clap_event(10, 5, 19, b"\x90\x40\x7f"),
                             clap_event(5, 9, 16), clap_param_event(50, 0, 0.1, space=3),
                             clap_param_event(60, 0, 0.2, size=55)], True))
    write("clap_events", "late_times",
          clap_step(1, 64, [clap_param_event(0xFFFFFFFF, 0, 0.5), clap_param_event(0x80000000, 1, 0.5)], True))


# --- CLAP state: piece size, fail point, then the stream ---
def clap_state_seeds():
    defaults = b"".join(f32(v) for v in (1, 1, 0, 1, 0, 1))
    wild = b"".join(f32(v) for v in (2.0, -1.0, math.nan, 0.5, math.inf, 1e-30))
    write("clap_state", "defaults", b"\x00\xff" + defaults)
    write("clap_state", "one_byte_reads", b"\x01\xff" + wild)
    write("clap_state", "longer", b"\x05\xff" + wild + b"trailing")
    write("clap_state", "one_short", b"\x00\xff" + defaults[:23])
    write("clap_state", "fails_midway", b"\x04\x0c" + defaults)
    write("clap_state", "empty", b"\x00\xff")


# --- CLAP texts: id, capacity, double bits, then the text ---
def clap_text_seeds():
    cases = {
        "half": (1, 64, 0.5, b"0.5"), "blanks": (0, 9, 1.0, b" 1 "), "exponent": (2, 8, 0.1, b"-2e-1"),
        "one_byte": (3, 1, 0.25, b"0.25"), "no_room": (4, 0, 0.25, b"x"), "nan": (5, 16, math.nan, b"nan"),
        "huge": (0, 3, 1e300, b"1e300"), "comma": (1, 12, -1.0, b"0,5"),
        "bad_id": (6, 64, 0.5, b"0.5"), "long_text": (2, 255, 0.7, b" " * 300 + b"0.7"),
    }
    for name, (pid, cap, value, text) in cases.items():
        write("clap_text", name, bytes([pid, cap]) + f64(value) + text)
    write("clap_text", "large_id", bytes([9]) + struct.pack("<I", 0xFFFFFFFF) + bytes([16]) + f64(0.5) + b"1")


def web_module_seeds():
    # Calls: op byte, then for ops other than create a handle kind
    # (0 live, 1 dead, 2 zero, 3 made up, 4 a live one with a bit flipped).
    create = bytes([0, 0]) + struct.pack("<II", 5, 6)
    live, dead, zero = bytes([0, 0]), bytes([1, 0, 0]), bytes([2])
    made_up = bytes([3]) + struct.pack("<I", 0x7FFFFFF3)
    flipped = bytes([4, 0, 5])
    process = lambda h: bytes([2]) + h + struct.pack("<H", 1000 + 128)
    cases = {
        "create_process_destroy": create + process(live) + bytes([1]) + live + process(dead),
        "zero_handle": create + process(zero) + bytes([3]) + zero + bytes([0]) + f64(0.1),
        "made_up": process(made_up) + bytes([7]) + made_up + struct.pack("<i", 0) + bytes([0x55]),
        "flipped_generation": create + process(flipped) + bytes([6]) + flipped + struct.pack("<II", 1, 2),
        "live_calls": create + bytes([5]) + live + struct.pack("<i", 3) + bytes([0]) + f64(0.2) +
        bytes([3]) + live + bytes([2]) + f64(0.7) + process(live) + bytes([9]) + live + bytes([0]) +
        bytes([10]) + live + bytes([8]) + live + struct.pack("<i", 1) + bytes([0]),
        "full": create * 8 + process(live),
    }
    for name, data in cases.items():
        write("web_module", name, data)


def main():
    web_module_seeds()
    display_seeds()
    chunk_seeds()
    name_seeds()
    dispatcher_seeds()
    au_seeds()
    au_request_seeds()
    lv2_seeds()
    clap_event_seeds()
    clap_state_seeds()
    clap_text_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
