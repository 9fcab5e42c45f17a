// The Stickers tab in the browser: a pack opens its grid and hands its add link to Telegram;
// a custom sticker order goes through to its confirmation and is stored for the operator.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  chooseTab, findNode, keepScreenshot, launchBrowser, openWindow, outlet, repository, screen, startApplication,
  waitForTree,
} from './harness.js';

const byOutlet = (name) => (node) => node.identifier === name;
const topScreen = (document) => document.screens.at(-1);

describe('the Stickers tab', () => {
  let app;
  let browser;
  let page;
  let problems;
  let data;
  const scratch = mkdtempSync(path.join(tmpdir(), 'wrenfold-stickers-'));

  before(async () => {
    // The harness makes the application's data folder under the temporary folder; a folder of
    // our own lets the operator's command read the same store.
    const previous = process.env.TMPDIR;
    process.env.TMPDIR = scratch;
    try {
      app = await startApplication();
    } finally {
      if (previous === undefined) delete process.env.TMPDIR;
      else process.env.TMPDIR = previous;
    }
    data = path.join(scratch, readdirSync(scratch).find((name) => name.startsWith('wrenfold-browser-')));
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
    // The launch screen plays its video and loads before the tab bar comes.
    await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
    await chooseTab(page, 'Stickers');
    await screen(page, 'StickerViewController').waitFor();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0);
    rmSync(scratch, { recursive: true, force: true });
  });

  test('a pack opens its grid and Add Sticker hands its link to Telegram', async () => {
    const list = screen(page, 'StickerViewController').locator('[data-identifier="tableView"]');
    for (const title of ['Utya the Duck', 'Hot Cherry', 'Mr. Cat']) await list.getByText(title, { exact: true }).waitFor();
    await list.getByText('12 Stickers', { exact: true }).waitFor();
    await keepScreenshot(page, 'stickers');

    await list.getByText('Utya the Duck', { exact: true }).click();
    await screen(page, 'StickerDisplayViewController').waitFor();
    const shown = await waitForTree(page, (d) => topScreen(d).class === 'StickerDisplayViewController' &&
      findNode(d.tree, byOutlet('collectionView'))?.itemsPerSection?.[0] === 12);
    assert.equal(topScreen(shown).presentation, 'pageSheet');
    const grid = findNode(shown.tree, byOutlet('collectionView'));
    const items = grid.subviews.filter((node) => node.kind === 'collectionCell');
    assert.ok(items.length >= 9, 'three full rows on screen');
    assert.deepEqual(items[0].frame.slice(2), [120, 120]);
    assert.equal(findNode(shown.tree, byOutlet('titleLabel')).text, 'Utya the Duck');
    await keepScreenshot(page, 'sticker-pack');

    await outlet(page, 'addButton').click();
    await waitForTree(page, (d) => d.handOffs.some((h) => h.address === 'tg://addstickers?set=UtyaDuck' && h.handled));
    await page.locator('#handoff-list li[data-address="tg://addstickers?set=UtyaDuck"]').waitFor();

    await outlet(page, 'closeButton').click();
    await waitForTree(page, (d) => topScreen(d).class === 'TabBarViewController');
    assert.deepEqual(problems, []);
  });

  test('a custom order goes through to its confirmation and is stored', async () => {
    await outlet(page, 'customStickersButton').click();
    await screen(page, 'CustomStickersPackageViewController').waitFor();
    await page.locator('[data-identifier="businessPackageView"] [data-identifier="selectionButton"]').click();
    await outlet(page, 'nextButton').click();
    await screen(page, 'StickerFormViewController').waitFor();

    // Without a Telegram user name nothing is sent.
    await outlet(page, 'stickerNameField').locator('input').fill('Office Cats');
    await outlet(page, 'orderButton').click();
    const box = page.locator('.alert-box');
    await box.waitFor();
    assert.equal(await box.locator('.alert-message').textContent(),
      'Please enter your Telegram username, so that we can reach you.');
    await box.getByRole('button', { name: 'Ok' }).click();
    await box.waitFor({ state: 'detached' });

    await outlet(page, 'telegramUsernameField').locator('input').fill('@office_cats');
    await outlet(page, 'descriptionField').locator('textarea').fill('Our three office cats.');
    await outlet(page, 'photoUploadControl').click();
    await outlet(page, 'orderButton').click();
    await screen(page, 'StickerConfirmationViewController').waitFor();
    const confirmed = await waitForTree(page, (d) => findNode(d.tree, byOutlet('infoLabel'))?.text?.includes('Office Cats'));
    assert.equal(findNode(confirmed.tree, byOutlet('infoLabel')).text,
      'Thank you! Your order for Office Cats has been received. We will contact you on Telegram at @office_cats.');
    await keepScreenshot(page, 'sticker-order-confirmation');

    const orders = execFileSync(process.env.WRENFOLD_BINARY ?? path.join(repository, 'build', 'asan', 'shell', 'wrenfold'),
      ['orders'], { env: { ...process.env, WRENFOLD_DATA_DIR: data }, encoding: 'utf8' });
    assert.match(orders, /^"[0-9A-F-]{36}" {2}"pending" +business "Office Cats" for "@office_cats" {2}photos yes {2}device "[^"]+"\n {4}"Our three office cats\."\n$/);

    await page.getByText('OK', { exact: true }).click();
    await screen(page, 'StickerConfirmationViewController').waitFor({ state: 'detached' });
    await screen(page, 'StickerViewController').waitFor();
    assert.deepEqual(problems, []);
  });
});
