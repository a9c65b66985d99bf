'use strict';

// Plays the intro in the web page in Debian's chromium (playwright-core,
// never a browser of its own) and writes what the page drew and when, for
// loader_web_timeline to set against the designed timeline:
//
//   started <ms>             the program's runtime is ready (performance.now())
//   clock <ms>               the program's clock started (again)
//   frame <ms>               a frame of the browser began (requestAnimationFrame)
//   present <ms> <hex>       the page drew a screen (in the frame of that time, or
//                            at once): 80 x 25 cells, character and attribute bytes
//   tone <ms> <hz> <s> <s>   the speaker changed at that moment of the program's
//                            clock (0 Hz: silent), scheduled at that audio time
//                            (the page's audio time for the moment: later when
//                            the change came too late for it)
//   output <ms> <s> <ms>     the audio output's report at that moment: the audio
//                            time it plays and when (AudioContext.getOutputTimestamp)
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
        // Drawn in a frame (frameAt, its time) or at once.
        window.velkoPresents.push([typeof this.frameAt === 'number' ? this.frameAt : performance.now(),
          heap.slice(text, text + 80 * 25 * 2)]);
      };
      // Each change of the speaker: its moment on the program's clock, and
      // the audio clock's time it was scheduled for.
      window.velkoSpeaker = [];
      const set = VelkoSpeaker.prototype.set;
      VelkoSpeaker.prototype.set = function (atMilliseconds, hertz) {
        const wanted = this.audioTime(atMilliseconds);
        set.call(this, atMilliseconds, hertz);
        window.velkoSpeaker.push([atMilliseconds, hertz, this.last, wanted]);
      };
      const frame = (at) => {
        window.velkoFrames.push(at);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.click('#start-loader');
    // The output's reports of what it plays when, pairing the audio clock
    // with the page's.
    await page.evaluate(() => {
      window.velkoOutput = [];
      window.velkoOutputTimer = setInterval(() => {
        const audio = velko.audio;
        if (!audio || !audio.getOutputTimestamp) return;
        const stamp = audio.getOutputTimestamp();
        window.velkoOutput.push([performance.now(), stamp.contextTime, stamp.performanceTime]);
      }, 20);
    });
    await page.waitForFunction(() => window.velkoTest.ended() !== null, null, { timeout: 120000 });
    await page.waitForTimeout(100); // the frame that shows the last screen
    const lines = await page.evaluate(() => {
      clearInterval(window.velkoOutputTimer);
      const out = [];
      const timeline = window.velkoTest.timeline();
      out.push('started ' + timeline.startedAt);
      for (const at of timeline.clockStarts || []) out.push('clock ' + at);
      for (const at of window.velkoFrames) out.push('frame ' + at);
      for (const [at, bytes] of window.velkoPresents) {
        let hex = '';
        for (const b of bytes) hex += (b < 16 ? '0' : '') + b.toString(16);
        out.push('present ' + at + ' ' + hex);
      }
      for (const [at, hertz, audioAt, wanted] of window.velkoSpeaker) {
        out.push('tone ' + at + ' ' + hertz + ' ' + audioAt + ' ' + wanted);
      }
      for (const [at, contextTime, performanceTime] of window.velkoOutput) {
        out.push('output ' + at + ' ' + contextTime + ' ' + performanceTime);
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
