// Keeps the page working with no server: every file of the page is kept in
// the browser's cache when the page is first loaded. A request goes to the
// server first, so that a new build shows at once, and is answered from the
// cache when the server cannot be reached.
const CACHE = 'tallisk-page-1';
const FILES = ['./', 'index.html', 'page.css', 'page.js', 'worker.js', 'midi-rules.js', 'highlight.js', 'roll.js',
  'report-view.js', 'player.js', 'player-worklet.js', 'tallisk.js', 'tallisk.wasm', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok)
        await cache.put(request, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept)
        return kept;
      throw e;
    }
  })());
});
