// bench/run's measure of the site's search in headless Chromium: the first query from the
// moment it is asked (the index fetched then, from a local server) and later ones, in ms.
//   node --experimental-websocket shelf_search.mjs SITE
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { openPage } from '../../tests/web/chromium.mjs';

const site = path.resolve(process.argv[2]);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-shelf-bench-'));
const page = await openPage(site, work);
try {
  await page.call('Page.navigate', { url: page.url + 'index.html' });
  await page.until("document.readyState === 'complete' && typeof window.lumoSearch === 'function'",
    'the shelf page', 60000);
  const timed = (q) => page.evaluate(`(async () => {
    const start = performance.now();
    const found = await lumoSearch(${JSON.stringify(q)});
    return [performance.now() - start, found.length];
  })()`);
  const [firstMs, firstFound] = await timed('zegarmistrz');
  const later = [];
  for (const q of ['sowa', 'dyskietk', 'kurs grafiki', 'zebatek', 'a', 'muzyka', 'pamięć'])
    later.push((await timed(q))[0]);
  later.sort((a, b) => a - b);
  console.log(JSON.stringify({ firstMs, firstFound, laterMedianMs: later[later.length >> 1],
    laterWorstMs: later[later.length - 1] }));
} finally {
  await page.close();
  fs.rmSync(work, { recursive: true, force: true });
}
