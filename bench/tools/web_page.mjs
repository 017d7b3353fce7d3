// bench/run's measurements of the reader's web page in headless Chromium: the time from the
// start of loading to the first title frame (median of three loads), what a first visit keeps
// for offline use (the service worker's cache, each file gzip -9), and the CPU the renderer
// takes while the reader waits in the menu. Prints one JSON line.
//
//   node --experimental-websocket web_page.mjs SITE IDLE_SECONDS
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { openPage, sleep } from '../../tests/web/chromium.mjs';

const [site, seconds] = [path.resolve(process.argv[2]), Number(process.argv[3] || 10)];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-web-bench-'));
const page = await openPage(site, work);

// CPU ticks (user + system) of the browser's renderer processes.
function rendererTicks() {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (!cmd.includes('--type=renderer') || !cmd.includes(work)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(f[11]) + Number(f[12]);  // utime, stime
    } catch {
      // gone meanwhile
    }
  }
  return ticks;
}

const loads = [];
for (let i = 0; i < 3; ++i) {
  await page.call('Page.navigate', { url: page.url });
  await page.until('lumo.firstFrameMs !== null', 'the first frame');
  loads.push(await page.evaluate('lumo.firstFrameMs'));
}
loads.sort((a, b) => a - b);
// Everything the first visit kept, as the site's files, compressed as a server would send them.
await page.until('lumo.offlineReady', 'the service worker');
const kept = await page.evaluate(`(async () => {
  const urls = [];
  for (const name of await caches.keys())
    for (const r of await (await caches.open(name)).keys()) urls.push(new URL(r.url).pathname);
  return urls;
})()`);
let offlineGzipBytes = 0;
for (const p of kept) {
  const file = path.join(site, p.endsWith('/') ? p + 'index.html' : p);
  offlineGzipBytes += zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
}
await page.until('lumo.waiting', 'the menu');
await sleep(1000);
const hz = 100;  // the kernel's clock ticks a second (USER_HZ)
const before = rendererTicks();
await sleep(seconds * 1000);
const idle = ((rendererTicks() - before) / hz / seconds) * 100;
await page.close();
fs.rmSync(work, { recursive: true, force: true, maxRetries: 10 });
console.log(JSON.stringify({ firstFrameMs: loads[1], idlePercent: idle, offlineGzipBytes,
                             offlineFiles: kept.length }));
