// The reader's page in headless Chromium, driven over the DevTools protocol: a tour of the sample
// issue by DOM key and mouse events, its canvas compared pixel for pixel with lumo-headless's
// frames at the same points, the screen's words in the accessibility tree, the music heard after
// the first key, the end by Esc and its panel, Tab through the page's buttons, the address
// following the reader and opening there (against lumo-headless --open), a reload with the
// server gone, the same issue by touch on a phone's screen, an incomplete issue folder and files
// chosen from the disk.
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
  // A click on a blank line of the contents opens nothing, and the contents stay.
  ['click', 'left', 100, 90], ['wait'], ['snap', 'blank-line-clicked'],
];

// By touch on a phone: a tap on the contents' third line, a swipe to the left, the page's Back,
// the line again and a two-finger tap (the right button) back.
const phoneTour = [
  ['wait'], ['click', 'left', 100, 130], ['wait'], ['snap', 'tapped-line-3'],
  ['key', 'right'], ['wait'], ['snap', 'swiped'],
  ['key', 'esc'], ['wait'], ['snap', 'back-by-button'],
  ['click', 'left', 100, 130], ['wait'], ['click', 'right', 320, 175], ['wait'], ['snap', 'two-finger-tap'],
];
// The page's "next page" button used by the keyboard, then a key for the reader.
const buttonTour = [['wait'], ['key', 'right'], ['wait'], ['key', 'down'], ['wait'], ['snap', 'after-next-and-down']];

// --- lumo-headless's frames -----------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-browser-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true, maxRetries: 10 }));
for (const [name, steps] of [['tour', tour], ['phone', phoneTour], ['button', buttonTour]]) {
  const script = steps.map((c) => (c[0] === 'snap' ? `snap ${c[1]}.png` : c.join(' '))).join('\n');
  fs.writeFileSync(path.join(work, `${name}.script`), script + '\nkey esc\n');
  const run = spawnSync(headless, ['--dir', path.join(site, 'issue'), '--script',
    path.join(work, `${name}.script`), '--snapshots', work], { encoding: 'utf8' });
  if (run.status !== 0) {
    console.error(`lumo-headless failed (${run.status}): ${run.stderr}`);
    process.exit(1);
  }
}
// An issue folder without its program, and files too large for the reader (sparse: no room taken).
const incomplete = path.join(work, 'incomplete'), huge = path.join(work, 'huge');
for (const dir of [incomplete, huge]) fs.mkdirSync(dir);
for (const name of ['lumo.cfg', 'happy.mod']) fs.copyFileSync(path.join(site, 'issue', name), path.join(incomplete, name));
fs.copyFileSync(path.join(site, 'issue', 'lumo.cfg'), path.join(huge, 'lumo.cfg'));
fs.closeSync(fs.openSync(path.join(huge, 'lumo.prg'), 'w'));
fs.truncateSync(path.join(huge, 'lumo.prg'), 2.5e9);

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

// lumo-headless's picture of a place opened by --open, as `name`.png.
function openedByHeadless(name, place) {
  const script = path.join(work, `${name}.script`);
  fs.writeFileSync(script, `wait\nsnap ${name}.png\nkey esc\nwait\nkey esc\n`);
  const run = spawnSync(headless, ['--dir', path.join(site, 'issue'), '--open', place, '--script',
    script, '--snapshots', work], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`lumo-headless --open ${place} failed (${run.status}): ${run.stderr}`);
}

// --- the tour in the page -------------------------------------------------------------------
const { url, call: page, evaluate, until, close, stopServer, startServer } =
  await openPage(site, work, { '/incomplete/': incomplete });
const keys = { down: ['ArrowDown', 40], up: ['ArrowUp', 38], left: ['ArrowLeft', 37],
               right: ['ArrowRight', 39], enter: ['Enter', 13], esc: ['Escape', 27], tab: ['Tab', 9],
               f: ['KeyF', 70] };
