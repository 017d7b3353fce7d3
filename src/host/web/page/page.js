// The page around the reader: starts the compiled reader on an issue, hands it DOM input, shows
// its frames in the canvas and plays its music in an audio worklet. The reader calls only the
// methods of Session (the browser host's `Module.page`).
'use strict';

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const context = canvas.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const soundLine = document.getElementById('sound');

// For checks from outside: `waiting` follows lumo-headless's `wait` (the program waits with
// nothing pending, and a frame has shown it since); `frame` is the machine's frame number.
window.lumo = { waiting: false, frame: 0, ended: false, exitCode: null, error: null,
                firstFrameMs: null, sound: { running: false, peak: 0, frames: 0 } };

// Events as the host reads them: [kind, x, y, shown width, shown height, button, code].
const KEY_DOWN = 1, KEY_UP = 2, MOUSE_MOVE = 3, MOUSE_DOWN = 4, MOUSE_UP = 5, BLUR = 6;

// --- music ----------------------------------------------------------------------------------
// Browsers start sound only after a gesture; until then the module waits here.
const music = {
  context: null,
  node: null,
  pending: null,  // the last play or stop, sent once the worklet is there
  unlock() {
    if (this.context) {
      if (this.context.state === 'suspended') this.context.resume();
      return;
    }
    this.context = new AudioContext();
    this.context.onstatechange = () => this.showState();
    this.context.audioWorklet.addModule('music-worklet.js').then(() => {
      this.node = new AudioWorkletNode(this.context, 'lumo-music',
                                       { numberOfInputs: 0, outputChannelCount: [2] });
      this.node.port.onmessage = (e) => this.message(e.data);
      this.node.connect(this.context.destination);
      if (this.pending) this.node.port.postMessage(this.pending);
      this.pending = null;
    }).catch((e) => note('music: ' + e));
    this.context.resume();
    this.showState();
  },
  send(message, transfer) {
    if (this.node) this.node.port.postMessage(message, transfer || []);
    else this.pending = message;
  },
  play(bytes, settings) { this.send({ cmd: 'play', bytes, settings }, [bytes.buffer]); },
  stop() { this.send({ cmd: 'stop' }); },
  message(m) {
    if (m.cmd === 'level') {
      lumo.sound.peak = Math.max(lumo.sound.peak, m.peak);
      lumo.sound.frames = m.frames;
    } else if (m.cmd === 'error') {
      note(m.text);
    }
  },
  showState() {
    lumo.sound.running = this.context.state === 'running';
    soundLine.hidden = lumo.sound.running;
  },
};

// --- the reader -----------------------------------------------------------------------------
function note(text) {
  console.warn(text);
  statusLine.textContent = text;
}

// One run of the reader on one issue, in a module instance of its own.
class Session {
  constructor() {
    this.events = [];
    this.wake = null;
    this.image = null;
    this.out = '';
    this.dead = false;
    this.timer = 0;
  }
  push(event) {
    if (this.dead) return;
    this.events.push(event);
    lumo.waiting = false;  // until the program has taken it and waits again
    if (this.wake) this.wake();
  }
  // Another issue replaces this one: its sleep never ends, so the instance stays suspended
  // and goes with its last reference.
  kill() {
    this.dead = true;
    this.events = [];
    clearTimeout(this.timer);
    this.wake = null;
    music.stop();
  }
  // --- the host's calls
  nextEvent() { return this.events.shift() || null; }
  hasEvents() { return this.events.length > 0; }
  sleep(ms) {
    return new Promise((resolve) => {
      if (this.dead) return;
      this.timer = setTimeout(() => { this.wake = null; resolve(0); }, ms);
      this.wake = () => { clearTimeout(this.timer); this.wake = null; resolve(1); };
    });
  }
  present(rgb, w, h) {
    if (this.dead) return;
    if (canvas.width !== w || canvas.height !== h || !this.image) {
      canvas.width = w;
      canvas.height = h;
      this.image = context.createImageData(w, h);
    }
    const d = this.image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      d[j] = rgb[i];
      d[j + 1] = rgb[i + 1];
      d[j + 2] = rgb[i + 2];
      d[j + 3] = 255;
    }
    context.putImageData(this.image, 0, 0);
    if (lumo.firstFrameMs === null) lumo.firstFrameMs = performance.now();
  }
  state(waiting, frame) {
    if (this.dead) return;
    lumo.waiting = waiting;
    lumo.frame = frame;
  }
  play(bytes, settings) { if (!this.dead) music.play(bytes, settings); }
  stop() { if (!this.dead) music.stop(); }
  stdout(bytes) {
    // The program's messages are plain ASCII, lines ended by CR LF, a bell on a line of its own.
    for (const b of bytes) if (b !== 13 && b !== 7) this.out += String.fromCharCode(b);
  }
  note(text) { if (!this.dead) note(text); }
  ended(code, closed) {
    if (this.dead) return;
    lumo.ended = true;
    lumo.exitCode = code;
    lumo.waiting = false;
    music.stop();
    const said = this.out.trim();
    statusLine.textContent = (said ? said + '\n' : '') +
        (closed ? 'The reader was closed.' : `The reader has ended (exit code ${code}).`) +
        ' Reload the page or open an issue to read again.';
  }
}

