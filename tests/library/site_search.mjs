// The site's shelf page in headless Chromium: what it fetched before the search box was used,
// what its search finds for each query, and the list typing a query shows. Prints one JSON line.
//   node --experimental-websocket site_search.mjs SITE QUERIES.json
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { openPage } from '../web/chromium.mjs';

const [site, queriesFile] = process.argv.slice(2);
const queries = JSON.parse(fs.readFileSync(queriesFile, 'utf8'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-shelf-'));
const page = await openPage(path.resolve(site), work);
try {
  await page.call('Page.navigate', { url: page.url + 'index.html' });
  await page.until("document.readyState === 'complete' && typeof window.lumoSearch === 'function'",
    'the shelf page');
  const fetched = () => page.evaluate("performance.getEntriesByType('resource')" +
    ".filter((e) => e.name.includes('/search/')).length");
  const before = await fetched();
  const results = [];
  for (const q of queries) {
    results.push(await page.evaluate(`lumoSearch(${JSON.stringify(q)}).then((found) => found.map(
      (r) => ({ issue: r.issue, item: r.item, spread: r.spread, score: r.score, context: r.context,
                href: r.href })))`));
  }
  const after = await fetched();
  await page.evaluate(`(() => {
    const box = document.getElementById('q');
    box.focus();
    box.value = ${JSON.stringify(queries[0])};
    box.dispatchEvent(new Event('input'));
  })()`);
  await page.until("document.querySelectorAll('#results li').length > 0", 'the list of results');
  const shown = await page.evaluate("[...document.querySelectorAll('#results li a')]" +
    ".map((a) => a.getAttribute('href'))");
  console.log(JSON.stringify({ before, after: after > 0, shown, results }));
} finally {
  await page.close();
  fs.rmSync(work, { recursive: true, force: true });
}
