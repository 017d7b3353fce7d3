// bench/run's measurements of the reader's web page in headless Chromium: the time from the
// start of loading to the first title frame (median of three loads), and the CPU the renderer
// takes while the reader waits in the menu. Prints one JSON line.
//
//   node --experimental-websocket web_page.mjs SITE IDLE_SECONDS
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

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
await page.until('lumo.waiting', 'the menu');
await sleep(1000);
const hz = 100;  // the kernel's clock ticks a second (USER_HZ)
const before = rendererTicks();
await sleep(seconds * 1000);
const idle = ((rendererTicks() - before) / hz / seconds) * 100;
await page.close();
fs.rmSync(work, { recursive: true, force: true, maxRetries: 10 });
console.log(JSON.stringify({ firstFrameMs: loads[1], idlePercent: idle }));
