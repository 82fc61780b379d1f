#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a Qtractor session for the host check: one stereo audio track that
plays INPUT as a clip starting at frame START, with the plug-in as its only
insert, on the Master bus at RATE.

The plug-in's setting can come two ways, as in a session that Qtractor saves:
  --params V1..V6   the session's parameter list (what Qtractor lists for the
                    plug-in, by parameter index)
  --state V1..V6    the plug-in's own saved state: for CLAP, the bytes that the
                    plug-in's state save gives (six little-endian 32-bit
                    floats); for VST 2.4, its chunk (the same bytes). LV2 keeps
                    its setting in the parameter list only.
Without either, the plug-in keeps its defaults.

Usage: session.py OUT.qts --rate RATE --input IN.wav --frames N --start START
                  --format clap|lv2|vst --plugin PATH [--params ...] [--state ...]
"""
import argparse
import base64
import os
import struct
import sys
import zlib
from xml.sax.saxutils import escape, quoteattr

NAMES = ["Kresl", "Trim", "Square", "Bright", "Bassis", "Output"]
# How Qtractor names each plug-in type, and how it finds the plug-in in a file.
TYPES = {
    "clap": ("CLAP", "com.oakenpress.kresl5"),
    "lv2": ("LV2", "urn:oakenpress:kresl5"),
    "vst": ("VST2", "Kresl5"),
}


def qt_compressed(data):
    """Qt's compressed byte array, as Qtractor keeps binary state: the length
    as a big-endian 32-bit number, then the zlib stream, all in base64."""
    return base64.b64encode(struct.pack(">I", len(data)) + zlib.compress(data)).decode()


def values(text):
    v = [float(x) for x in text]
    if len(v) != 6:
        raise SystemExit("session.py: six values, in parameter order")
    return v


def plugin_element(fmt, path, params, state):
    kind, label = TYPES[fmt]
    # LV2 plug-ins are found by their URI; the others by file and index.
    filename = label if fmt == "lv2" else os.path.abspath(path)
    lines = [
        '    <plugin type="%s">' % kind,
        "     <filename>%s</filename>" % escape(filename),
        "     <index>0</index>",
        "     <label>%s</label>" % escape(label),
        "     <activated>1</activated>",
    ]
    if state is not None:
        data = struct.pack("<6f", *state)
        key = "state" if fmt == "clap" else "chunk"
        lines += [
            "     <configs>",
            '      <config key="%s">%s</config>' % (key, qt_compressed(data)),
            "     </configs>",
        ]
    if params is not None:
        lines.append("     <params>")
        for i, (name, v) in enumerate(zip(NAMES, params)):
            lines.append('      <param index="%d" name="%s">%r</param>' % (i, name, v))
        lines.append("     </params>")
    lines.append("    </plugin>")
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--rate", type=int, required=True)
    p.add_argument("--input", required=True)
    p.add_argument("--frames", type=int, required=True)
    p.add_argument("--start", type=int, required=True)
    p.add_argument("--format", choices=sorted(TYPES), required=True)
    p.add_argument("--plugin", required=True)
    p.add_argument("--params", nargs=6)
    p.add_argument("--state", nargs=6)
    a = p.parse_args()
    params = values(a.params) if a.params else None
    state = values(a.state) if a.state else None
    if state is not None and a.format == "lv2":
        raise SystemExit("session.py: an LV2 plug-in keeps its setting in the parameter list")
    folder = os.path.dirname(os.path.abspath(a.out))
    wav = os.path.abspath(a.input)
    session = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="kresl5">
 <properties>
  <directory>{folder}</directory>
  <sample-rate>{rate}</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <files>
  <audio-list>
   <file name={name}>{wav}</file>
  </audio-list>
 </files>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <monitor>0</monitor>
    <channels>2</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Kresl5" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>0</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <clips>
    <clip name="input">
     <properties>
      <start>{start}</start>
      <offset>0</offset>
      <length>{frames}</length>
      <gain>1</gain>
      <fade-in type="Linear">0</fade-in>
      <fade-out type="Linear">0</fade-out>
     </properties>
     <audio-clip>
      <filename>{wav}</filename>
     </audio-clip>
    </clip>
   </clips>
   <plugins>
{plugin}
   </plugins>
  </track>
 </tracks>
</session>
""".format(folder=escape(folder), rate=a.rate, name=quoteattr(os.path.basename(wav)),
           wav=escape(wav), start=a.start, frames=a.frames,
           plugin=plugin_element(a.format, a.plugin, params, state))
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(session)
    return 0


if __name__ == "__main__":
    sys.exit(main())
