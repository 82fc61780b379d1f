// The waveform and spectrum pictures of an excerpt of the input and the
// output.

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

export function drawWaveform(canvas, input, output) {
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  g.strokeStyle = '#ddd';
  g.beginPath();
  g.moveTo(0, height / 2);
  g.lineTo(width, height / 2);
  g.stroke();
  const trace = (channels, style) => {
    if (!channels) return;
    const n = channels[0].length;
    const lane = height / channels.length;
    g.fillStyle = style;
    channels.forEach((samples, c) => {
      const middle = lane * (c + 0.5);
      for (let x = 0; x < width; ++x) {
        const from = Math.floor((x * n) / width);
        const to = Math.max(from + 1, Math.floor(((x + 1) * n) / width));
        let lo = Infinity;
        let hi = -Infinity;
        for (let i = from; i < to && i < n; ++i) {
          const v = samples[i];
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
        if (!Number.isFinite(lo) || !Number.isFinite(hi)) continue;
        const top = middle - (hi * lane) / 2;
        const bottom = middle - (lo * lane) / 2;
        g.fillRect(x, top, 1, Math.max(1, bottom - top));
      }
    });
  };
  g.globalAlpha = 0.6;
  trace(input, colour('--in'));
  g.globalAlpha = 0.8;
  trace(output, colour('--out'));
  g.globalAlpha = 1;
}

export function drawSpectrum(canvas, rate, input, output) {
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  const top = 0;
  const bottom = -120;
  const fMin = 20;
  const fMax = rate / 2;
  const xOf = (f) => (Math.log(f / fMin) / Math.log(fMax / fMin)) * width;
  g.fillStyle = '#888';
  g.font = '11px sans-serif';
  for (const f of [100, 1000, 10000]) {
    if (f >= fMax) continue;
    g.fillRect(xOf(f), 0, 1, height);
    g.fillText(f >= 1000 ? `${f / 1000} kHz` : `${f} Hz`, xOf(f) + 3, height - 4);
  }
  const curve = (db, style) => {
    if (!db) return;
    g.strokeStyle = style;
    g.lineWidth = 1.5;
    g.beginPath();
    for (let k = 1; k < db.length; ++k) {
      const f = (k * rate) / kFftSize;
      if (f < fMin) continue;
      const y = ((top - Math.max(bottom, Math.min(top, db[k]))) / (top - bottom)) * height;
      if (k === 1) g.moveTo(xOf(f), y);
      else g.lineTo(xOf(f), y);
    }
    g.stroke();
  };
  curve(input, colour('--in'));
  curve(output, colour('--out'));
}
