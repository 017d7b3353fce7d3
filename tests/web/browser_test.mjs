// The reader's page in headless Chromium, driven over the DevTools protocol: a tour of the sample
// issue by DOM key and mouse events, its canvas compared pixel for pixel with lumo-headless's
// frames at the same points, the music heard after the first key, and the end by Esc.
//
//   node --experimental-websocket browser_test.mjs SITE LUMO_HEADLESS
//
// SITE is the built page (build-web/site, with the sample issue in issue/). Chromium is the
// one on PATH, or $LUMO_CHROMIUM.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [siteArg, headless] = process.argv.slice(2);
const site = siteArg && path.resolve(siteArg);
if (!siteArg || !headless) {
  console.error('usage: browser_test.mjs SITE LUMO_HEADLESS');
  process.exit(2);
}

let failures = 0, passes = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (ok) passes++;
  else failures++;
}

// The tour, as lumo-headless's script; `snap` marks the points compared.
const tour = [
  ['wait'], ['snap', 'menu'],
  ['key', 'down'], ['wait'], ['snap', 'menu-moved'],
  ['key', 'enter'], ['wait'], ['snap', 'article'],
  ['key', 'right'], ['wait'], ['key', 'right'], ['wait'], ['snap', 'two-turns'],
  ['key', 'esc'], ['wait'], ['snap', 'back-in-menu'],
  ['click', 'left', 100, 130], ['wait'], ['snap', 'clicked-article'],
  ['click', 'right', 100, 130], ['wait'], ['snap', 'menu-again'],
];

// --- lumo-headless's frames -----------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-browser-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const script = tour.map((c) => (c[0] === 'snap' ? `snap ${c[1]}.png` : c.join(' '))).join('\n');
fs.writeFileSync(path.join(work, 'tour.script'), script + '\nkey esc\n');
const run = spawnSync(headless, ['--dir', path.join(site, 'issue'), '--script',
  path.join(work, 'tour.script'), '--snapshots', work], { encoding: 'utf8' });
if (run.status !== 0) {
  console.error(`lumo-headless failed (${run.status}): ${run.stderr}`);
  process.exit(1);
}

// 8-bit RGB PNGs as lumo-headless writes them, to RGB bytes.
function readPng(file) {
  const b = fs.readFileSync(file);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at), type = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error(`${file}: not 8-bit RGB`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0, up = y ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? rgb[(y - 1) * stride + x - 3] : 0;
      const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
      const pred = [0, a, up, (a + up) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? up : c][f];
      rgb[y * stride + x] = (line[x] + pred) & 255;
    }
  }
  return { width, height, rgb };
}

// --- the site and the browser ---------------------------------------------------------------
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(site, name.endsWith('/') ? name + 'index.html' : name);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

