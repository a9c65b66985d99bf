'use strict';

// Keeps the page's files, so that once loaded the page opens and plays
// without a network: every request is answered from the network while
// there is one (and the copy kept up to date), else from the copy.

const VELKO_CACHE = 'velko-page';
// Every file of the page (the browser test checks that none is missing).
const VELKO_FILES = [
  './', 'index.html', 'page.css', 'page.js', 'page_bridge.js', 'page_layout.js',
  'page_reading.js', 'velko_program.js', 'appgen.wasm', 'loader.wasm', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'FONT-LICENSE.txt',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(VELKO_CACHE).then((cache) => cache.addAll(VELKO_FILES))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(VELKO_CACHE).then((cache) => cache.put(request, copy)));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) =>
    kept || Response.error())));
});
