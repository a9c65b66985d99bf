'use strict';

// Once loaded, the page works without a network: its service worker keeps
// every file, so a reload offline opens the page, plays the intro and saves
// an application; the manifest's icons are the picture tool's drawing of
// the title's art.

const {
  test, assert, fs, path, execFileSync, keysFile, useBrowser, openPage, cells, rowText,
  waitForEnd, pressScript, headlessRun, startAppgenToTitle, startLoaderToFirstGlyphs, site,
  stopServing,
} = require('./harness.js');

useBrowser();

const pictureTool = process.env.VELKO_PICTURE_TOOL;

test('the manifest\'s icons are what the picture tool draws', () => {
  assert.ok(pictureTool && fs.existsSync(pictureTool), 'VELKO_PICTURE_TOOL: the picture tool');
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  const directory = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'velko-icons-'));
  try {
    assert.equal(manifest.icons.length, 2);
    for (const icon of manifest.icons) {
      const size = icon.sizes.split('x')[0];
      const drawn = path.join(directory, icon.src);
      execFileSync(pictureTool, ['--icon', size, drawn]);
      assert.ok(fs.readFileSync(drawn).equals(fs.readFileSync(path.join(site, icon.src))),
        `${icon.src} is not what velko_picture_tool --icon ${size} draws: draw it anew into ` +
        'platform/web/page/');
    }
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
});

test('once loaded, the page opens offline, plays the intro and saves an application', async () => {
  const script = fs.readFileSync(keysFile, 'utf8');
  const expectedBytes = headlessRun(script).files['Nyx.VLK'];
  const { context, page, errors, downloads } = await openPage();
  assert.equal(await page.evaluate(() => window.velkoTest.keptForOffline()), true);
  // Every file of the page is kept (the service worker by the browser).
  const kept = await page.evaluate(async () =>
    (await (await caches.open('velko-page')).keys()).map((request) =>
      new URL(request.url).pathname));
  for (const file of ['', ...fs.readdirSync(site).filter((name) => name !== 'service_worker.js')]) {
    assert.ok(kept.includes('/' + file), `/${file} is kept for use offline`);
  }

  stopServing();
  await context.setOffline(true);
  await page.reload();
  await page.waitForFunction(() => window.velkoTest.ready(), null, { timeout: 30000 });

  await startLoaderToFirstGlyphs(page);
  await page.keyboard.press('Control+c');
  assert.equal((await waitForEnd(page, 2000)).exitCode, 255);

  await startAppgenToTitle(page);
  await pressScript(page, script);
  assert.equal((await waitForEnd(page, 30000)).exitCode, 0);
  assert.equal(rowText(await cells(page), 0), 'Application Saved!');
  assert.equal(downloads.length, 1);
  assert.ok(fs.readFileSync(await downloads[0].path()).equals(expectedBytes),
    'the download offline is the headless file byte for byte');
  assert.deepEqual(errors, []);
  await context.close();
});
