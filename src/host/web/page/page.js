// The page around the reader: starts the compiled reader on an issue, hands it DOM input (keys,
// mouse, touch), shows its frames in the canvas and plays its music in an audio worklet. The
// reader calls only the methods of Session (the browser host's `Module.page`).
'use strict';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const stage = $('stage');
const statusLine = $('status');
const soundLine = $('sound');
const closedPanel = $('closed');
const context = canvas.getContext('2d', { alpha: false });
// The machine's own pixels, 640x350 or whatever its mode has; the canvas shows them scaled.
const frame = document.createElement('canvas');
const frameContext = frame.getContext('2d', { alpha: false });
const ISSUE_FILES = ['lumo.prg', 'lumo.cfg', 'happy.mod'];
// The largest files the reader takes: the archive's offsets are signed 32-bit numbers, and the
// music player loads a module of at most 16 MiB.
const LIMITS = { 'lumo.prg': 2 ** 31 - 1, 'lumo.cfg': 2 ** 31 - 1, 'happy.mod': 16 << 20 };
const touchDevice = matchMedia('(pointer: coarse)').matches;

// For checks from outside: `waiting` follows lumo-headless's `wait` (the program waits with
// nothing pending, and a frame has shown it since); `frame` is the machine's frame number.
window.lumo = { waiting: false, frame: 0, ended: false, exitCode: null, error: null,
                firstFrameMs: null, offlineReady: false, logKept: false, issueFrom: null, starts: 0, frameCanvas: frame,
                sound: { running: false, peak: 0, frames: 0 } };

// Events as the host reads them: [kind, x, y, shown width, shown height, button, code].
const KEY_DOWN = 1, KEY_UP = 2, MOUSE_MOVE = 3, MOUSE_DOWN = 4, MOUSE_UP = 5, BLUR = 6;

function stored(key, value) {
  try {
    if (value === undefined) return localStorage.getItem(key);
    localStorage.setItem(key, value);
  } catch {
    // storage turned off: the page forgets
  }
  return null;
}

// --- music ----------------------------------------------------------------------------------
// Browsers start sound only after a gesture; until then the module waits here.
const music = {
  context: null,
  node: null,
  pending: null,  // the last play or stop, sent once the worklet is there
  muted: stored('lumo.music') === 'off',
  unlock() {
    if (this.context) {
      if (this.context.state === 'suspended' && !this.muted) this.context.resume();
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
    if (this.muted) this.context.suspend();
    else this.context.resume();
    this.showState();
  },
  toggle() {
    this.muted = !this.muted;
    stored('lumo.music', this.muted ? 'off' : 'on');
    if (this.context) {
      if (this.muted) this.context.suspend();
      else this.context.resume();
    }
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
    lumo.sound.running = !!this.context && this.context.state === 'running';
    // Hidden by visibility, not by layout: the line keeps its room.
    soundLine.style.visibility = lumo.sound.running || this.muted ? 'hidden' : 'visible';
    const button = $('music');
    button.textContent = this.muted ? 'Music off' : 'Music on';
    button.setAttribute('aria-pressed', String(!this.muted));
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
  // Another run replaces this one: its sleep never ends, so the instance stays suspended and
  // goes with its last reference.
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
    const resized = frame.width !== w || frame.height !== h;
    if (resized || !this.image) {
      frame.width = w;
      frame.height = h;
      this.image = frameContext.createImageData(w, h);
    }
    const d = this.image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      d[j] = rgb[i];
      d[j + 1] = rgb[i + 1];
      d[j + 2] = rgb[i + 2];
      d[j + 3] = 255;
    }
    frameContext.putImageData(this.image, 0, 0);
    if (resized) fit();  // the canvas's own pixels follow the mode's
    else show();
    if (lumo.firstFrameMs === null) {
      lumo.firstFrameMs = performance.now();
      registerWorker();
    }
  }
  state(waiting, frameNumber) {
    if (this.dead) return;
    if (waiting && !lumo.waiting) this.keepLog();
    if (!waiting) lumo.logKept = false;
    lumo.waiting = waiting;
    lumo.frame = frameNumber;
  }
  // The log into the browser's storage at the reader's waits, at most once a second.
  keepLog(now = false) {
    if (this.dead || !this.module || this.logTimer) return;
    const due = now ? 0 : Math.max(0, (this.logAt || 0) + 1000 - performance.now());
    this.logTimer = setTimeout(() => {
      this.logTimer = null;
      if (this.dead) return;
      this.logAt = performance.now();
      const path = this.module.FS.analyzePath(LOG);
      const done = path.exists ? logs.put(this.key, { bytes: this.module.FS.readFile(LOG), place: placeShown })
        : logs.drop(this.key);
      done.then(() => { if (!this.dead && lumo.waiting) lumo.logKept = true; });
    }, due);
  }
  play(bytes, settings) { if (!this.dead) music.play(bytes, settings); }
  stop() { if (!this.dead) music.stop(); }
  stdout(bytes) {
    // The program's messages are plain ASCII, lines ended by CR LF, a bell on a line of its own.
    for (const b of bytes) if (b !== 13 && b !== 7) this.out += String.fromCharCode(b);
  }
  note(text) { if (!this.dead) note(text); }
  screenText(json) { if (!this.dead) showText(json ? JSON.parse(json) : null); }
  position(item, spread) { if (!this.dead) showPlace(item, spread); }
  ended(code, closed) {
    if (this.dead) return;
    clearTimeout(this.logTimer);
    this.logTimer = null;
    this.keepLog(true);  // the reader's own end has dropped its log
    lumo.ended = true;
    lumo.exitCode = code;
    lumo.waiting = false;
    music.stop();
    showText(null);
    const said = this.out.trim();
    $('closed-said').textContent = (said ? said + '\n' : '') +
        (closed ? 'The reader was closed.' : code ? `The reader ended with exit code ${code}.` : '');
    showClosed(true);
  }
}

