'use strict';

// The web page in a real browser: the intro to its end, an application
// typed and downloaded, Ctrl-C at the title (harness.js: the browser and
// the helpers).

const {
  test, assert, fs, execFileSync, keysFile, expectations, useBrowser, openPage, cells, rowText,
  waitForText, waitForEnd, pressCharacter, pressScript, headlessRun, startAppgenToTitle,
  startAppgenToTheFirstForm, startLoaderToFirstGlyphs,
} = require('./harness.js');

useBrowser();

// What screen readers are told, each time, collected in window.velkoNews.
async function collectScreenReaderNews(page) {
  await page.evaluate(() => {
    window.velkoNews = [];
    const news = document.getElementById('reader-news');
    new MutationObserver(() => window.velkoNews.push(news.textContent))
      .observe(news, { childList: true, characterData: true, subtree: true });
  });
}

// What the speaker puts out, as the page's clock sees it: the loudest
// sample of each 20 ms, until stopSpeakerLevels returns them as
// [time, level] pairs.
async function recordSpeakerLevels(page) {
  await page.evaluate(() => {
    const audio = velko.run.speaker.audio;
    const analyser = audio.createAnalyser();
    analyser.fftSize = 2048;
    velko.run.speaker.gain.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    window.velkoLevels = [];
    window.velkoLevelTimer = setInterval(() => {
      analyser.getFloatTimeDomainData(samples);
      let peak = 0;
      for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
      window.velkoLevels.push([performance.now(), peak]);
    }, 20);
  });
}

async function stopSpeakerLevels(page) {
  return page.evaluate(() => {
    clearInterval(window.velkoLevelTimer);
    return window.velkoLevels;
  });
}

// The intro's length on the page's clock is the designed one within 1%.
function checkTimeline(timeline, expected) {
  const seconds = (timeline.endedAt - timeline.startedAt) / 1000;
  const designed = expected.durationMicroseconds / 1e6;
  const ratio = seconds / designed;
  console.log(`intro: ${seconds.toFixed(3)} s in the browser, ${designed.toFixed(3)} s ` +
    `designed, ratio ${ratio.toFixed(4)}`);
  assert.ok(Math.abs(ratio - 1) < 0.01, 'the timeline ratio ' + ratio);
}

// The tone sweep: the same pitches in the same order, each at its moment
// on the intro's timeline (within the same 1%). The page silences the
// speaker once more as the program ends. Returns the speaker changes.
async function checkToneSweep(page, timeline, expected) {
  const designed = expected.durationMicroseconds / 1e6;
  const tones = await page.evaluate(() => window.velkoTest.tones());
  if (tones.length === expected.tones.length + 1 && tones[tones.length - 1][1] === 0) tones.pop();
  assert.equal(tones.length, expected.tones.length, 'the number of speaker changes');
  const slack = designed * 1000 * 0.01;
  let late = 0;
  tones.forEach(([at, hertz], i) => {
    const [wantAt, wantHertz] = expected.tones[i];
    assert.ok(Math.abs(hertz - wantHertz) <= wantHertz * 1e-4, `tone ${i}: ${hertz} Hz`);
    const offset = at - timeline.startedAt - wantAt / 1000;
    assert.ok(Math.abs(offset) <= slack, `tone ${i} is ${offset.toFixed(1)} ms off its moment`);
    late = Math.max(late, Math.abs(offset));
  });
  console.log(`tone sweep: ${tones.length} speaker changes, at most ${late.toFixed(1)} ms ` +
    'off their moments');
  return tones;
}

// The sweep is heard, at about -12 dBFS, and only while it plays (with the
// analyser's 43 ms window and the scheduling lead as slack).
function checkSpeakerLevels(levels, tones) {
  const sweepFrom = tones[0][0];
  const sweepTo = tones[tones.length - 1][0];
  const peak = (from, to) => levels.filter(([at]) => at >= from && at <= to)
    .reduce((loudest, [, level]) => Math.max(loudest, level), 0);
  const during = peak(sweepFrom + 150, sweepTo - 150);
  const before = peak(0, sweepFrom - 150);
  const after = peak(sweepTo + 250, Infinity);
  console.log(`speaker: peak ${during.toFixed(3)} during the sweep, ${before.toFixed(3)} before, ` +
    `${after.toFixed(3)} after`);
  assert.ok(during > 0.15 && during < 0.4, 'the sweep\'s level ' + during);
  assert.ok(before < 0.001 && after < 0.001, `silence around the sweep: ${before}, ${after}`);
}

