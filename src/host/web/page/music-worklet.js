// The music player's sound: the module the reader asked for, played by libopenmpt's WebAssembly
// build (from the npm package chiptune3) with the settings of lumo.cfg, as the desktop's player
// renders it. Reports the loudness of what it played, so that a check can hear it.
import libopenmptReady from './libopenmpt.worklet.js';

const RENDER_MASTERGAIN_MILLIBEL = 1;
const RENDER_STEREOSEPARATION_PERCENT = 2;
const RENDER_INTERPOLATIONFILTER_LENGTH = 3;
const RENDER_VOLUMERAMPING_STRENGTH = 4;
const CHUNK = 128;  // frames a render quantum

let lib = null;
const ready = libopenmptReady().then((m) => { lib = m; });

function cString(text) {
  const p = lib._malloc(text.length + 1);
  for (let i = 0; i < text.length; ++i) lib.HEAPU8[p + i] = text.charCodeAt(i);
  lib.HEAPU8[p + text.length] = 0;
  return p;
}

class LumoMusic extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = 0;
    this.left = 0;
    this.right = 0;
    this.peak = 0;
    this.frames = 0;
    this.port.onmessage = (e) => ready.then(() => this.message(e.data));
  }

  message(m) {
    if (m.cmd === 'play') this.play(m.bytes, m.settings);
    else if (m.cmd === 'stop') this.stop();
  }

  play(bytes, s) {
    this.stop();
    const data = lib._malloc(bytes.length);
    lib.HEAPU8.set(bytes, data);
    this.module = lib._openmpt_module_create_from_memory(data, bytes.length, 0, 0, 0);
    lib._free(data);
    if (!this.module) {
      this.port.postMessage({ cmd: 'error', text: 'music: not a module the player can play; playing nothing' });
      return;
    }
    const m = this.module;
    lib._openmpt_module_set_repeat_count(m, -1);
    lib._openmpt_module_set_render_param(m, RENDER_MASTERGAIN_MILLIBEL, s.volumeMillibel);
    lib._openmpt_module_set_render_param(m, RENDER_STEREOSEPARATION_PERCENT, s.separationPercent);
    lib._openmpt_module_set_render_param(m, RENDER_INTERPOLATIONFILTER_LENGTH, s.filterTaps);
    lib._openmpt_module_set_render_param(m, RENDER_VOLUMERAMPING_STRENGTH, s.ramping);
    const key = cString('render.resampler.emulate_amiga');
    lib._openmpt_module_ctl_set_boolean(m, key, s.amiga ? 1 : 0);
    lib._free(key);
    this.left = lib._malloc(4 * CHUNK);
    this.right = lib._malloc(4 * CHUNK);
  }

  stop() {
    if (!this.module) return;
    lib._openmpt_module_destroy(this.module);
    lib._free(this.left);
    lib._free(this.right);
    this.module = this.left = this.right = 0;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (!this.module) return true;
    const n = lib._openmpt_module_read_float_stereo(this.module, sampleRate, Math.min(left.length, CHUNK),
                                                    this.left, this.right);
    left.set(lib.HEAPF32.subarray(this.left >> 2, (this.left >> 2) + n));
    right.set(lib.HEAPF32.subarray(this.right >> 2, (this.right >> 2) + n));
    for (let i = 0; i < n; ++i) this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
    const before = this.frames;
    this.frames += n;
    if (Math.floor(before / sampleRate * 4) !== Math.floor(this.frames / sampleRate * 4)) {
      this.port.postMessage({ cmd: 'level', peak: this.peak, frames: this.frames });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('lumo-music', LumoMusic);
