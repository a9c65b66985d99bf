'use strict';

// A phone: no keyboard but its soft one, which types text and has no arrow
// keys, Tab, Insert or Ctrl. The key bar under the screen gives those, and
// a tap on a field or a menu item goes there; an application filled in with
// taps and text from the soft keyboard downloads the same bytes as on the
// desktop.

const {
  test, assert, fs, keysFile, useBrowser, openPage, cells, rowText, waitForRow, waitForEnd,
  headlessRun,
} = require('./harness.js');

useBrowser();

const kPhone = { viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, isMobile: true,
  hasTouch: true };

// The key script's keys as the bar's buttons.
const kBarKeys = {
  Enter: '[data-key="Enter"]', Up: '[data-key="ArrowUp"]', Down: '[data-key="ArrowDown"]',
  Left: '[data-key="ArrowLeft"]', Right: '[data-key="ArrowRight"]',
  Tab: '[data-key="Tab"]:not([data-modifiers])', ShiftTab: '[data-key="Tab"][data-modifiers="4"]',
  Insert: '[data-key="Insert"]', Delete: '[data-key="Delete"]',
  Backspace: '[data-key="Backspace"]', CtrlX: '[data-key="x"][data-modifiers="1"]',
};

// A tap on the screen's cell at column, row (from 0).
async function tapCell(page, column, row) {
  const box = await page.locator('#screen').boundingBox();
  await page.tap('#screen', { position: { x: ((column + 0.5) * box.width) / 80,
    y: ((row + 0.5) * box.height) / 25 } });
}

// Waits until the screen's reading says the field or item is current.
async function waitForCurrent(page, index) {
  await page.waitForFunction((want) => {
    const reading = window.velkoTest.reading();
    return reading && reading.current === want;
  }, index, { timeout: 5000 });
}

// Text as a soft keyboard commits it (input events, no key events); keys
// as taps on the bar; "tap field N" and "tap item N" as taps on the screen
// where the form's field or the menu's item N (from 0) stands.
async function tapScript(page, script) {
  for (const line of script.split('\n')) {
    const tap = /^tap (field|item) (\d+)$/.exec(line);
    if (tap) {
      const index = Number(tap[2]);
      // As a person taps: after the screen showed the last keys (the page
      // takes no tap in the moment after a key).
      await page.waitForFunction((kind) => {
        const reading = window.velkoTest.reading();
        return reading && reading.kind === kind && window.velkoTest.pendingKeys() === 0;
      }, tap[1] === 'field' ? 'form' : 'menu', { timeout: 5000 });
      await page.waitForTimeout(300);
      const reading = await page.evaluate(() => window.velkoTest.reading());
      if (tap[1] === 'field') {
        const field = reading.fields[index];
        await tapCell(page, field.column + 1, field.row);
        await waitForCurrent(page, index);
      } else {
        await tapCell(page, reading.column + 2, reading.row + index);
        // A tap on the highlighted item chooses it; otherwise it moves there.
        if (reading.current !== index) await waitForCurrent(page, index);
      }
    } else if (line.startsWith('text ')) {
      await page.keyboard.insertText(line.slice(5));
    } else if (line.startsWith('key ')) {
      await page.tap('#key-bar ' + kBarKeys[line.slice(4)]);
    } else if (line === 'break') {
      await page.tap('#key-bar [data-key="c"]');
    }
  }
}

// The typical application with some keys as taps on the screen: the field
// after the handle, the artist's menu item, "Quit And Save", each tapped
// to go there and the items tapped again to choose them.
function withTaps(script) {
  const replacements = [
    ['text Nyx\nkey Enter\n', 'text Nyx\ntap field 1\n'],
    ['key Down\nkey Enter\ntext Paint', 'tap item 1\ntap item 1\ntext Paint'],
    ['key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter', 'tap item 5\ntap item 5'],
  ];
  for (const [from, to] of replacements) {
    assert.ok(script.includes(from), 'the key script has ' + JSON.stringify(from));
    script = script.replace(from, to);
  }
  return script;
}

for (const { way, change } of [
  { way: 'the key bar and the soft keyboard only', change: (script) => script },
  { way: 'taps on the screen as well', change: withTaps },
]) {
  test('a whole application typed on a phone with ' + way, async () => {
    const script = fs.readFileSync(keysFile, 'utf8');
    const headless = headlessRun(script);
    const { context, page, errors, downloads } = await openPage(kPhone);
    assert.equal(await page.evaluate(() => window.velkoTest.keyBarShown()), true);
    await page.tap('#start-appgen');
    await waitForRow(page, 24, (text) => text.trim().length > 0);
    // The soft keyboard types into the focused keyboard field; tapping the
    // bar leaves the focus there.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
    await tapScript(page, change(script));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
    const end = await waitForEnd(page, 30000);
    assert.equal(end.exitCode, 0);
    assert.equal(rowText(await cells(page), 0), 'Application Saved!');
    assert.equal(downloads.length, 1);
    assert.equal(downloads[0].suggestedFilename(), 'Nyx.VLK');
    assert.ok(fs.readFileSync(await downloads[0].path()).equals(headless.files['Nyx.VLK']),
      'the download is the headless file byte for byte');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a soft keyboard\'s Backspace edit is Backspace, the bar\'s break is Ctrl-C, and a ' +
  'keyboard\'s own key hides the bar', async () => {
  const { context, page, errors } = await openPage(kPhone);
  await page.tap('#start-appgen');
  await waitForRow(page, 24, (text) => text.trim().length > 0);
  await page.keyboard.insertText('x');
  await page.keyboard.insertText('ab');
  // A soft keyboard's Backspace, as an edit of the (empty) field.
  await page.evaluate(() => document.getElementById('keys').dispatchEvent(new InputEvent(
    'beforeinput', { inputType: 'deleteContentBackward', cancelable: true, bubbles: true })));
  await waitForRow(page, 6, (text) => text.includes('a\xf9'));
  await page.tap('#key-bar [data-key="c"]');
  const end = await waitForEnd(page, 5000);
  assert.equal(end.exitCode, 0);
  assert.equal(rowText(await cells(page), 0), 'Program Aborted...');
  assert.equal(await page.evaluate(() => window.velkoTest.keyBarShown()), true);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => window.velkoTest.keyBarShown()), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('with the phone\'s keyboard out (a window half as tall) the screen and the bar stay in view',
  async () => {
    const { context, page, errors } = await openPage(kPhone);
    await page.tap('#start-appgen');
    await waitForRow(page, 24, (text) => text.trim().length > 0);
    const shown = () => page.evaluate(() => {
      const screen = document.getElementById('screen').getBoundingClientRect();
      const bar = document.getElementById('key-bar').getBoundingClientRect();
      return { screenTop: screen.top, screenWidth: screen.width, barBottom: bar.bottom,
        height: window.innerHeight };
    });
    const full = await shown();
    await page.setViewportSize({ width: 360, height: 330 });
    await page.waitForFunction(() => window.velkoTest.layout().windowHeight === 330);
    const short = await shown();
    console.log(`phone: screen ${full.screenWidth} CSS px wide in 360x640, ` +
      `${short.screenWidth.toFixed(1)} with the keyboard out (360x330)`);
    assert.ok(short.screenTop >= 0 && short.barBottom <= short.height, JSON.stringify(short));
    // The heading and the buttons (disabled while the program runs) give
    // their room to the screen.
    assert.ok(short.screenWidth >= 220, `the screen is ${short.screenWidth} CSS px wide`);
    assert.deepEqual(errors, []);
    await context.close();
  });
