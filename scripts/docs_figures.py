#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Pictures of what each Kresl5 control does.

Writes short test signals, renders them through the effect with the `kresl5`
program, and draws, for each control, a close-up of the input and output
waveforms and, where it helps, their spectra.

    docs_figures.py --renderer build/release/tools/kresl5 --out docs [--keep DIR]
    docs_figures.py --list      # the pictures and the render commands behind them
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100


# ---- test signals ---------------------------------------------------------

def seconds(s):
    return np.arange(int(RATE * s)) / RATE


def sine(freq, amp=0.5, dur=0.5):
    return amp * np.sin(2 * np.pi * freq * seconds(dur))


def square_wave(freq, amp=0.4, dur=0.5):
    return amp * np.sign(np.sin(2 * np.pi * freq * seconds(dur) + 1e-9))


def white_noise(amp=0.25, dur=10.0):
    rng = np.random.default_rng(5)
    return amp * rng.uniform(-1.0, 1.0, int(RATE * dur))


def bass_and_treble(dur=0.5):
    t = seconds(dur)
    return 0.35 * np.sin(2 * np.pi * 60 * t) + 0.1 * np.sin(2 * np.pi * 1000 * t)


# Each signal is written once, as a 32-bit PCM WAV file.
SIGNALS = {
    "sine-1khz.wav": lambda: sine(1000),
    "sine-200hz.wav": lambda: sine(200),
    "square-1500hz.wav": lambda: square_wave(1500),
    "noise.wav": white_noise,
    "bass-and-treble.wav": bass_and_treble,
}


# ---- figures --------------------------------------------------------------
# A figure: a control, its picture, and one or more renders, each a signal and
# the settings given to `kresl5 render`.

FIGURES = [
    {
        "control": "Kresl",
        "file": "kresl.png",
        "title": "Kresl: the lower it is set, the longer each value is held, "
                 "for a grainier sound with new tones above the original",
        # One close-up for each setting, each against the input.
        "wave": ("sine-1khz.wav", [["--kresl", "0.7"], ["--kresl", "0.5"], ["--kresl", "0.3"]],
                 0, 120),
        "separate": True,
        "spectrum": ("sine-1khz.wav", [["--kresl", "0.7"], ["--kresl", "0.5"], ["--kresl", "0.3"]]),
        "scale": "linear",
    },
    {
        "control": "Trim",
        "file": "trim.png",
        "title": "Trim: below 1, holds may run on after each turn of the waveform, "
                 "for a coarser sound",
        "wave": ("sine-1khz.wav", [["--kresl", "0.3", "--square", "1"],
                                   ["--kresl", "0.3", "--square", "1", "--trim", "0.9"]],
                 0, 180),
        # trunc(1 / 0.3^3): the hold length that "Kresl" 0.3 asks for at 44100 Hz.
        "holds": 37,
        "spectrum": None,
    },
    {
        "control": "Square",
        "file": "square.png",
        "title": "Square: from smooth ramps (0) to hard steps (1) between the held values, "
                 "for harder, brighter edges",
        "wave": ("sine-1khz.wav", [["--kresl", "0.5"], ["--kresl", "0.5", "--square", "1"]],
                 0, 120),
        "spectrum": ("sine-1khz.wav", [["--kresl", "0.5"], ["--kresl", "0.5", "--square", "1"]]),
        "scale": "linear",
    },
    {
        "control": "Bright",
        "file": "bright.png",
        "title": "Bright: below 1, sharp edges are rounded and the top end is taken off, "
                 "for a darker, softer sound",
        "wave": ("square-1500hz.wav", [["--bright", "0.5"], ["--bright", "0"]], 0, 80),
        "spectrum": ("noise.wav", [["--bright", "0.5"], ["--bright", "0"]]),
    },
    {
        "control": "Bassis",
        "file": "bassis.png",
        "title": "Bassis: above 0, the bass is thinned out; higher settings reach further up "
                 "and lift the band just above",
        "wave": ("bass-and-treble.wav", [["--bassis", "0.7"], ["--bassis", "1"]], 0, 1500),
        "spectrum": ("noise.wav", [["--bassis", "0.7"], ["--bassis", "1"]]),
    },
    {
        "control": "Output",
        "file": "output.png",
        "title": "Output: the output level; 0.5 gives half the level (-6 dB)",
        "wave": ("sine-200hz.wav", [["--output", "0.5"]], 0, 600),
        "spectrum": None,
    },
]


def render_command(signal, settings, output):
    return ["kresl5", "render", signal, output] + settings


def output_name(signal, settings):
    tag = "_".join(s.lstrip("-") for s in settings) or "defaults"
    return signal[:-4] + "." + tag + ".wav"