// Screen readers are told the screens that stand, not every frame; the
// last screen at the end.
async function checkScreenReaderNews(page) {
  const told = await page.evaluate(() => window.velkoNews);
  console.log(`screen readers told ${told.length} times during the intro; at its end: ` +
    JSON.stringify(told[told.length - 1]));
  assert.ok(told.length > 0 && told.length < 20, `told ${told.length} times`);
  assert.equal(told[told.length - 1], await page.evaluate(() =>
    [...document.querySelectorAll('#reader p')].map((line) => line.textContent).join('\n')));
}

// Colours from the canvas: every dot of a cell is its foreground or its
// background; a blank cell shows its background only (the cursor's two
// lines aside), any other shows both. The cells that are not so.
async function canvasColourProblems(page, expected) {
  return page.evaluate((want) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, 720, 400).data;
    const found = [];
    for (let row = 0; row < 25; ++row) {
      for (let column = 0; column < 80; ++column) {
        const at = (row * 80 + column) * 2;
        const character = want.cells[at];
        const attribute = want.cells[at + 1];
        const foreground = want.palette[attribute & 15];
        const background = want.palette[(attribute >> 4) & (want.blinkEnabled ? 7 : 15)];
        const blinks = want.blinkEnabled && (attribute & 0x80) !== 0;
        const blank = character === 0 || character === 32 || character === 255;
        let foregroundDots = 0;
        let backgroundDots = 0;
        let strayDots = 0;
        for (let line = 0; line < 16; ++line) {
          for (let dot = 0; dot < 9; ++dot) {
            const p = ((row * 16 + line) * 720 + column * 9 + dot) * 4;
            const rgb = (data[p] << 16) | (data[p + 1] << 8) | data[p + 2];
            if (rgb === background && (!blank || line < 13 || line > 14 || rgb !== foreground)) {
              ++backgroundDots;
            } else if (rgb === foreground) {
              if (blank && (line < 13 || line > 14)) ++strayDots;
              else ++foregroundDots;
            } else {
              ++strayDots;
            }
          }
        }
        const ok = strayDots === 0 && backgroundDots > 0 &&
          (blank || blinks || foreground === background || foregroundDots > 0);
        if (!ok) found.push({ row, column, character, attribute, foregroundDots, strayDots });
      }
    }
    return found;
  }, expected);
}