async function key(name, modifiers = 0) {
  const [code, vk] = keys[name];
  // Enter with its text, as a keyboard types it: a focused button takes it as a press.
  const text = name === 'enter' ? '\r' : undefined;
  for (const type of [text ? 'keyDown' : 'rawKeyDown', 'keyUp'])
    await page('Input.dispatchKeyEvent', { type, code, key: code, windowsVirtualKeyCode: vk, modifiers,
                                           ...(type === 'keyUp' ? {} : { text }) });
}
const rectOf = (id) => evaluate(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();` +
                                ' return [r.left, r.top, r.width, r.height]; })()');
const onScreen = (r, x, y) => ({ x: r[0] + (x + 0.5) * r[2] / 640, y: r[1] + (y + 0.5) * r[3] / 350 });
async function click(button, x, y) {
  const at = onScreen(await rectOf('screen'), x, y);
  await page('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at });
  for (const type of ['mousePressed', 'mouseReleased'])
    await page('Input.dispatchMouseEvent', { type, button, clickCount: 1, ...at });
}
async function touch(from, to = from) {
  await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
  for (let i = 1; i <= 4 && to !== from; ++i) {
    const at = { x: from.x + (to.x - from.x) * i / 4, y: from.y + (to.y - from.y) * i / 4 };
    await page('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at] });
  }
  await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}
async function tapButton(id) {
  const r = await rectOf(id);
  await touch({ x: r[0] + r[2] / 2, y: r[1] + r[3] / 2 });
}
async function canvas() {
  const b64 = await evaluate(`(() => {
    const c = lumo.frameCanvas, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return [c.width, c.height, btoa(s)];
  })()`);
  return { width: b64[0], height: b64[1], rgb: Buffer.from(b64[2], 'base64') };
}

async function compare(name) {
  const got = await canvas(), want = readPng(path.join(work, `${name}.png`));
  const same = got.width === want.width && got.height === want.height && got.rgb.equals(want.rgb);
  let differ = 0;
  if (!same && got.rgb.length === want.rgb.length)
    for (let i = 0; i < got.rgb.length; i += 3) differ += got.rgb.compare(want.rgb, i, i + 3, i, i + 3) !== 0;
  check(same, `${name}: the canvas shows lumo-headless's frame` +
              (same ? '' : ` (${got.width}x${got.height}, ${differ} pixels differ)`));
  if (!same && process.env.LUMO_KEEP_SHOTS) {
    fs.mkdirSync(process.env.LUMO_KEEP_SHOTS, { recursive: true });
    fs.writeFileSync(path.join(process.env.LUMO_KEEP_SHOTS, `${name}.rgb`), got.rgb);
  }
}
const focused = () => evaluate('document.activeElement.id');
// The words of the page's accessibility tree, as a screen reader gets them.
async function heard() {
  const { nodes } = await page('Accessibility.getFullAXTree', {});
  return nodes.map((n) => n.name?.value || '').join('\n');
}
// What a screen reader has at points of the tour: the selected contents line, the article's words.
const said = { 'menu': 'Jak czytać Lumo — Dr Kursor (selected)',
               'menu-moved': 'Wieści z miasta i okolic — Redakcja (selected)',
               'clicked-article': 'Od września działa "Zielona Linia"',
               'blank-line-clicked': 'Wieści z miasta i okolic — Redakcja (selected)' };