def commands_of(fig):
    """The render commands behind a figure, as a user types them."""
    seen = []
    for part in ("wave", "spectrum"):
        if not fig[part]:
            continue
        signal, renders = fig[part][0], fig[part][1]
        for settings in renders:
            cmd = " ".join(render_command(signal, settings, "out.wav"))
            if cmd not in seen:
                seen.append(cmd)
    return seen


# ---- files ----------------------------------------------------------------

def write_wav(path, x):
    pcm = np.clip(np.round(x * 2147483647.0), -2147483648, 2147483647).astype("<i4")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(4)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 4 or w.getnchannels() != 1:
            raise SystemExit(f"docs: unexpected file {path}")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i4")
    return data.astype(np.float64) / 2147483648.0


class Renders:
    def __init__(self, renderer, work):
        self.renderer = renderer
        self.work = work
        self.inputs = {}
        self.outputs = {}

    def input(self, signal):
        if signal not in self.inputs:
            path = os.path.join(self.work, signal)
            write_wav(path, SIGNALS[signal]())
            self.inputs[signal] = read_wav(path)
        return self.inputs[signal]

    def output(self, signal, settings):
        key = (signal, tuple(settings))
        if key not in self.outputs:
            self.input(signal)
            out = output_name(signal, settings)
            # The signals are 32-bit PCM files, which Python reads without
            # extra packages, and the output follows the input's sample format.
            cmd = [self.renderer, "render", signal, out] + settings
            done = subprocess.run(cmd, cwd=self.work, capture_output=True, text=True)
            if done.returncode != 0:
                raise SystemExit(f"docs: {' '.join(cmd)} failed: {done.stderr.strip()}")
            self.outputs[key] = read_wav(os.path.join(self.work, out))
        return self.outputs[key]


# ---- drawing --------------------------------------------------------------

COLOURS = ["#d62728", "#1f77b4", "#2ca02c"]


def label(settings):
    """A setting as a musician reads it: "Kresl 0.5, Square 1"."""
    if not settings:
        return "defaults"
    pairs = zip(settings[0::2], settings[1::2])
    return ", ".join(f"{name.lstrip('-').capitalize()} {value}" for name, value in pairs)