function findChromium() {
  if (process.env.LUMO_CHROMIUM) return process.env.LUMO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set LUMO_CHROMIUM)');
}
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${path.join(work, 'profile')}`, '--remote-debugging-port=0',
  '--window-size=1280,1000', 'about:blank'];
// Chromium will not start as root inside its sandbox; nobody else needs it turned off.
if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
const browser = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe'] });
const endpoint = await new Promise((resolve, reject) => {
  let err = '';
  browser.stderr.on('data', (d) => {
    err += d;
    const m = /DevTools listening on (ws:\S+)/.exec(err);
    if (m) resolve(m[1]);
  });
  browser.on('exit', (code) => reject(new Error(`chromium ended (${code}): ${err}`)));
});

const ws = new WebSocket(endpoint);
await new Promise((resolve) => ws.addEventListener('open', resolve));
let nextId = 1;
const pending = new Map();
ws.addEventListener('message', (e) => {
  const m = JSON.parse(e.data);
  if (m.id && pending.has(m.id)) {
    pending.get(m.id)(m);
    pending.delete(m.id);
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => pending.set(id, (m) => (m.error
    ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result))));
}
const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
const page = (method, params) => send(method, params, sessionId);
async function evaluate(expression) {
  const r = await page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
  return r.result.value;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(expression, what, ms = 20000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20))
    if (await evaluate(expression).catch(() => false)) return true;  // a page not loaded yet
  throw new Error(`timed out waiting for ${what}`);
}

// --- the tour in the page -------------------------------------------------------------------
const keys = { down: ['ArrowDown', 40], up: ['ArrowUp', 38], left: ['ArrowLeft', 37],
               right: ['ArrowRight', 39], enter: ['Enter', 13], esc: ['Escape', 27] };
async function key(name) {
  const [code, vk] = keys[name];
  for (const type of ['rawKeyDown', 'keyUp'])
    await page('Input.dispatchKeyEvent', { type, code, key: code, windowsVirtualKeyCode: vk });
}
async function click(button, x, y) {
  const r = await evaluate('(() => { const r = document.getElementById("screen").getBoundingClientRect();' +
                           ' return [r.left, r.top, r.width, r.height]; })()');
  const at = { x: r[0] + (x + 0.5) * r[2] / 640, y: r[1] + (y + 0.5) * r[3] / 350 };
  await page('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at });
  for (const type of ['mousePressed', 'mouseReleased'])
    await page('Input.dispatchMouseEvent', { type, button, clickCount: 1, ...at });
}
async function canvas() {
  const b64 = await evaluate(`(() => {
    const c = document.getElementById('screen'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return [c.width, c.height, btoa(s)];
  })()`);
  return { width: b64[0], height: b64[1], rgb: Buffer.from(b64[2], 'base64') };
}

try {
  await page('Page.enable');
  const started = Date.now();
  await page('Page.navigate', { url });
  await until('lumo.firstFrameMs !== null', 'the first frame');
  console.log(`first frame ${await evaluate('Math.round(lumo.firstFrameMs)')} ms after the page began loading (${Date.now() - started} ms here)`);
  let keysSent = 0;
  for (const c of tour) {
    if (c[0] === 'wait') {
      await until('lumo.waiting', 'the program to wait');
    } else if (c[0] === 'key') {
      await key(c[1]);
      if (++keysSent === 1) {
        await until('lumo.sound.peak > 0.01', 'the music after the first key', 10000)
          .catch((e) => check(false, e.message));
        check(await evaluate('lumo.sound.peak > 0.01'), 'the music plays after the first key');
      }
    } else if (c[0] === 'click') {
      await click(c[1], c[2], c[3]);
    } else if (c[0] === 'snap') {
      const got = await canvas(), want = readPng(path.join(work, `${c[1]}.png`));
      const same = got.width === want.width && got.height === want.height && got.rgb.equals(want.rgb);
      let differ = 0;
      if (!same && got.rgb.length === want.rgb.length)
        for (let i = 0; i < got.rgb.length; i += 3) differ += got.rgb.compare(want.rgb, i, i + 3, i, i + 3) !== 0;
      check(same, `${c[1]}: the canvas shows lumo-headless's frame` +
                  (same ? '' : ` (${got.width}x${got.height}, ${differ} pixels differ)`));
      if (!same && process.env.LUMO_KEEP_SHOTS) {
        fs.mkdirSync(process.env.LUMO_KEEP_SHOTS, { recursive: true });
        fs.writeFileSync(path.join(process.env.LUMO_KEEP_SHOTS, `${c[1]}.rgb`), got.rgb);
      }
    }
  }
  await key('esc');
  await until('lumo.ended', 'the end after Esc in the menu');
  check(await evaluate('lumo.exitCode === 0 && lumo.error === null'), 'Esc in the menu ends the reader with exit code 0');
} catch (e) {
  check(false, e.message);
} finally {
  ws.close();
  const gone = new Promise((resolve) => browser.on('exit', resolve));
  browser.kill();
  await gone;
  server.close();
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
