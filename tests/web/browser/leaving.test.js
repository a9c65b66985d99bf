'use strict';

// Leaving the page (closing or reloading it) asks first while an
// application is being filled in, and only then: not before a program
// runs, not during the intro, not at the title, not after the end.

const {
  test, assert, useBrowser, openPage, waitForText, waitForEnd, startAppgenToTitle,
  startAppgenToTheFirstForm,
} = require('./harness.js');

useBrowser();

// Closes the page as a person would (its beforeunload handler runs) and
// tells whether it asked.
async function asksOnLeaving(page) {
  let asked = false;
  page.on('dialog', (dialog) => {
    if (dialog.type() === 'beforeunload') asked = true;
    dialog.accept();
  });
  const closed = new Promise((resolve) => page.on('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
  return asked;
}

const kMoments = [
  // A click first, in each case: a browser asks only on a page a person
  // has used.
  { moment: 'before a program runs', asks: false, reach: async (page) => page.click('h1') },
  {
    moment: 'during the intro',
    asks: false,
    reach: async (page) => {
      await page.click('#start-loader');
      await page.waitForTimeout(200);
    },
  },
  { moment: 'at the title', asks: false, reach: startAppgenToTitle },
  {
    moment: 'in the personal form',
    asks: true,
    reach: async (page) => {
      await startAppgenToTheFirstForm(page);
      await page.keyboard.type('Ada');
    },
  },
  {
    moment: 'after the end',
    asks: false,
    reach: async (page) => {
      await startAppgenToTitle(page);
      await page.keyboard.press('x');
      await page.keyboard.press('Control+c');
      await waitForEnd(page, 5000);
    },
  },
];

test('leaving asks first only while an application is being filled in', async () => {
  for (const { moment, asks, reach } of kMoments) {
    const { context, page, errors } = await openPage();
    await reach(page);
    assert.equal(await asksOnLeaving(page), asks, moment);
    assert.deepEqual(errors, [], moment);
    await context.close();
  }
});