def spectrum_db(x):
    """Averaged magnitude spectrum (Hann windows of 4096, half overlap) in dB
    relative to full scale: a sine at full scale reads 0 dBFS."""
    n = 4096
    win = np.hanning(n)
    frames = [x[i:i + n] * win for i in range(0, len(x) - n + 1, n // 2)]
    mag = np.mean([np.abs(np.fft.rfft(f)) for f in frames], axis=0)
    mag /= np.sum(win) / 2.0
    freqs = np.fft.rfftfreq(n, 1.0 / RATE)
    return freqs, 20.0 * np.log10(np.maximum(mag, 1e-12))


def legend_beside(ax):
    """The legend to the right of the plot, where it cannot cover a trace."""
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0.0,
              fontsize=8, frameon=False)


def check(fig, name):
    """Every legend clear of every trace, every level axis in dBFS."""
    fig.canvas.draw()
    for ax in fig.axes:
        ylabel = ax.get_ylabel()
        if "level" in ylabel and "dBFS" not in ylabel:
            raise SystemExit(f"docs: {name}: the level axis '{ylabel}' is not in dBFS")
        legend = ax.get_legend()
        if legend is None:
            continue
        box = legend.get_window_extent()
        plot = ax.get_window_extent()
        for line in ax.get_lines():
            pts = line.get_transform().transform(line.get_xydata())
            x, y = pts[:, 0], pts[:, 1]
            shown = (x >= plot.x0) & (x <= plot.x1) & (y >= plot.y0) & (y <= plot.y1)
            covered = shown & (x >= box.x0) & (x <= box.x1) & (y >= box.y0) & (y <= box.y1)
            if covered.any():
                raise SystemExit(f"docs: {name}: the legend covers the trace '{line.get_label()}'")


def hold_frames(settings):
    """The hold that a "Kresl" setting asks for at 44100 Hz: trunc(1 / k^3)."""
    k = float(settings[settings.index("--kresl") + 1])
    return int(1.0 / k ** 3)


def draw(figure, renders, out_dir):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    signal, runs, start, length = figure["wave"]
    waves = len(runs) if figure.get("separate") else 1
    panels = waves + bool(figure.get("holds")) + bool(figure["spectrum"])
    fig, axes = plt.subplots(panels, 1, figsize=(10, 2.9 * panels + 0.8), squeeze=False)
    fig.suptitle(figure["title"], fontsize=11)
    panel = 0

    x = renders.input(signal)
    n = np.arange(start, start + length)
    ms = n * 1000.0 / RATE
    marker = "." if length <= 250 else None
    for w in range(waves):
        ax = axes[panel][0]
        panel += 1
        shown = [runs[w]] if figure.get("separate") else runs
        colours = [COLOURS[w]] if figure.get("separate") else COLOURS
        ax.plot(ms, x[n], color="0.6", lw=2.5, label=f"input ({signal})")
        for colour, settings in zip(colours, shown):
            y = renders.output(signal, settings)
            ax.plot(ms, y[n], color=colour, lw=1.2, marker=marker, ms=4, label=label(settings))
        ax.set_xlabel("time (ms)")
        ax.set_ylabel("sample value\n(1 = full scale)")
        ax.set_xlim(ms[0], ms[-1])
        ax.grid(alpha=0.3)
        legend_beside(ax)
        if figure.get("separate"):
            frames = hold_frames(runs[w])
            ax.set_title(f"{label(runs[w])}: each value held for up to {frames} "
                         f"frame{'s' if frames != 1 else ''}", fontsize=9)
        else:
            ax.set_title(f"the waveform, close up ({ms[-1] - ms[0]:.1f} ms)", fontsize=9)

    if figure.get("holds"):
        # With "Square" at 1 every hold is a run of equal samples.
        ax = axes[panel][0]
        panel += 1
        for colour, settings in zip(COLOURS, runs):
            y = renders.output(signal, settings)[: start + length + 200]
            edges = np.flatnonzero(np.diff(y) != 0) + 1
            bounds = np.concatenate(([0], edges, [len(y)]))
            for a, b in zip(bounds[:-1], bounds[1:]):
                if b > start and a < start + length:
                    ax.plot([a * 1000.0 / RATE, b * 1000.0 / RATE], [b - a, b - a],
                            color=colour, lw=2.0)
            ax.plot([], [], color=colour, lw=2.0, label=label(settings))
        ax.axhline(figure["holds"], color="0.4", ls="--", lw=1.0,
                   label="the hold that\n\"Kresl\" asks for")
        ax.set_xlim(ms[0], ms[-1])
        ax.set_ylim(0, figure["holds"] * 1.15)
        ax.set_xlabel("time (ms)")
        ax.set_ylabel("hold length\n(frames)")
        ax.grid(alpha=0.3)
        legend_beside(ax)
        ax.set_title("how long each value is held", fontsize=9)

    if figure["spectrum"]:
        signal, runs = figure["spectrum"]
        ax = axes[panel][0]
        plot = ax.plot if figure.get("scale") == "linear" else ax.semilogx
        f, db = spectrum_db(renders.input(signal))
        plot(f[1:], db[1:], color="0.6", lw=2.0, label=f"input ({signal})")
        lowest = np.min(db[1:])
        # Earlier renders are drawn over later ones.
        for i, (colour, settings) in enumerate(zip(COLOURS, runs)):
            f, db = spectrum_db(renders.output(signal, settings))
            plot(f[1:], db[1:], color=colour, lw=1.0, label=label(settings),
                 zorder=2 + len(runs) - i)
            lowest = min(lowest, np.min(db[1:]))
        ax.set_xlim(20 if plot == ax.semilogx else 0, RATE / 2)
        ax.set_ylim(bottom=max(lowest - 5, -160))
        ax.set_xlabel("frequency (Hz)")
        ax.set_ylabel("level (dBFS)")
        ax.grid(alpha=0.3, which="both")
        legend_beside(ax)
        ax.set_title("the frequencies in the sound", fontsize=9)

    fig.tight_layout()
    check(fig, figure["file"])
    path = os.path.join(out_dir, figure["file"])
    fig.savefig(path, dpi=90, bbox_inches="tight", metadata={"Software": None})
    plt.close(fig)
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--renderer", help="the kresl5 program")
    p.add_argument("--out", help="directory for the PNG files")
    p.add_argument("--list", action="store_true",
                   help="print each picture's file and the render commands behind it")
    p.add_argument("--keep", metavar="DIR",
                   help="also write the test signals into DIR, where the listed "
                        "render commands run as they are written")
    args = p.parse_args()

    if args.list:
        for fig in FIGURES:
            for cmd in commands_of(fig):
                print(f"{fig['file']}\t{cmd}")
        return 0
    if not args.renderer or not args.out:
        p.error("--renderer and --out are needed to draw")

    renderer = os.path.abspath(args.renderer)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="kresl5-docs.") as work:
        renders = Renders(renderer, work)
        for fig in FIGURES:
            print("docs: wrote", draw(fig, renders, args.out))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for signal in SIGNALS:
                renders.input(signal)
                shutil.copyfile(os.path.join(work, signal), os.path.join(args.keep, signal))
            print("docs: test signals kept in", os.path.abspath(args.keep))
    return 0


if __name__ == "__main__":
    sys.exit(main())