// What the screen shows, in words (the reader sends it at every wait): the contents' two pages
// with the selected line marked, or the article's spread as paragraphs.
const textView = $('text');
let shownText = '';
function showText(what) {
  const key = JSON.stringify(what);
  if (key === shownText) return;  // a screen reader hears only what changed
  shownText = key;
  const parts = [];
  const add = (tag, text, cls) => {
    const e = document.createElement(tag);
    e.textContent = text;
    if (cls) e.className = cls;
    parts.push(e);
    return e;
  };
  if (what?.kind === 'contents') {
    add('h2', 'Contents');
    for (const page of what.pages) {
      const list = document.createElement('ul');
      for (const line of page) {
        const item = document.createElement('li');
        const words = line.title + (line.author ? ' — ' + line.author : '');
        item.textContent = line.selected ? words + ' (selected)' : words;
        if (line.selected) {
          item.className = 'selected';
          item.setAttribute('aria-current', 'true');
        }
        if (line.heading) item.setAttribute('role', 'heading');
        list.append(item);
      }
      if (list.childElementCount) parts.push(list);
    }
  } else if (what?.kind === 'article') {
    const tags = { h: 'h3', p: 'p', li: 'p', pre: 'pre' };
    for (const b of what.blocks) {
      if (b.kind === 'hr') parts.push(document.createElement('hr'));
      else add(tags[b.kind] || 'p', (b.kind === 'li' ? '• ' : '') + b.text);
    }
  }
  textView.replaceChildren(...parts);
}
function toggleText() {
  const shown = textView.classList.toggle('shown');
  document.body.classList.toggle('text-shown', shown);
  $('show-text').setAttribute('aria-pressed', String(shown));
  stored('lumo.text', shown ? 'on' : 'off');
}
if (stored('lumo.text') === 'on') toggleText();

let session = null;
let issue = null;  // the files of the issue being read: name to bytes

function showClosed(shown) {
  closedPanel.hidden = !shown;
  if (shown) $('again').focus();
}

// The address names the article and spread being read (#item=N&spread=K), kept as the reader
// moves without reloading; the page opens such an address there.
let placeShown = location.hash;  // the address's hash as the reader last set it
const placeUrl = () => location.pathname + location.search + placeShown;
function showPlace(item, spread) {
  placeShown = item ? `#item=${item}&spread=${spread}` : '';
  if (location.hash !== placeShown) history.replaceState(history.state, '', placeUrl());
}
function placeArgs() {
  const p = new URLSearchParams(location.hash.slice(1));
  const item = p.get('item'), spread = p.get('spread') || '1';
  return /^\d+$/.test(item || '') && /^\d+$/.test(spread) ? ['--open', `${item}:${spread}`] : [];
}
function copyLink() {
  const link = location.href;
  const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject();
  copied.then(() => note('The link is copied.'), () => note('The link: ' + link));
}
// An address changed by hand opens its place.
window.addEventListener('hashchange', () => {
  if (issue && location.hash !== placeShown) {
    placeShown = location.hash;
    history.replaceState({ lumo: 'reader' }, '');
    start(issue).catch(fail);
  }
});

