// Makes the page work without a network from its first visit: the site's own files and its
// issue are kept on install, in a cache named after this build, so that an old build's files
// never mix with a new one's (a new build is a new worker, which the browser fetches and
// installs; the page after it is the new one). The issue's files come from the network while
// it answers, so that an edited issue shows at once. Nothing else is kept, and nothing of other
// origins.
'use strict';
const VERSION = '@LUMO_SITE_VERSION@';  // filled in by the build: a digest of the site's files
const CACHE = 'lumo-site-' + VERSION;
const ISSUE = ['lumo.prg', 'lumo.cfg', 'happy.mod'];
const SITE = ['./', 'index.html', 'style.css', 'page.js', 'lumo-web.js', 'lumo-web.wasm',
  'music-worklet.js', 'libopenmpt.worklet.js', 'manifest.webmanifest', 'icons/lumo-48.png',
  'icons/lumo-128.png', 'icons/lumo-256.png', ...ISSUE.map((n) => 'issue/' + n)];
const own = (url) => new URL(url, self.registration.scope).href;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SITE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('lumo-site-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The page names the issue it reads (a folder of this site other than its own issue/): its
// three files are kept in place of the last such issue's.
self.addEventListener('message', (e) => {
  if (!e.data || e.data.cmd !== 'keep-issue') return;
  e.waitUntil((async () => {
    const base = new URL(e.data.base, self.registration.scope);
    if (base.origin !== self.location.origin) return;
    const cache = await caches.open(CACHE);
    const site = new Set(SITE.map(own)), issue = ISSUE.map((name) => new URL(name, base).href);
    for (const request of await cache.keys())
      if (!site.has(request.url) && !issue.includes(request.url)) await cache.delete(request);
    await Promise.all(issue.map(async (url) => {
      if (site.has(url)) return;
      try {
        const response = await fetch(url);
        if (response.ok) await cache.put(url, response);
      } catch {
        // offline now: what the page has it keeps reading
      }
    }));
  })());
});

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page itself answers under any query (?issue=...).
    const key = e.request.mode === 'navigate' ? new URL('./', self.registration.scope).href
        : url.href;
    const kept = await cache.match(key);
    // The site's own files are those of this worker's build: kept ones need no network.
    const issueFile = ISSUE.some((name) => url.pathname.endsWith('/' + name));
    if (kept && !issueFile) return kept;
    try {
      const response = await fetch(e.request);
      // An issue's kept file is brought up to date; the cache never grows here.
      if (response.ok && kept) await cache.put(key, response.clone());
      return response;
    } catch {
      return kept || new Response('not available offline', { status: 504, statusText: 'Offline' });
    }
  })());
});
