// Keeps what the page fetched, so that it opens again without a network: the network first
// (an updated site shows at once), what was kept when it does not answer.
const CACHE = 'lumo';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(e.request);
      if (response.ok) cache.put(e.request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(e.request);
      if (kept) return kept;
      throw error;
    }
  })());
});