test('the intro plays to its end: final screen cell by cell, timeline within 1%', async () => {
  const expected = JSON.parse(execFileSync(expectations, ['loader'], { encoding: 'utf8' }));
  const { context, page, errors } = await openPage();
  // Nothing runs, draws or sounds before the button is pressed: browsers
  // allow sound only after a gesture.
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.velkoTest.cells()), null);
  assert.equal(await page.evaluate(() => window.velkoTest.audioState()), null);
  await collectScreenReaderNews(page);
  await page.click('#start-loader');
  await recordSpeakerLevels(page);
  const end = await waitForEnd(page, 120000);
  assert.equal(end.exitCode, 0);
  assert.equal(await page.evaluate(() => window.velkoTest.audioState()), 'running');
  const levels = await stopSpeakerLevels(page);

  const timeline = await page.evaluate(() => window.velkoTest.timeline());
  checkTimeline(timeline, expected);
  const tones = await checkToneSweep(page, timeline, expected);
  checkSpeakerLevels(levels, tones);
  // Characters and attributes through the page's hook.
  assert.deepEqual(await cells(page), expected.cells);
  await checkScreenReaderNews(page);
  assert.deepEqual(await canvasColourProblems(page, expected), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('Ctrl-C stops the intro at once with code 255, and the application generator starts next', async () => {
  const { context, page, errors } = await openPage();
  await startLoaderToFirstGlyphs(page);
  await page.keyboard.press('Control+c');
  const end = await waitForEnd(page, 2000);
  assert.equal(end.exitCode, 255);
  // The page offers the other program next.
  await startAppgenToTitle(page);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a typical application typed with real keys downloads the headless run\'s bytes',
  async () => {
    const script = fs.readFileSync(keysFile, 'utf8');
    const headless = headlessRun(script);
    assert.equal(headless.firstRow.trimEnd(), 'Application Saved!');
    assert.deepEqual(Object.keys(headless.files), ['Nyx.VLK']);
    const expectedBytes = headless.files['Nyx.VLK'];

    const { context, page, errors, downloads } = await openPage();
    const loadedAt = await page.evaluate(() => performance.now());
    await startAppgenToTitle(page);
    const titleAt = await page.evaluate(() => performance.now());
    console.log(`page load to title screen: ${(titleAt / 1000).toFixed(3)} s ` +
      `(${((titleAt - loadedAt) / 1000).toFixed(3)} s of it after the programs were ready)`);

    // A click elsewhere on the page leaves the keys with the screen.
    await page.click('h1');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');

    await pressScript(page, script);
    const end = await waitForEnd(page, 30000);
    assert.equal(end.exitCode, 0);
    assert.equal(rowText(await cells(page), 0), 'Application Saved!');
    assert.equal(downloads.length, 1);
    assert.equal(downloads[0].suggestedFilename(), 'Nyx.VLK');
    const downloaded = fs.readFileSync(await downloads[0].path());
    if (!downloaded.equals(expectedBytes)) {
      // The first line that differs says which key went astray.
      const got = downloaded.toString('latin1').split('\r\n');
      const want = expectedBytes.toString('latin1').split('\r\n');
      const line = want.findIndex((text, i) => got[i] !== text);
      assert.fail(`the download (${downloaded.length} bytes) differs from the headless file ` +
        `(${expectedBytes.length} bytes) first at line ${line + 1}: ` +
        `${JSON.stringify(got[line])} instead of ${JSON.stringify(want[line])}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

test('a handle DOS refuses as a file name takes the abort path, as headless, with no download',
  async () => {
    // A backslash would leave the current directory.
    const script = fs.readFileSync(keysFile, 'utf8').replace(/^text Nyx$/m, 'text a\\b');
    const headless = headlessRun(script);
    assert.equal(headless.firstRow.trimEnd(), 'Program Aborted...');
    assert.deepEqual(Object.keys(headless.files), []);

    const { context, page, errors, downloads } = await openPage();
    await startAppgenToTitle(page);
    await pressScript(page, script);
    const end = await waitForEnd(page, 30000);
    assert.equal(end.exitCode, headless.exitCode);
    assert.equal(rowText(await cells(page), 0), 'Program Aborted...');
    await page.waitForTimeout(300);
    assert.equal(downloads.length, 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

test('text an input method or a dead key composes is typed as its keys', async () => {
  const { context, page, errors } = await openPage();
  await startAppgenToTheFirstForm(page);
  // Committed text, as an input method hands it over: no key events.
  await page.keyboard.insertText('Zoë');
  // A composition: a dead key's accent, then its letter.
  const session = await page.context().newCDPSession(page);
  await session.send('Input.imeSetComposition', { text: '\u00a8', selectionStart: 1,
    selectionEnd: 1 });
  await session.send('Input.insertText', { text: '\u00e9' });
  await page.keyboard.press('Enter');
  await waitForText(page, 'Zo\x89\x82');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a character the PC\'s set lacks types nothing, with a brief sign and a polite word',
  async () => {
    const { context, page, errors } = await openPage();
    await startAppgenToTheFirstForm(page);
    const keyboard = await page.context().newCDPSession(page);
    await page.keyboard.press('A');
    await pressCharacter(page, keyboard, '\u20ac');
    await page.waitForSelector('#refused:not([hidden])');
    assert.match(await page.textContent('#refused'), /^"\u20ac" cannot be typed/);
    // From an input method as well.
    await page.keyboard.insertText('\u65e5');
    await page.waitForFunction(() => document.getElementById('refused').textContent
      .startsWith('"\u65e5"'));
    assert.match(await page.textContent('#reader-news'), /^"\u65e5" cannot be typed/);
    await page.keyboard.press('b');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Ab\xf9\xf9');
    // Brief: the sign goes by itself.
    await page.waitForSelector('#refused', { state: 'hidden', timeout: 5000 });
    assert.deepEqual(errors, []);
    await context.close();
  });

test('Ctrl-C at the title ends in "Program Aborted..." and downloads nothing', async () => {
  const { context, page, errors, downloads } = await openPage();
  await startAppgenToTitle(page);
  await page.keyboard.press('Control+c');
  const end = await waitForEnd(page, 15000);
  assert.equal(end.exitCode, 0);
  assert.equal(rowText(await cells(page), 0), 'Program Aborted...');
  await page.waitForTimeout(300);
  assert.equal(downloads.length, 0);
  assert.deepEqual(await page.evaluate(() => window.velkoTest.downloads()), []);
  assert.deepEqual(errors, []);
  await context.close();
});