// --- the session's log ----------------------------------------------------------------------
// Each issue's last session (its input log, lumo-web writes it in LOG) in IndexedDB by the
// issue's address, so that a reload or a closed tab comes back to where the reader was.
const LOG = '/session/log';
const logs = {
  db: null,
  run(mode, f) {
    this.db ||= new Promise((resolve, reject) => {
      const r = indexedDB.open('lumo-sessions', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('logs');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    return this.db.then((db) => new Promise((resolve, reject) => {
      const t = db.transaction('logs', mode), r = f(t.objectStore('logs'));
      t.oncomplete = () => resolve(r.result);
      t.onerror = () => reject(t.error);
    })).catch(() => undefined);  // no storage: this visit only
  },
  get(key) { return this.run('readonly', (s) => s.get(key)); },
  put(key, value) { return this.run('readwrite', (s) => s.put(value, key)); },
  drop(key) { return this.run('readwrite', (s) => s.delete(key)); },
};

// Starts the reader on `files`, a map of file name to bytes; the last session there goes on
// unless `fresh` or the address names another place.
async function start(files, fresh = false) {
  if (session) session.kill();
  const s = new Session();
  session = s;
  issue = files;
  showClosed(false);
  Object.assign(lumo, { waiting: false, frame: 0, ended: false, exitCode: null, error: null });
  lumo.starts++;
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
  s.key = 'issue ' + lumo.issueFrom;
  const kept = fresh ? await logs.drop(s.key) : await logs.get(s.key);
  if (s.dead) return;
  module.FS.mkdir('/session');
  const args = placeArgs();
  const resume = kept?.bytes instanceof Uint8Array && (!args.length || kept.place === location.hash);
  if (resume) module.FS.writeFile(LOG, kept.bytes);
  s.module = module;
  canvas.focus();
  module.callMain(resume ? ['--resume'] : args);
}

// What is wrong with an issue's files, in plain words; '' when the reader can start.
function checkIssue(files, missing) {
  const lines = [];
  for (const name of ['lumo.prg', 'lumo.cfg'])
    if (!files.has(name)) lines.push(missing.get(name) || `${name} is missing: an issue needs it.`);
  return lines.join('\n');
}

// The issue's files from a folder URL. Returns [files, missing]: what could not be fetched,
// said with its address.
async function fetchIssue(base) {
  const files = new Map(), missing = new Map();
  await Promise.all(ISSUE_FILES.map(async (name) => {
    const url = new URL(name, base).href;
    try {
      const r = await fetch(url);
      if (!r.ok) throw new Error(`${r.status} ${r.statusText}`.trim());
      const size = Number(r.headers.get('Content-Length'));
      if (size > LIMITS[name]) throw new Error(tooLarge(name, size));
      const bytes = new Uint8Array(await r.arrayBuffer());
      if (bytes.length > LIMITS[name]) throw new Error(tooLarge(name, bytes.length));
      files.set(name, bytes);
    } catch (e) {
      missing.set(name, `${name} could not be fetched from ${url}: ${e.message || e}`);
    }
  }));
  return [files, missing];
}

function tooLarge(name, size) {
  return `${name} is ${size} bytes, more than the reader takes (${LIMITS[name]})`;
}

// The folder ?issue= names, when it is this site's or one the site lists; else an Error.
function issueBase(param) {
  let url;
  try {
    url = new URL(param, location.href);
  } catch {
    throw new Error(`?issue=${param} is not an address`);
  }
  const allowed = new Set([location.origin,
    ...(document.querySelector('meta[name="lumo-issue-origins"]')?.content || '').split(/\s+/)
      .filter(Boolean).map((o) => { try { return new URL(o).origin; } catch { return ''; } })]);
  if (!/^https?:$/.test(url.protocol) || !allowed.has(url.origin))
    throw new Error(`?issue=${param}: this page reads issues from ${location.origin} only`);
  if (!url.pathname.endsWith('/')) url.pathname += '/';
  url.search = url.hash = '';
  return url;
}

async function openUrl(param) {
  let base;
  try {
    base = issueBase(param);
  } catch (e) {
    return fail(e.message);
  }
  lumo.issueFrom = base.href;
  const [files, missing] = await fetchIssue(base);
  const wrong = checkIssue(files, missing);
  if (wrong) return fail(wrong);
  keepOffline(base);
  await start(files);
  if (missing.has('happy.mod')) note(missing.get('happy.mod') + '; the issue plays without music.');
}

// --- an issue from the reader's own disk ----------------------------------------------------
// Read here, never sent anywhere; kept in the browser's storage so that a reload opens it again.
const PICKED = 'lumo-picked';
const pickedKey = (name) => new URL('picked/' + name, location.href).href;

async function openLocal(list) {
  const files = new Map(), missing = new Map();
  for (const f of list) {
    const name = f.name.toLowerCase();
    if (!ISSUE_FILES.includes(name)) continue;
    // Sizes first: a file the reader would never take is not read at all.
    if (f.size > LIMITS[name]) {
      missing.set(name, tooLarge(name, f.size) + '.');
      continue;
    }
    try {
      files.set(name, new Uint8Array(await f.arrayBuffer()));
    } catch (e) {
      missing.set(name, `${name} could not be read: ${e.message || e}`);
    }
  }
  const wrong = checkIssue(files, missing);
  if (wrong) return fail(wrong + '\nChoose lumo.prg and lumo.cfg (and happy.mod) together.');
  // Kept before the reader starts: a session resumed at once may be reloaded at once.
  try {
    const cache = await caches.open(PICKED);
    for (const r of await cache.keys()) await cache.delete(r);
    for (const [name, bytes] of files) await cache.put(pickedKey(name), new Response(bytes));
    stored('lumo.issue', 'picked');
  } catch {
    // no storage: this visit only
  }
  lumo.issueFrom = 'picked';
  await start(files);
  if (missing.has('happy.mod')) note(missing.get('happy.mod') + ' The issue plays without music.');
}

async function openPicked() {
  try {
    const cache = await caches.open(PICKED);
    const files = new Map();
    for (const name of ISSUE_FILES) {
      const r = await cache.match(pickedKey(name));
      if (r) files.set(name, new Uint8Array(await r.arrayBuffer()));
    }
    if (checkIssue(files, new Map())) return false;
    lumo.issueFrom = 'picked';
    await start(files);
    return true;
  } catch {
    return false;
  }
}

function fail(e) {
  lumo.error = String(e);
  note(String(e));
  registerWorker();
}

// --- input ----------------------------------------------------------------------------------
function firstGesture() { music.unlock(); }

function press(code) {
  if (!session) return;
  session.push([KEY_DOWN, 0, 0, 0, 0, 0, code]);
  session.push([KEY_UP, 0, 0, 0, 0, 0, code]);
}

function browserKeeps(e) {
  // Browser shortcuts (Ctrl+R, Alt+Left, ...) and the function keys stay the browser's.
  return e.ctrlKey || e.altKey || e.metaKey || /^F\d+$/.test(e.code);
}

// Keys for the page rather than the reader.
function pageKey(e) {
  if (e.repeat) return false;
  if ((e.code === 'Enter' && e.altKey) || (e.code === 'KeyF' && !browserKeeps(e))) {
    toggleFullscreen();
    return true;
  }
  return false;
}

window.addEventListener('keydown', (e) => {
  // The page's own controls keep their keys, and Tab moves between them.
  if (e.target !== canvas && e.target !== document.body && e.target !== stage) return;
  if (e.code === 'Tab' && !document.fullscreenElement) return;
  firstGesture();
  if (pageKey(e)) {
    e.preventDefault();
    return;
  }
  if (!browserKeeps(e)) e.preventDefault();
  if (!e.repeat && session) session.push([KEY_DOWN, 0, 0, 0, 0, 0, e.code]);
});
window.addEventListener('keyup', (e) => {
  if (e.target !== canvas && e.target !== document.body && e.target !== stage) return;
  if (e.code === 'Tab' && !document.fullscreenElement) return;
  if (!browserKeeps(e)) e.preventDefault();
  if (session) session.push([KEY_UP, 0, 0, 0, 0, 0, e.code]);
});
window.addEventListener('blur', () => { if (session) session.push([BLUR]); });

function pointAt(kind, x, y, button) {
  if (!session) return;
  const r = canvas.getBoundingClientRect();
  session.push([kind, x - r.left, y - r.top, r.width, r.height, button]);
}
canvas.addEventListener('mousemove', (e) => pointAt(MOUSE_MOVE, e.clientX, e.clientY, e.button));
// A button pressed on the canvas is released wherever the mouse is then; a release of one
// pressed elsewhere (on the page's buttons) is none of the reader's.
const pressed = new Set();
canvas.addEventListener('mousedown', (e) => {
  firstGesture();
  canvas.focus();
  e.preventDefault();
  pressed.add(e.button);
  pointAt(MOUSE_DOWN, e.clientX, e.clientY, e.button);
});
window.addEventListener('mouseup', (e) => {
  if (pressed.delete(e.button)) pointAt(MOUSE_UP, e.clientX, e.clientY, e.button);
});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

// Touch: a tap is a click of the left button, a long press or a two-finger tap one of the right;
// a swipe left or right turns a page with the arrow keys, a swipe down goes back (Esc).
const SWIPE = 40;        // CSS pixels a finger moves for a swipe
const LONG_PRESS = 550;  // ms
let touch = null;
function click(x, y, button) {
  pointAt(MOUSE_MOVE, x, y, button);
  pointAt(MOUSE_DOWN, x, y, button);
  pointAt(MOUSE_UP, x, y, button);
}
canvas.addEventListener('touchstart', (e) => {
  e.preventDefault();  // no mouse events made up after it, no zoom
  firstGesture();
  canvas.focus();
  const t = e.touches[0];
  if (e.touches.length > 1) {
    if (touch) clearTimeout(touch.timer);
    touch = { x: t.clientX, y: t.clientY, fingers: e.touches.length, done: false };
    return;
  }
  touch = { x: t.clientX, y: t.clientY, fingers: 1, done: false };
  const held = touch;
  held.timer = setTimeout(() => {
    held.done = true;
    click(held.x, held.y, 2);
  }, LONG_PRESS);
}, { passive: false });
canvas.addEventListener('touchmove', (e) => {
  e.preventDefault();
  const t = e.touches[0];
  if (touch && Math.hypot(t.clientX - touch.x, t.clientY - touch.y) > SWIPE / 2)
    clearTimeout(touch.timer);
}, { passive: false });
canvas.addEventListener('touchend', (e) => {
  e.preventDefault();
  if (!touch || e.touches.length) return;
  const t = e.changedTouches[0], held = touch;
  touch = null;
  clearTimeout(held.timer);
  if (held.done) return;
  const dx = t.clientX - held.x, dy = t.clientY - held.y;
  if (held.fingers > 1) click(held.x, held.y, 2);
  else if (Math.abs(dx) >= SWIPE && Math.abs(dx) > Math.abs(dy)) press(dx < 0 ? 'ArrowRight' : 'ArrowLeft');
  else if (dy >= SWIPE && dy > Math.abs(dx)) press('Escape');
  else if (Math.hypot(dx, dy) < SWIPE / 2) click(held.x, held.y, 0);
}, { passive: false });
canvas.addEventListener('touchcancel', () => {
  if (touch) clearTimeout(touch.timer);
  touch = null;
});

// The browser's back (a button, a gesture) goes back in the reader while it runs.
history.replaceState({ lumo: 'base' }, '');
history.pushState({ lumo: 'reader' }, '');
window.addEventListener('popstate', (e) => {
  // A new address typed in (no state of ours) is a place to open, not a step back.
  if (!session || lumo.ended || e.state === null) return;
  press('Escape');
  history.pushState({ lumo: 'reader' }, '', placeUrl());
});

// The page's controls give the focus back to the reader once used.
function control(id, action) {
  $(id).addEventListener('click', () => {
    firstGesture();
    action();
    if (id !== 'open' && id !== 'another' && closedPanel.hidden) canvas.focus();
  });
}
control('back', () => press('Escape'));
control('copy-link', copyLink);
control('start-over', () => { if (issue) start(issue, true).catch(fail); });
window.addEventListener('pagehide', () => session?.keepLog(true));
control('previous', () => press('ArrowLeft'));
control('next', () => press('ArrowRight'));
control('music', () => music.toggle());
control('show-text', () => toggleText());
control('fullscreen', () => toggleFullscreen());
control('again', () => { if (issue) start(issue).catch(fail); });
const picker = $('files');
control('open', () => picker.click());
control('another', () => picker.click());
picker.addEventListener('change', () => {
  const list = [...picker.files];
  picker.value = '';  // so that the same files can be chosen again
  if (list.length) openLocal(list).catch(fail);
});
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  firstGesture();
  openLocal([...e.dataTransfer.files]).catch(fail);
});

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else stage.requestFullscreen().catch(() => {});
}
document.addEventListener('fullscreenchange', () => {
  // In fullscreen Esc is the reader's, where the browser lets a page have it.
  if (!navigator.keyboard?.lock) return;
  if (document.fullscreenElement) navigator.keyboard.lock(['Escape']).catch(() => {});
  else navigator.keyboard.unlock();
  canvas.focus();
});

