'use strict';

// What a screen reader gets, read from Chromium's own accessibility tree:
// the form's labels and answers as text, the field being edited told with
// its label and answer, the menu as a list with its highlighted item told,
// the end told. (That the intro is not told frame by frame is checked as it
// plays in web.test.js.)

const {
  test, assert, useBrowser, openPage, waitForText, waitForEnd, startAppgenToTheFirstForm,
} = require('./harness.js');

useBrowser();

// The accessibility tree's nodes that are not ignored: role, name, text
// (the names of the static text within, as a screen reader reads a list
// item) and whether it is a polite live region.
async function accessibleNodes(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const property = (node, name) => (node.properties || []).find((p) => p.name === name);
  const textOf = (node) => {
    if (!node.ignored && node.role && node.role.value === 'StaticText') return node.name.value;
    return (node.childIds || []).map((id) => byId.get(id)).filter(Boolean).map(textOf).join('');
  };
  return nodes.filter((node) => !node.ignored).map((node) => {
    const live = property(node, 'live');
    return {
      role: node.role ? node.role.value : '',
      name: node.name ? String(node.name.value) : '',
      text: textOf(node),
      live: !!live && live.value.value === 'polite',
    };
  });
}

// The items of the screen's text that are marked current (aria-current,
// which screen readers get but Chromium's DevTools tree leaves out).
async function currentItems(page) {
  return page.evaluate(() => [...document.querySelectorAll('#reader [aria-current="true"]')]
    .map((item) => item.textContent));
}

// Waits until the tree has a node that matches.
async function waitForNode(page, what, matches, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const nodes = await accessibleNodes(page);
    if (nodes.some(matches)) return nodes;
    if (Date.now() > deadline) {
      throw new Error(what + ' never showed in the accessibility tree:\n' +
        nodes.filter((node) => node.text).map((node) => `${node.role} "${node.text}"`).join('\n'));
    }
    await page.waitForTimeout(100);
  }
}

test('a screen reader reads the form, the field being edited, the menu and the end', async () => {
  const { context, page, errors } = await openPage();
  await startAppgenToTheFirstForm(page);
  await page.keyboard.press('Tab');
  await page.keyboard.type('Ada');
  const form = await waitForNode(page, 'the list item "Real Name: Ada"',
    (node) => node.role === 'listitem' && node.text === 'Real Name: Ada');
  const editing = await currentItems(page);
  assert.deepEqual(editing, ['Real Name: Ada']);
  const items = form.filter((node) => node.role === 'listitem').map((node) =>
    (editing.includes(node.text) ? '* ' : '  ') + node.text);
  console.log('personal form in the accessibility tree:\n' + items.join('\n'));
  assert.deepEqual(items, ['  Handle: blank', '* Real Name: Ada', '  Voice Number: blank',
    '  Data Number: blank', '  City: blank', '  State: blank', '  Affiliations: blank',
    '  Comments: blank', '  Comments: blank']);
  // Told politely.
  assert.ok(form.some((node) => node.role === 'status' && node.live &&
    node.text === 'Real Name: Ada'), 'the polite news: "Real Name: Ada"');

  // Through the rest of the personal form and the affiliations to the menu.
  for (let i = 0; i < 8; ++i) await page.keyboard.press('Enter');
  await waitForText(page, 'iCE');
  for (let i = 0; i < 9; ++i) await page.keyboard.press('Enter');
  await waitForText(page, 'Quit And Save');
  await page.keyboard.press('ArrowDown');
  const menu = await waitForNode(page, 'the news of the highlighted "Apply To Be An Artist"',
    (node) => node.role === 'status' && node.text === 'Apply To Be An Artist, 2 of 6');
  const highlighted = await currentItems(page);
  assert.deepEqual(highlighted, ['Apply To Be An Artist']);
  const menuItems = menu.filter((node) => node.role === 'listitem').map((node) =>
    (highlighted.includes(node.text) ? '* ' : '  ') + node.text);
  console.log('role menu in the accessibility tree:\n' + menuItems.join('\n'));
  assert.deepEqual(menuItems, ['  Apply To Be A Site', '* Apply To Be An Artist',
    '  Apply To Be A Coder', '  Apply To Be A Writer', '  Apply To Be A Courier',
    '  Quit And Save']);
  assert.ok(menu.some((node) => node.role === 'status' && node.live &&
    node.text === 'Apply To Be An Artist, 2 of 6'), 'the polite news of the highlighted item');

  await page.keyboard.press('Control+c');
  await waitForEnd(page, 5000);
  await waitForNode(page, 'the news "Program Aborted..."',
    (node) => node.role === 'status' && node.live && node.text === 'Program Aborted...');
  assert.deepEqual(errors, []);
  await context.close();
});
