// The shell's page over the fixture window: every kind of view it draws and every event it
// sends, independent of the application's screens.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  currentTree, findNode, keepScreenshot, launchBrowser, listedHandOffs, openWindow, outlet, postEvent, startFixture, tab,
  waitForTree,
} from './harness.js';

const byOutlet = (name) => (node) => node.identifier === name;
const textOf = (document, name) => findNode(document.tree, byOutlet(name))?.text;
const depthOf = (document) => findNode(document.tree, (node) => node.screen?.kind === 'navigation')?.screen.depth;

describe('the shell page', () => {
  let server;
  let browser;
  let page;
  let problems;

  before(async () => {
    server = await startFixture();
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, server.address));
  });
  after(async () => {
    await browser?.close();
    assert.equal(await server?.stop(), 0, 'the server ends cleanly on SIGTERM');
  });

  test('draws the window at its frames with the tab bar', async () => {
    const tabs = await page.locator('.k-tabBar .tab').allTextContents();
    assert.deepEqual(tabs, ['Controls', 'Other']);
    assert.equal(await tab(page, 'Controls').getAttribute('aria-selected'), 'true');
    const box = await outlet(page, 'pushButton').boundingBox();
    const phone = await page.locator('#phone').boundingBox();
    assert.deepEqual([box.x - phone.x, box.y - phone.y, box.width, box.height], [20, 90, 80, 36]);
    assert.equal(await outlet(page, 'hiddenBox').isVisible(), false);
    await keepScreenshot(page, 'fixture-controls');
  });

  test('a push shows the new screen, a tab switch keeps it, back pops it', async () => {
    await outlet(page, 'pushButton').click();
    await waitForTree(page, (d) => depthOf(d) === 2);
    assert.equal(await outlet(page, 'pushedLabel').textContent(), 'Pushed');

    await tab(page, 'Other').click();
    await outlet(page, 'otherLabel').waitFor();
    assert.equal(await outlet(page, 'pushedLabel').count(), 0);
    await tab(page, 'Controls').click();
    await outlet(page, 'pushedLabel').waitFor();
    assert.equal(depthOf(await currentTree(page)), 2);

    await outlet(page, 'backButton').click();
    await waitForTree(page, (d) => depthOf(d) === 1);
    await outlet(page, 'pushButton').waitFor();
  });

  test("an alert's button closes it", async () => {
    await outlet(page, 'alertButton').click();
    const box = page.locator('.alert-box');
    await box.waitFor();
    assert.equal(await box.locator('.alert-title').textContent(), 'Error');
    assert.equal(await box.locator('.alert-message').textContent(), 'Something went wrong');
    await keepScreenshot(page, 'fixture-alert');
    await box.getByRole('button', { name: 'Ok' }).click();
    await box.waitFor({ state: 'detached' });
    await waitForTree(page, (d) => textOf(d, 'titleLabel') === 'Alert closed');

    await outlet(page, 'sheetButton').click();
    await page.locator('.alert-box.sheet-style').getByRole('button', { name: 'Second' }).click();
    await waitForTree(page, (d) => textOf(d, 'titleLabel') === 'Second');
  });

  test('a hand-off to a tg:// address is recorded and does not break the page', async () => {
    const before = page.url();
    await outlet(page, 'openButton').click();
    await waitForTree(page, (d) => d.handOffs.some((h) => h.address === 'tg://resolve?domain=wrenfold'));
    await page.locator('#handoff-list li[data-address="tg://resolve?domain=wrenfold"]').waitFor();
    assert.equal(page.url(), before);
    // The page still takes input: two taps, each seen by the application.
    for (const on of [true, false]) {
      await outlet(page, 'toggle').click();
      await waitForTree(page, (d) => findNode(d.tree, byOutlet('toggle')).on === on);
    }
    await outlet(page, 'pushButton').click();
    await outlet(page, 'backButton').click();
    await outlet(page, 'pushButton').waitFor();
    assert.deepEqual(problems, []);
    await keepScreenshot(page, 'fixture-handoff');
  });

  test('typing and the return key reach the field', async () => {
    const field = outlet(page, 'nameField').locator('input');
    await field.click();
    await field.pressSequentially('Grüße');
    await waitForTree(page, (d) => textOf(d, 'echoLabel') === 'Grüße');
    await field.press('Enter');
    await waitForTree(page, (d) => textOf(d, 'returnLabel') === 'Returns 1' && d.focusedView === null);
  });

  test('scrolling the table brings its later rows, and a row takes a tap', async () => {
    const table = outlet(page, 'tableView');
    await table.evaluate((element) => element.scrollTo(0, 440));
    const scrolled = await waitForTree(page, (d) => findNode(d.tree, byOutlet('tableView')).contentOffset?.[1] === 440);
    assert.ok(findNode(scrolled.tree, (n) => n.indexPath?.[1] === 12), 'row 12 is on screen');
    await table.getByText('Row 12', { exact: true }).click();
    await waitForTree(page, (d) => textOf(d, 'selectedLabel') === 'Selected 12');
  });

  test('the share panel copies addresses and downloads files', async () => {
    await outlet(page, 'shareButton').click();
    const panel = page.locator('.share-panel');
    await panel.waitFor();
    assert.match(await panel.textContent(), /https:\/\/t\.me\/wrenfold/);
    await keepScreenshot(page, 'fixture-share');
    const [download] = await Promise.all([page.waitForEvent('download'), panel.getByText('Download').click()]);
    assert.equal(download.suggestedFilename(), 'shared-note.txt');
    const stream = await download.createReadStream();
    let contents = '';
    for await (const chunk of stream) contents += chunk;
    assert.equal(contents, 'A file the fixture shares.\n');
    await panel.getByRole('button', { name: 'Done' }).click();
    await waitForTree(page, (d) => textOf(d, 'titleLabel') === 'Shared');
    assert.ok((await listedHandOffs(page)).some((line) => line.startsWith('Shared: https://t.me/wrenfold')));
  });

  test('refused events are answered and change nothing', async () => {
    const before = await currentTree(page);
    const disabled = findNode(before.tree, byOutlet('disabledButton'));
    const reply = await postEvent(server.address, { type: 'tap', view: disabled.id });
    assert.equal(reply.status, 409);
    assert.equal(reply.body.applied, false);
    assert.equal(reply.body.version, before.version);
    const unknown = await postEvent(server.address, { type: 'tap', view: 999999999 });
    assert.equal(unknown.status, 404);
    assert.equal((await currentTree(page)).version, before.version);
    assert.deepEqual(problems, []);
  });
});
