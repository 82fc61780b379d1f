#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the VST 3 fuzz targets into fuzz/corpus/vst3_*/.

Each seed is one input in the target's own format (see the comment at the top
of each target's source). Run it again after changing an input format.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def state(*values):
    return b"".join(struct.pack("<f", v) for v in values)


DEFAULTS = (1.0, 1.0, 0.0, 1.0, 0.0, 1.0)

# vst3_state: chunk byte, then the stream's bytes.
write("vst3_state", "defaults", b"\x00" + state(*DEFAULTS))
write("vst3_state", "one_byte_reads", b"\x01" + state(0.25, 0.5, 0.75, 0.125, 0.875, 0.3))
write("vst3_state", "out_of_range", b"\x05" + state(-0.5, 1.5, 0.25, 1.0, 0.0, 2.0))
write("vst3_state", "nan_and_inf", b"\x03" + state(math.nan, math.inf, -math.inf, -0.0, 1e-45, 0.5))
write("vst3_state", "one_short", b"\x00" + state(*DEFAULTS)[:23])
write("vst3_state", "empty", b"\x00")
write("vst3_state", "longer", b"\x07" + state(*DEFAULTS) + b"\xee" * 40)


def strings(pid, value, text):
    return struct.pack("<Id", pid, value) + text.encode("utf-16-le")


write("vst3_strings", "half", strings(0, 0.5, "0.5"))
write("vst3_strings", "blanks", strings(1, 0.7, " 0.7 "))
write("vst3_strings", "exponent", strings(2, 0.999999, "-2e-1"))
write("vst3_strings", "too_large", strings(3, 1.5, "12.5"))
write("vst3_strings", "not_a_number", strings(4, math.nan, "half"))
write("vst3_strings", "non_ascii", strings(5, -1.0, "0.\u00bd"))
write("vst3_strings", "bad_id", strings(6, 0.5, "0.5"))
write("vst3_strings", "long", strings(0, 1e-30, "0" * 140))
write("vst3_strings", "inner_nul", strings(0, 0.25, "0.2\u00005"))


def block(frames, size, layout, queues, samples=b""):
    data = struct.pack("<HBBB", frames, size, layout, len(queues))
    for pid, points in queues:
        data += struct.pack("<IB", pid, len(points))
        for offset, value in points:
            data += struct.pack("<id", offset, value)
    return data + samples


def tone(n, channels):
    return b"".join(struct.pack("<f", 0.5 * math.sin(i * 0.05 + c)) for c in range(channels) for i in range(n))


write("vst3_process", "stereo_float", block(64, 0, 2, [(0, [(0, 0.5), (32, 0.25)])], tone(64, 2)))
write("vst3_process", "stereo_double", block(64, 1, 2, [(2, [(10, 1.0)]), (3, [(5, 0.3)])], tone(64, 2)))
write("vst3_process", "zero_frames", block(0, 0, 2, [(1, [(0, 0.4)])]))
write("vst3_process", "no_buses", block(32, 0, 4 | 2, [(4, [(0, 0.6)])]))
write("vst3_process", "null_lists", block(32, 1, 8 | 2, [(5, [(3, 0.2)])]))
write("vst3_process", "mono", block(16, 0, 1, [(0, [(0, 0.1)])], tone(16, 1)))
write("vst3_process", "in_place", block(48, 0, 16 | 2, [(0, [(47, 0.9)])], tone(48, 2)))
write("vst3_process", "unknown_size", block(16, 2, 2, [(0, [(0, 0.1)])], tone(16, 2)))
write("vst3_process", "odd_offsets", block(100, 0, 2,
      [(0, [(-5, 0.2), (500, 0.3), (50, math.nan)]), (7, [(1, 0.5)]), (1, [(2, -4.0), (2, 9.0)])],
      tone(100, 2)))
write("vst3_process", "many_points", block(256, 1, 2, [(3, [(i, (i % 10) / 10) for i in range(200)])],
      tone(256, 2)))
