// The reader's page in headless Chromium, driven over the DevTools protocol: a tour of the sample
// issue by DOM key and mouse events, its canvas compared pixel for pixel with lumo-headless's
// frames at the same points, the music heard after the first key, and the end by Esc.
//
//   node --experimental-websocket browser_test.mjs SITE LUMO_HEADLESS
//
// SITE is the built page (build-web/site, with the sample issue in issue/). Chromium is the
// one on PATH, or $LUMO_CHROMIUM. LUMO_KEEP_SHOTS=DIR keeps the canvas of a point that differs
// there, as raw RGB.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { openPage } from './chromium.mjs';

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
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true, maxRetries: 10 }));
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

// --- the tour in the page -------------------------------------------------------------------
const { url, call: page, evaluate, until, close } = await openPage(site, work);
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
  await close();
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
