'use strict';

// What the browser tests share: Debian's chromium driven by playwright-core
// (which never fetches a browser of its own), the page served by a small
// static server here, and the screen and keys of the running program. What
// the page shows and hands over is compared with the same programs on the
// headless machine (velko_web_expectations).
//
// Environment: VELKO_SITE (the built page), VELKO_EXPECTATIONS (the headless
// tool), NODE_PATH reaching playwright-core.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { serve, launchBrowser } = require('./site_browser.js');

const site = process.env.VELKO_SITE;
const expectations = process.env.VELKO_EXPECTATIONS;
const keysFile = path.join(__dirname, 'typical_application.keys');

let server;
let browser;
let origin;

// Starts the server and the browser before a file's tests, and stops them
// after.
function useBrowser() {
  test.before(startBrowser);
  test.after(stopBrowser);
}

async function startBrowser() {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'VELKO_SITE: the built page');
  assert.ok(expectations && fs.existsSync(expectations), 'VELKO_EXPECTATIONS: the headless tool');
  server = await serve(path.resolve(site));
  origin = 'http://127.0.0.1:' + server.address().port;
  browser = await launchBrowser();
}

async function stopBrowser() {
  if (browser) await browser.close();
  if (server) server.close();
}

// A fresh page with every console error and page error collected; options
// for the browser context (viewport, touch) replace the desktop's.
async function openPage(options = {}) {
  const context = await browser.newContext({
    acceptDownloads: true,
    viewport: { width: 1000, height: 900 },
    ...options,
  });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push('console: ' + message.text());
  });
  page.on('pageerror', (error) => errors.push('page: ' + error.message));
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.velkoTest.ready(), null, { timeout: 30000 });
  return { context, page, errors, downloads };
}

async function cells(page) {
  return page.evaluate(() => window.velkoTest.cells());
}

function rowText(cellBytes, row) {
  let text = '';
  for (let column = 0; column < 80; ++column) {
    text += String.fromCharCode(cellBytes[(row * 80 + column) * 2]);
  }
  return text.trimEnd();
}

async function waitForRow(page, row, predicate, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const bytes = await cells(page);
    if (bytes && predicate(rowText(bytes, row))) return;
    if (Date.now() > deadline) {
      throw new Error('row ' + row + ' never matched; screen:\n' +
        (bytes ? [...Array(25).keys()].map((r) => rowText(bytes, r)).join('\n') : '(none)'));
    }
    await page.waitForTimeout(50);
  }
}

// Waits until some row shows text (CP437 bytes as char codes).
async function waitForText(page, text, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const bytes = await cells(page);
    const rows = bytes ? [...Array(25).keys()].map((row) => rowText(bytes, row)) : [];
    if (rows.some((row) => row.includes(text))) return;
    if (Date.now() > deadline) {
      throw new Error(JSON.stringify(text) + ' never showed; screen:\n' + rows.join('\n'));
    }
    await page.waitForTimeout(50);
  }
}

async function waitForEnd(page, timeout) {
  await page.waitForFunction(() => window.velkoTest.ended() !== null, null, { timeout });
  return page.evaluate(() => window.velkoTest.ended());
}

// One key press per character. A character a US keyboard lacks ("ë") is
// pressed as a keyboard whose layout has it sends it (a trusted key event
// with that key and text, through the browser's input protocol), since
// Playwright's keyboard.type() would insert it as text without key events.
async function pressCharacter(page, keyboard, character) {
  if (character >= ' ' && character <= '~') {
    await page.keyboard.press(character);
    return;
  }
  for (const type of ['keyDown', 'keyUp']) {
    await keyboard.send('Input.dispatchKeyEvent',
      { type, key: character, text: type === 'keyDown' ? character : undefined });
  }
}

// The title screen waits for a key with its tagline on the bottom row.
async function startAppgenToTitle(page) {
  await page.click('#start-appgen');
  await waitForRow(page, 24, (text) => text.trim().length > 0);
}

// Past the title (any key) to the first form.
async function startAppgenToTheFirstForm(page) {
  await startAppgenToTitle(page);
  await page.keyboard.press('x');
  await waitForText(page, 'Handle');
}

// Starts the loader and waits until its first glyphs fly in.
async function startLoaderToFirstGlyphs(page) {
  await page.click('#start-loader');
  await page.waitForFunction(() => {
    const bytes = window.velkoTest.cells();
    return bytes !== null && bytes.some((byte, i) => i % 2 === 0 && byte > 32 && byte < 255);
  }, null, { timeout: 15000 });
}

// Presses the keys of a key script (see velko_web_expectations) as real
// key events.
async function pressScript(page, script) {
  const keyboard = await page.context().newCDPSession(page);
  const names = { CtrlX: 'Control+x', ShiftTab: 'Shift+Tab', Up: 'ArrowUp', Down: 'ArrowDown',
    Left: 'ArrowLeft', Right: 'ArrowRight' };
  for (const line of script.split('\n')) {
    if (line.startsWith('text ')) {
      for (const character of line.slice(5)) await pressCharacter(page, keyboard, character);
    } else if (line.startsWith('key ')) {
      await page.keyboard.press(names[line.slice(4)] || line.slice(4));
    } else if (line === 'break') {
      await page.keyboard.press('Control+c');
    }
  }
}

// Runs a key script on the headless machine: how it ended and the files it
// wrote (name to bytes).
function headlessRun(script) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'velko-web-'));
  try {
    const keys = path.join(directory, 'keys');
    fs.writeFileSync(keys, script);
    const files = path.join(directory, 'files');
    fs.mkdirSync(files);
    const outcome = JSON.parse(execFileSync(expectations, ['appgen', keys, files],
      { encoding: 'utf8' }));
    outcome.files = Object.fromEntries(fs.readdirSync(files).map((name) =>
      [name, fs.readFileSync(path.join(files, name))]));
    return outcome;
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
}

// The network goes away: the server takes no more requests and drops the
// connections it holds.
function stopServing() {
  server.close();
  server.closeAllConnections();
}

module.exports = {
  test, assert, fs, path, execFileSync, keysFile, expectations,
  useBrowser, openPage, cells, rowText, waitForRow, waitForText, waitForEnd,
  pressCharacter, pressScript, headlessRun, startAppgenToTitle, startAppgenToTheFirstForm,
  startLoaderToFirstGlyphs,
  origin: () => origin, site, stopServing,
};