// --- layout ---------------------------------------------------------------------------------
// The largest 4:3 box the stage holds. Sharp: the machine's pixels enlarged by whole factors
// to at least the box's device pixels, then smoothed down the last step, so that no row or
// column is lost; smooth: the browser's own smoothing all the way.
const scaling = $('scaling');
scaling.value = stored('lumo.scaling') === 'smooth' ? 'smooth' : 'sharp';
scaling.addEventListener('change', () => {
  stored('lumo.scaling', scaling.value);
  fit();
  canvas.focus();
});

function fit() {
  const w = stage.clientWidth, h = stage.clientHeight;
  const width = Math.max(1, Math.floor(Math.min(w, h * 4 / 3)));
  const height = Math.max(1, Math.floor(width * 3 / 4));
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  const dpr = window.devicePixelRatio || 1;
  let bw = frame.width, bh = frame.height;
  if (scaling.value === 'sharp') {
    bw *= Math.max(1, Math.ceil(width * dpr / frame.width - 1e-9));
    bh *= Math.max(1, Math.ceil(height * dpr / frame.height - 1e-9));
  }
  if (canvas.width !== bw || canvas.height !== bh) {
    canvas.width = bw;
    canvas.height = bh;
  }
  show();
}

function show() {
  context.imageSmoothingEnabled = false;
  context.drawImage(frame, 0, 0, canvas.width, canvas.height);
}

