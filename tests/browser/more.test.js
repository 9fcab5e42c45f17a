// The More tab in the browser: each row does what it says.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  chooseTab, keepScreenshot, launchBrowser, openWindow, repository, screen, startApplication, waitForTree,
} from './harness.js';

const addresses = JSON.parse(readFileSync(path.join(repository, 'resources', 'more-config.json'), 'utf8'));

describe('the More tab', () => {
  let app;
  let browser;
  let page;
  let problems;
  let rows;

  before(async () => {
    app = await startApplication();
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
    // The launch screen plays its video and loads before the tab bar comes.
    await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
    await chooseTab(page, 'More');
    rows = screen(page, 'MoreViewController').locator('[data-kind="tableCell"]');
    await rows.first().waitFor();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0);
  });

  const row = (title) => rows.filter({ hasText: title });
  const opened = (address) => waitForTree(page, (d) => d.handOffs.some((h) => h.kind === 'open' && h.address === address));
  const openCount = async () => (await waitForTree(page, () => true)).handOffs.filter((h) => h.kind === 'open').length;

  test('four rows: Share, Rate Us, Invoice App, Contact', async () => {
    assert.deepEqual((await rows.allTextContents()).map((text) => text.trim()),
      ['Share', 'Rate Us', 'Invoice App', 'Contact']);
    await keepScreenshot(page, 'more');
  });

  test('Share offers the store page', async () => {
    await row('Share').click();
    const panel = page.locator('.share-panel');
    await panel.waitFor();
    assert.match(await panel.textContent(), new RegExp(addresses.appStoreAddress.replaceAll('.', '\\.')));
    await panel.getByRole('button', { name: 'Done' }).click();
    await panel.waitFor({ state: 'detached' });
  });

  test('Rate Us asks first; only Rate Now opens the review page', async () => {
    const box = page.locator('.alert-box');
    for (const button of ['Maybe later', 'Cancel']) {
      const before = await openCount();
      await row('Rate Us').click();
      await box.waitFor();
      await box.getByRole('button', { name: button }).click();
      await box.waitFor({ state: 'detached' });
      assert.equal(await openCount(), before, button);
    }
    await row('Rate Us').click();
    await box.waitFor();
    assert.equal(await box.locator('.alert-title').textContent(), 'Rate Wrenfold For Telegram App');
    await keepScreenshot(page, 'more-rating');
    await box.getByRole('button', { name: 'Rate Now' }).click();
    await opened(`${addresses.appStoreAddress}?action=write-review`);
  });

  test('Invoice App opens the other store page and Contact the mail route', async () => {
    await row('Invoice App').click();
    await opened(addresses.invoiceAppStoreAddress);
    await row('Contact').click();
    await opened(`mailto:${addresses.contactEmail}`);
    assert.deepEqual(problems, []);
  });
});
