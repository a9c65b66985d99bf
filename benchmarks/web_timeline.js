'use strict';

// Plays the intro in the web page in Debian's chromium (playwright-core,
// never a browser of its own) and writes what the page drew and when, for
// loader_web_timeline to set against the designed timeline:
//
//   started <ms>             the program's start (performance.now())
//   frame <ms>               a frame of the browser began (requestAnimationFrame)
//   present <ms> <hex>       the program handed over a screen: 80 x 25 cells,
//                            character and attribute bytes
//   ended <ms>
//
//   node web_timeline.js <site directory> <output file>
// NODE_PATH reaches playwright-core (tools/install-web-deps.sh --test).

const fs = require('node:fs');
const path = require('node:path');
const { serve, launchBrowser } = require('../tests/web/browser/site_browser.js');

const [site, outputFile] = process.argv.slice(2);

async function main() {
  const server = await serve(path.resolve(site));
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1000, height: 900 } }))
      .newPage();
    await page.goto('http://127.0.0.1:' + server.address().port + '/');
    await page.waitForFunction(() => window.velkoTest.ready(), null, { timeout: 30000 });
    // Every screen the program hands over, and every frame's start.
    await page.evaluate(() => {
      window.velkoPresents = [];
      window.velkoFrames = [];
      const present = VelkoPage.prototype.present;
      VelkoPage.prototype.present = function (heap, pixels, text) {
        present.call(this, heap, pixels, text);
        window.velkoPresents.push([performance.now(), heap.slice(text, text + 80 * 25 * 2)]);
      };
      const frame = (at) => {
        window.velkoFrames.push(at);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.click('#start-loader');
    await page.waitForFunction(() => window.velkoTest.ended() !== null, null, { timeout: 120000 });
    await page.waitForTimeout(100); // the frame that shows the last screen
    const lines = await page.evaluate(() => {
      const out = [];
      const timeline = window.velkoTest.timeline();
      out.push('started ' + timeline.startedAt);
      for (const at of window.velkoFrames) out.push('frame ' + at);
      for (const [at, bytes] of window.velkoPresents) {
        let hex = '';
        for (const b of bytes) hex += (b < 16 ? '0' : '') + b.toString(16);
        out.push('present ' + at + ' ' + hex);
      }
      out.push('ended ' + timeline.endedAt);
      return out;
    });
    fs.writeFileSync(outputFile, lines.join('\n') + '\n');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
