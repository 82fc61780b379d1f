// SPDX-License-Identifier: MIT
// The pictures of the input and the output: a close-up of a few
// milliseconds over each other, and the spectra of a longer excerpt.

const kFftSize = 2048;

// In-place radix-2 FFT of re/im (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(angle * k);
        const wi = Math.sin(angle * k);
        const a = i + k;
        const b = a + len / 2;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

// Average power spectrum (dB) of the mid signal over Hann windows.
export function spectrum(channels) {
  const n = channels[0].length;
  const power = new Float64Array(kFftSize / 2);
  const re = new Float64Array(kFftSize);
  const im = new Float64Array(kFftSize);
  let windows = 0;
  for (let start = 0; start + kFftSize <= n; start += kFftSize / 2, ++windows) {
    for (let i = 0; i < kFftSize; ++i) {
      let x = 0;
      for (const c of channels) x += c[start + i];
      const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (kFftSize - 1));
      re[i] = (x / channels.length) * w;
      im[i] = 0;
    }
    fft(re, im);
    for (let k = 0; k < kFftSize / 2; ++k) power[k] += re[k] * re[k] + im[k] * im[k];
  }
  const db = new Float64Array(kFftSize / 2);
  for (let k = 0; k < db.length; ++k) {
    db[k] = 10 * Math.log10(power[k] / Math.max(1, windows) / (kFftSize * kFftSize / 16) + 1e-20);
  }
  return db;
}

function colour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#000';
}

// Gives the canvas as many pixels as it shows, so that lines and labels are
// sharp and readable at any width; answers the device pixels per CSS pixel.
function fit(canvas) {
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * scale));
  const height = Math.max(1, Math.round(canvas.clientHeight * scale));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  return scale;
}

// Round steps for an axis: about `count` of them over `span`.
function gridStep(span, count) {
  const raw = span / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  return [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
}

// A close-up of one channel: the input and the output over each other, sample
// by sample, so that holds, ramps and steps show. `start` is the stretch's
// first frame in the sound, for the time axis.
export function drawCloseUp(canvas, rate, start, input, output) {
  const scale = fit(canvas);
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  const n = input.length;
  let peak = 0;
  for (let i = 0; i < n; ++i) peak = Math.max(peak, Math.abs(input[i]), Math.abs(output[i]));
  const range = peak > 0 ? Math.min(1, peak * 1.1) : 1;
  const left = 44 * scale;
  const bottom = height - 18 * scale;
  const xOf = (i) => left + ((width - left - 4 * scale) * i) / Math.max(1, n - 1);
  const yOf = (v) => bottom / 2 - (v / range) * (bottom / 2 - 4 * scale);
  g.font = `${12 * scale}px sans-serif`;
  g.fillStyle = '#666';
  g.strokeStyle = '#e4e4e4';
  g.lineWidth = scale;
  // The level axis, in full scale.
  const levelStep = gridStep(range, 2);
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (let v = -Math.floor(range / levelStep) * levelStep; v <= range + 1e-9; v += levelStep) {
    g.beginPath();
    g.moveTo(left, yOf(v));
    g.lineTo(width, yOf(v));
    g.stroke();
    g.fillText(Number(v.toPrecision(3)).toString(), left - 4 * scale, yOf(v));
  }
  // The time axis, in milliseconds from the stretch's start.
  const ms = ((n - 1) / rate) * 1000;
  const timeStep = gridStep(ms, 5);
  g.textAlign = 'center';
  g.textBaseline = 'bottom';
  let lastLabel = -Infinity;
  for (let t = 0; t <= ms + 1e-9; t += timeStep) {
    const x = xOf((t / 1000) * rate);
    g.beginPath();
    g.moveTo(x, 0);
    g.lineTo(x, bottom);
    g.stroke();
    // Labels kept inside the picture and apart from each other.
    const at = Math.min(Math.max(x, left + 20 * scale), width - 24 * scale);
    if (at - lastLabel < 48 * scale) continue;
    g.fillText(`${Number(t.toPrecision(3))} ms`, at, height - 2 * scale);
    lastLabel = at;
  }
  const trace = (samples, style, lineWidth, dots) => {
    g.strokeStyle = style;
    g.fillStyle = style;
    g.lineWidth = lineWidth * scale;
    g.beginPath();
    for (let i = 0; i < n; ++i) {
      if (i === 0) g.moveTo(xOf(i), yOf(samples[i]));
      else g.lineTo(xOf(i), yOf(samples[i]));
    }
    g.stroke();
    if (dots) {
      for (let i = 0; i < n; ++i) g.fillRect(xOf(i) - 1.5 * scale, yOf(samples[i]) - 1.5 * scale,
        3 * scale, 3 * scale);
    }
  };
  const dots = (width - left) / Math.max(1, n) >= 5 * scale;
  trace(input, colour('--in'), 2.5, false);
  trace(output, colour('--out'), 1.5, dots);
  canvas.dataset.start = String(start);
  canvas.dataset.frames = String(n);
}

export function drawSpectrum(canvas, rate, input, output) {
  const scale = fit(canvas);
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  const top = 0;
  const bottom = -120;
  const fMin = 20;
  const fMax = rate / 2;
  const left = 52 * scale;
  const base = height - 18 * scale;
  const xOf = (f) => left + (Math.log(f / fMin) / Math.log(fMax / fMin)) * (width - left);
  const yOf = (db) => ((top - Math.max(bottom, Math.min(top, db))) / (top - bottom)) * base;
  const grid = '#e4e4e4';
  const label = '#666';
  g.lineWidth = scale;
  g.font = `${12 * scale}px sans-serif`;
  g.textBaseline = 'bottom';
  g.textAlign = 'center';
  for (const f of [100, 1000, 10000]) {
    if (f >= fMax) continue;
    g.fillStyle = grid;
    g.fillRect(xOf(f), 0, scale, base);
    g.fillStyle = label;
    g.fillText(f >= 1000 ? `${f / 1000} kHz` : `${f} Hz`, xOf(f), height - 2 * scale);
  }
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (let db = 0; db >= bottom; db -= 40) {
    g.fillStyle = grid;
    g.fillRect(left, yOf(db), width - left, scale);
    g.fillStyle = label;
    g.fillText(`${db} dB`, left - 4 * scale, Math.min(Math.max(yOf(db), 8 * scale), base - 2 * scale));
  }
  const curve = (db, style) => {
    if (!db) return;
    g.strokeStyle = style;
    g.lineWidth = 1.5 * scale;
    g.beginPath();
    let first = true;
    for (let k = 1; k < db.length; ++k) {
      const f = (k * rate) / kFftSize;
      if (f < fMin) continue;
      if (first) g.moveTo(xOf(f), yOf(db[k]));
      else g.lineTo(xOf(f), yOf(db[k]));
      first = false;
    }
    g.stroke();
  };
  curve(input, colour('--in'));
  curve(output, colour('--out'));
}
