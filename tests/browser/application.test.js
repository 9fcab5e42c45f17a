// The application in the browser: what every screen's tests build on. Each screen's own
// browser tests go beside this file (see docs/shell-protocol.md, "Browser tests").

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  chooseTab, currentTree, findNode, keepScreenshot, launchBrowser, openWindow, screen, startApplication, tab,
} from './harness.js';

const TABS = [
  ['Home', 'HomeViewController'],
  ['Video', 'VideoChooseViewController'],
  ['Stickers', 'StickerViewController'],
  ['More', 'MoreViewController'],
];

describe('the application', () => {
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    app = await startApplication();
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0, 'wrenfold ends cleanly on SIGTERM');
  });

  test('comes up with the tab bar and its four tabs in order', async () => {
    assert.deepEqual(await page.locator('.k-tabBar .tab').allTextContents(), TABS.map(([title]) => title));
    assert.equal(await tab(page, 'Home').getAttribute('aria-selected'), 'true');
    await screen(page, 'HomeViewController').waitFor();
    const document = await currentTree(page);
    assert.equal(document.screens[0].class, 'TabBarViewController');
    await keepScreenshot(page, 'home');
  });

  test("a tab switch shows that tab's root screen and returning keeps the stack of the tab left", async () => {
    const homeStack = findNode((await currentTree(page)).tree, (n) => n.screen?.kind === 'navigation');
    for (const [title, className] of [...TABS.slice(1), TABS[0]]) {
      await chooseTab(page, title, () => keepScreenshot(page, 'interstitial'));
      await screen(page, className).waitFor();
      assert.equal(await tab(page, title).getAttribute('aria-selected'), 'true');
      if (title !== 'Home') await keepScreenshot(page, title.toLowerCase());
    }
    const back = findNode((await currentTree(page)).tree, (n) => n.screen?.kind === 'navigation');
    assert.equal(back.id, homeStack.id, 'the same Home stack');
    assert.equal(back.screen.depth, homeStack.screen.depth);
    assert.deepEqual(problems, []);
  });
});
