'use strict';

// The screen fits the window: at the sizes people's screens have, at device
// pixel ratios from 1 to 3, the whole 80x25 screen is in view without
// scrolling at the VGA's 4:3 shape; where a whole number of device pixels
// per dot fits, every dot is that many device pixels wide; the dots are
// never smoothed.

const { test, assert, useBrowser, openPage } = require('./harness.js');

useBrowser();

const kWindows = [
  { width: 360, height: 640, touch: true },
  { width: 1280, height: 720 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
  { width: 3840, height: 2160 },
];
// 1.25 and 1.5: laptops' usual scaling, where a whole CSS pixel is not always
// a whole device pixel.
const kRatios = [1, 1.25, 1.5, 2, 3];

// Stripes one dot wide (white, black, ...) on every line of the canvas, then
// the runs of one colour along a line through the middle of the picture as
// the browser shows it, in device pixels, and any pixel neither white nor
// black.
async function shownStripes(page, box) {
  await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const image = new ImageData(720, 400);
    for (let at = 0; at < 720 * 400; ++at) {
      const white = (at % 720) % 2 === 0 ? 255 : 0;
      image.data.set([white, white, white, 255], at * 4);
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
  });
  // Playwright clips at whole CSS pixels: the clip holds the screen, and
  // the screen's own device pixels are picked out of it.
  const left = Math.floor(box.left);
  const shot = await page.screenshot({
    scale: 'device',
    clip: { x: left, y: Math.floor(box.top + box.height / 2), width: Math.ceil(box.right) - left,
      height: 2 },
  });
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  const from = Math.round((box.left - left) * ratio);
  const to = from + Math.round(box.width * ratio);
  return page.evaluate(async ({ png, from, to }) => {
    const picture = new Image();
    picture.src = 'data:image/png;base64,' + png;
    await picture.decode();
    const canvas = document.createElement('canvas');
    canvas.width = picture.width;
    canvas.height = picture.height;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    const line = context.getImageData(0, 0, picture.width, 1).data;
    const runs = [];
    const grey = [];
    let previous = -1;
    for (let x = from; x < to; ++x) {
      const value = line[x * 4];
      if (value !== 0 && value !== 255) grey.push([x, value]);
      if (value === previous) ++runs[runs.length - 1];
      else runs.push(1);
      previous = value;
    }
    return { width: to - from, runs, grey };
  }, { png: shot.toString('base64'), from, to });
}

// Where the screen and the key bar stand in the page, and the page's layout.
async function pageGeometry(page) {
  return page.evaluate(() => {
    const rect = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        width: r.width, height: r.height };
    };
    const bar = document.getElementById('key-bar');
    return {
      box: rect(document.getElementById('screen')),
      bar: bar.hidden ? null : rect(bar),
      keys: [...bar.querySelectorAll('button')].map(rect),
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      scrollWidth: document.documentElement.scrollWidth,
      clientWidth: document.documentElement.clientWidth,
      layout: window.velkoTest.layout(),
    };
  });
}

// The screen in view, 4:3, nothing scrolling sideways; on a touch screen
// the key bar in view, each key a thumb's size.
function checkGeometry(seen, size, ratio, touch) {
  const { box } = seen;
  assert.ok(box.left >= 0 && box.top >= 0 && box.right <= seen.innerWidth &&
    box.bottom <= seen.innerHeight, `${size}: the screen ${JSON.stringify(box)} is in view`);
  assert.ok(seen.scrollWidth <= seen.clientWidth, `${size}: nothing scrolls sideways`);
  assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4 / ratio,
    `${size}: the screen is 4:3 (${box.width}x${box.height})`);
  assert.equal(seen.bar !== null, touch, `${size}: the key bar`);
  if (seen.bar) {
    assert.ok(seen.bar.bottom <= seen.innerHeight, `${size}: the key bar is in view`);
    for (const key of seen.keys) {
      assert.ok(key.width >= 44 && key.height >= 44,
        `${size}: a key of ${key.width}x${key.height}`);
    }
  }
}

// No dot smoothed into its neighbours; where a whole scale fits, every dot
// the same whole number of device pixels wide. The dots' width, said.
async function checkDots(page, box, layout, size) {
  const stripes = await shownStripes(page, box);
  assert.deepEqual(stripes.grey, [], `${size}: dots smoothed into their neighbours`);
  const whole = Number.isInteger(layout.dotWidth);
  if (whole) {
    assert.equal(stripes.width, 720 * layout.dotWidth, `${size}: the screen's device width`);
    assert.deepEqual([...new Set(stripes.runs)], [layout.dotWidth],
      `${size}: every dot ${layout.dotWidth} device pixels wide`);
  }
  return whole ? `${layout.dotWidth} device px a dot`
    : `${layout.dotWidth.toFixed(3)} device px a dot (no whole scale fits)`;
}

// One page for the phone and one for the desktop's windows at each ratio,
// the desktop's resized from size to size as a window is: the page for
// this window, laid out anew for its size.
async function pageFor(opened, window, ratio) {
  const kind = `${window.touch ? 'phone' : 'desktop'} ${ratio}`;
  const viewport = { width: window.width, height: window.height };
  if (!opened[kind]) {
    opened[kind] = await openPage({ viewport, deviceScaleFactor: ratio,
      isMobile: !!window.touch, hasTouch: !!window.touch });
  } else {
    await opened[kind].page.setViewportSize(viewport);
    await opened[kind].page.waitForFunction(({ width, height }) => {
      const layout = window.velkoTest.layout();
      return layout.windowWidth === width && layout.windowHeight === height;
    }, viewport);
  }
  return opened[kind];
}

test('the whole screen is in view at common window sizes, crisp where a whole scale fits',
  async () => {
    const table = [];
    const opened = {};
    for (const ratio of kRatios) {
      for (const window of kWindows) {
        const size = `${window.width}x${window.height} at ${ratio}`;
        const { page, errors } = await pageFor(opened, window, ratio);
        const seen = await pageGeometry(page);
        const { box, layout } = seen;
        checkGeometry(seen, size, ratio, !!window.touch);
        const dots = await checkDots(page, box, layout, size);
        const rowsInView = 25 * Math.min(1, (seen.innerHeight - box.top) / box.height);
        table[kWindows.indexOf(window) * kRatios.length + kRatios.indexOf(ratio)] =
          `${size}: controls ${layout.side ? 'beside' : 'above'}, ` +
          `${box.width.toFixed(1)}x${box.height.toFixed(1)} CSS px, ${dots}, ` +
          `rows in view ${rowsInView.toFixed(1)}`;
        assert.deepEqual(errors, [], size);
      }
    }
    for (const { context } of Object.values(opened)) await context.close();
    console.log(table.join('\n'));
  });