frame.width = 640;
frame.height = 350;
new ResizeObserver(fit).observe(stage);
fit();

// --- start ----------------------------------------------------------------------------------
document.body.classList.toggle('touch', touchDevice);
$('help').textContent = touchDevice
  ? 'Tap a line to open it · swipe left or right to turn pages · swipe down or Back to go back ·' +
    ' a long press or a two-finger tap is the right button; Back in the contents closes the magazine'
  : 'Arrows: move through the contents and turn pages · Enter or a click: open an article · Esc' +
    ' or the right button: back; Esc in the contents ends the reader · a click on the left or' +
    ' right edge turns a page · F or Alt+Enter: fullscreen · Tab: the page\'s buttons';
soundLine.textContent = touchDevice ? 'Sound starts with your first tap.'
  : 'Sound starts with your first key or click.';
music.showState();

// Offline from the first visit: the service worker keeps the site and its issue on install.
function keepOffline(base) {
  if (!navigator.serviceWorker) return;
  navigator.serviceWorker.ready.then((r) => {
    r.active?.postMessage({ cmd: 'keep-issue', base: base.href });
  }).catch(() => {});
}
// Registered once the first picture shows (or the issue could not be read), so that its
// download of the whole site does not slow down the first visit's start.
let workerAsked = false;
function registerWorker() {
  if (workerAsked || !('serviceWorker' in navigator) || location.protocol === 'file:') return;
  workerAsked = true;
  navigator.serviceWorker.register('sw.js').catch(() => {});
  navigator.serviceWorker.ready.then(() => { lumo.offlineReady = true; }).catch(() => {});
}

const param = new URLSearchParams(location.search).get('issue');
(async () => {
  if (param === null && stored('lumo.issue') === 'picked' && (await openPicked())) return;
  await openUrl(param || 'issue/');
})().catch(fail);
canvas.focus();