try {
  const started = Date.now();
  await page('Page.navigate', { url });
  await until('lumo.firstFrameMs !== null', 'the first frame');
  console.log(`first frame ${await evaluate('Math.round(lumo.firstFrameMs)')} ms after the page began loading (${Date.now() - started} ms here)`);
  let keysSent = 0;
  const address = () => evaluate('location.hash');
  const addresses = {};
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
      await compare(c[1]);
      addresses[c[1]] = await address();
      if (said[c[1]]) check((await heard()).includes(said[c[1]]), `${c[1]}: the accessibility tree holds "${said[c[1]]}"`);
    }
  }
  // The address names the article's spread while one is read, nothing in the contents.
  const article = /^#item=(\d+)&spread=1$/.exec(addresses['article'] || '');
  check(article && addresses['two-turns'] === `#item=${article[1]}&spread=3` &&
        addresses['menu'] === '' && addresses['back-in-menu'] === '' && addresses['menu-again'] === '',
        `the address follows the reader (${JSON.stringify(addresses)})`);
  await key('esc');
  await until('lumo.ended', 'the end after Esc in the menu');
  check(await evaluate('lumo.exitCode === 0 && lumo.error === null'), 'Esc in the menu ends the reader with exit code 0');

  // The end: a panel whose "Read again" takes the keyboard and starts the issue again.
  check(await evaluate('!document.getElementById("closed").hidden') && (await focused()) === 'again',
        'the end shows its panel, "Read again" focused');
  await key('enter');
  await until('lumo.starts === 2 && lumo.waiting', 'the issue read again');
  await compare('menu');

  // Tab leaves the reader for the page's buttons (Shift+Tab comes back); a button used by the
  // keyboard gives the focus back to the reader, which then has the keys.
  await key('tab');
  check((await focused()) === 'back', 'Tab goes from the reader to the first of the page\'s buttons');
  await key('tab', 8);
  check((await focused()) === 'screen', 'Shift+Tab comes back to the reader');
  for (let i = 0; i < 3; ++i) await key('tab');
  check((await focused()) === 'next', 'Tab reaches the page\'s "next page" button');
  await key('enter');
  await until('lumo.waiting', 'the program to wait');
  check((await focused()) === 'screen', 'after the button the focus is the reader\'s again');
  await key('down');
  await until('lumo.waiting', 'the program to wait');
  await compare('after-next-and-down');

  // Fullscreen by F and by Alt+Enter, out of it by F; the reader's picture stays as it was.
  const fullscreen = () => evaluate('document.fullscreenElement?.id ?? null');
  for (const [name, modifiers, want] of [['f', 0, 'stage'], ['f', 0, null], ['enter', 1, 'stage'], ['f', 0, null]]) {
    await key(name, modifiers);
    await until(`(document.fullscreenElement?.id ?? null) === ${JSON.stringify(want)}`, 'fullscreen to change')
      .catch(() => {});
    check((await fullscreen()) === want, `${name === 'f' ? 'F' : 'Alt+Enter'}: ${want ? 'fullscreen' : 'out of fullscreen'}`);
  }
  await until('lumo.waiting', 'the program to wait');
  await compare('after-next-and-down');

  // Offline after one visit: the server gone, a reload opens the page, the music after a key.
  await until('lumo.offlineReady', 'the service worker', 20000);
  await until('lumo.logKept', 'the session\'s log kept');
  await stopServer();
  await page('Page.reload', {});
  await until('lumo.starts === 1 && lumo.waiting', 'the page reloaded offline');
  await compare('after-next-and-down');
  await key('down');
  await until('lumo.sound.peak > 0.01', 'the music offline', 10000).catch((e) => check(false, e.message));
  check(await evaluate('lumo.sound.peak > 0.01'), 'offline, the page opens and its music plays after a key');
  await startServer();

  // An incomplete folder: said by the page, naming the file and its address, no reader started.
  await page('Page.navigate', { url: url + '?issue=incomplete/' });
  await until('lumo.error !== null', 'the incomplete issue refused');
  check(await evaluate(`lumo.starts === 0 && lumo.error.includes('lumo.prg could not be fetched from ${url}incomplete/lumo.prg') &&
                        document.getElementById('status').textContent === lumo.error`),
        'a missing lumo.prg is named with its address, and the reader does not start');
  for (const other of ['//example.com/', 'http://example.com/issue/', 'javascript:alert(1)']) {
    await page('Page.navigate', { url: url + '?issue=' + encodeURIComponent(other) });
    await until('lumo.error !== null', `?issue=${other} refused`);
    check(await evaluate(`lumo.starts === 0 && lumo.error.includes('reads issues from ${url.slice(0, -1)} only')`),
          `?issue=${other}: refused, only this site's issues are read`);
  }

  // An address with a place opens there, as lumo-headless --open does and as reaching it by
  // hand did; the address kept. Changed by hand, the address opens its new place.
  if (article) {
    const item = article[1];
    openedByHeadless('opened', `${item}:3`);
    openedByHeadless('opened-first', `${item}`);
    await page('Page.navigate', { url: url + addresses['two-turns'] });
    await until('lumo.starts === 1 && lumo.waiting', 'the page opened at its address');
    await compare('opened');
    await compare('two-turns');
    check((await address()) === addresses['two-turns'], 'opened there, the address stays');
    await evaluate(`location.hash = '#item=${item}'`);
    await until('lumo.starts === 2 && lumo.waiting', 'the page at its changed address');
    await compare('opened-first');
    check((await address()) === `#item=${item}&spread=1`, 'the changed address is the place shown');
    // A reload mid-article comes back to the very picture it left, and its address.
    await key('right');
    await until('lumo.waiting', 'the page turned');
    const left = await canvas();
    await until('lumo.logKept', 'the session\'s log kept');
    await page('Page.reload', {});
    await until('lumo.starts === 1 && lumo.waiting', 'the page resumed');
    check((await canvas()).rgb.equals(left.rgb) && (await address()) === `#item=${item}&spread=2`,
          'a reload mid-article shows the picture it left, at the same address');
    await key('esc');
    await until('lumo.waiting', 'the contents');
    check((await address()) === '', 'back in the contents, the address names no article');
    // "Start over" leaves the session for the titles, and the stored log with it.
    await until('lumo.logKept', 'the session\'s log kept');
    const r = await rectOf('start-over');
    await page('Input.dispatchMouseEvent', { type: 'mousePressed', button: 'left', clickCount: 1, x: r[0] + 2, y: r[1] + 2 });
    await page('Input.dispatchMouseEvent', { type: 'mouseReleased', button: 'left', clickCount: 1, x: r[0] + 2, y: r[1] + 2 });
    await until('lumo.starts === 2 && lumo.waiting', 'the issue started over');
    await compare('menu');
  }

  // Files from the disk: read, chosen again (the same files), kept over a reload; a file larger
  // than the reader takes is refused before it is read.
  async function choose(files) {
    const { root } = await page('DOM.getDocument', {});
    const { nodeId } = await page('DOM.querySelector', { nodeId: root.nodeId, selector: '#files' });
    await page('DOM.setFileInputFiles', { nodeId, files });
  }
  const issueFiles = ['lumo.prg', 'lumo.cfg', 'happy.mod'].map((n) => path.join(site, 'issue', n));
  await page('Page.navigate', { url });
  await until('lumo.starts === 1 && lumo.waiting', 'the sample issue');
  await choose(issueFiles);
  await until('lumo.starts === 2 && lumo.waiting && lumo.issueFrom === "picked"', 'the chosen files');
  await choose(issueFiles);
  await until('lumo.starts === 3 && lumo.waiting', 'the same files chosen again');
  await page('Page.reload', {});
  await until('lumo.starts === 1 && lumo.waiting', 'the reload');
  check(await evaluate('lumo.issueFrom === "picked"'), 'a reload opens the chosen issue again');
  await compare('menu');
  await choose(['lumo.prg', 'lumo.cfg'].map((n) => path.join(huge, n)));
  await until('lumo.error !== null', 'the huge file refused');
  check(await evaluate('lumo.starts === 1 && lumo.error.includes("lumo.prg is 2500000000 bytes, more than the reader takes")'),
        'a lumo.prg larger than the reader takes is refused, and said');

  // A phone upright, by touch.
  await page('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page('Page.navigate', { url: url + '?issue=issue/' });
  await until('lumo.starts === 1 && lumo.waiting', 'the page on a phone');
  const before = await rectOf('screen');
  await touch(onScreen(before, 100, 130));
  await until('lumo.waiting', 'the article');
  await compare('tapped-line-3');
  check(JSON.stringify(await rectOf('screen')) === JSON.stringify(before), 'the first tap moves nothing');
  const mid = onScreen(before, 320, 175);
  await touch(mid, { x: mid.x - 150, y: mid.y + 10 });
  await until('lumo.waiting', 'the page turned');
  await compare('swiped');
  await tapButton('back');
  await until('lumo.waiting', 'the contents');
  await compare('back-by-button');
  await touch(onScreen(before, 100, 130));
  await until('lumo.waiting', 'the article');
  const at = onScreen(before, 320, 175);
  await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at, { x: at.x + 60, y: at.y }] });
  await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await until('lumo.waiting', 'the contents');
  await compare('two-finger-tap');
} catch (e) {
  check(false, e.message);
} finally {
  await close();
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