let session = null;

// Starts the reader on `files`, a map of file name to bytes.
async function start(files) {
  if (session) session.kill();
  const s = new Session();
  session = s;
  Object.assign(lumo, { waiting: false, frame: 0, ended: false, exitCode: null, error: null });
  statusLine.textContent = '';
  const module = await LumoModule({
    page: s,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => { lumo.error = String(what); note('lumo: the reader stopped: ' + what); },
  });
  if (s.dead) return;
  module.FS.mkdir('/issue');
  for (const [name, bytes] of files) module.FS.writeFile('/issue/' + name, bytes);
  module.callMain([]);
}

// The issue's files from a folder URL; a file that is not there is left out, and the reader
// says what it misses as it would on DOS.
async function fetchIssue(base) {
  if (!base.endsWith('/')) base += '/';
  const files = new Map();
  await Promise.all(['lumo.prg', 'lumo.cfg', 'happy.mod'].map(async (name) => {
    try {
      const r = await fetch(new URL(name, new URL(base, location.href)));
      if (r.ok) files.set(name, new Uint8Array(await r.arrayBuffer()));
    } catch (e) {
      console.warn(`lumo: ${base}${name}: ${e}`);
    }
  }));
  return files;
}

// Files the reader picked from the disk: read here, never sent anywhere.
async function openLocal(list) {
  const files = new Map();
  for (const f of list) files.set(f.name, new Uint8Array(await f.arrayBuffer()));
  if (files.size) start(files).catch(fail);
}

function fail(e) {
  lumo.error = String(e);
  note('lumo: ' + e);
}

// --- input ----------------------------------------------------------------------------------
function firstGesture() { music.unlock(); }

function browserKeeps(e) {
  // Browser shortcuts (Ctrl+R, Alt+Left, ...) and the function keys stay the browser's.
  return e.ctrlKey || e.altKey || e.metaKey || /^F\d+$/.test(e.code);
}

window.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLButtonElement && (e.code === 'Enter' || e.code === 'Space')) return;
  firstGesture();
  if (!browserKeeps(e)) e.preventDefault();
  if (!e.repeat && session) session.push([KEY_DOWN, 0, 0, 0, 0, 0, e.code]);
});
window.addEventListener('keyup', (e) => {
  if (!browserKeeps(e)) e.preventDefault();
  if (session) session.push([KEY_UP, 0, 0, 0, 0, 0, e.code]);
});
window.addEventListener('blur', () => { if (session) session.push([BLUR]); });

function mouse(kind, e) {
  if (!session) return;
  const r = canvas.getBoundingClientRect();
  session.push([kind, e.clientX - r.left, e.clientY - r.top, r.width, r.height, e.button]);
}
canvas.addEventListener('mousemove', (e) => mouse(MOUSE_MOVE, e));
canvas.addEventListener('mousedown', (e) => {
  firstGesture();
  canvas.focus();
  e.preventDefault();
  mouse(MOUSE_DOWN, e);
});
window.addEventListener('mouseup', (e) => mouse(MOUSE_UP, e));
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
canvas.addEventListener('dblclick', () => toggleFullscreen());

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().catch(() => {});
}
document.getElementById('fullscreen').addEventListener('click', () => {
  firstGesture();
  toggleFullscreen();
});

const picker = document.getElementById('files');
document.getElementById('open').addEventListener('click', () => {
  firstGesture();
  picker.click();
});
picker.addEventListener('change', () => openLocal(picker.files));
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  firstGesture();
  openLocal(e.dataTransfer.files);
});

// --- layout ---------------------------------------------------------------------------------
// The largest 4:3 box the stage holds; the canvas's own pixels scale into it sharply.
function fit() {
  const w = stage.clientWidth, h = stage.clientHeight;
  const width = Math.max(1, Math.floor(Math.min(w, h * 4 / 3)));
  canvas.style.width = width + 'px';
  canvas.style.height = Math.floor(width * 3 / 4) + 'px';
}
new ResizeObserver(fit).observe(stage);
fit();

// --- start ----------------------------------------------------------------------------------
const issue = new URLSearchParams(location.search).get('issue') || 'issue/';
fetchIssue(issue).then(start).catch(fail);
canvas.focus();
// Offline once loaded: the service worker keeps what the page fetched.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
