// The Video tab in the browser: a video picked through the file chooser shows its first frame
// on the play button, plays full screen and can be shared; the photo library lists the
// videos of the user's videos folder; a file that is no video still plays and shares,
// without a still.

import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  chooseTab, findNode, keepScreenshot, launchBrowser, openWindow, outlet, repository, screen, startApplication,
  waitForTree,
} from './harness.js';

const byOutlet = (name) => (node) => node.identifier === name;
const topScreen = (document) => document.screens.at(-1);
const video = path.join(repository, 'resources', 'launch-video.mp4');

describe('the Video tab', () => {
  let app;
  let browser;
  let page;
  let problems;
  const scratch = mkdtempSync(path.join(tmpdir(), 'wrenfold-video-'));

  // The user's videos folder, named by the desktop's user-dirs file: the launch video and a
  // file that is no video (not listed).
  const config = path.join(scratch, 'config');
  const videos = path.join(scratch, 'My Videos');

  before(async () => {
    mkdirSync(config);
    mkdirSync(videos);
    writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_VIDEOS_DIR="${videos}"\n`);
    copyFileSync(video, path.join(videos, 'holiday.mp4'));
    writeFileSync(path.join(videos, 'notes.txt'), 'not a video');
    app = await startApplication({ XDG_CONFIG_HOME: config });
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
    // The launch screen plays its video and loads before the tab bar comes.
    await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
    await chooseTab(page, 'Video');
    await screen(page, 'VideoChooseViewController').waitFor();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0);
    rmSync(scratch, { recursive: true, force: true });
  });

  // Picks `file` through the source choice's `source`: from the photo library's list by name
  // ("Library"), or with the browser's file chooser ("Files"); resolves to the tree once the
  // still's work is done.
  async function pick(source, file) {
    await outlet(page, 'selectButton').click();
    const sheet = page.locator('.alert-box.sheet-style');
    assert.equal(await sheet.locator('.alert-title').textContent(), 'Select Source');
    await sheet.getByRole('button', { name: source }).click();
    if (source === 'Library') {
      const listed = page.locator('.library-video');
      await listed.first().waitFor();
      assert.deepEqual(await page.locator('.library-name').allTextContents(), [file]);
      await listed.filter({ hasText: file }).click();
    } else {
      await page.locator('.picker-input').setInputFiles(file);
    }
    return waitForTree(page, (d) => topScreen(d).class === 'TabBarViewController' &&
      findNode(d.tree, byOutlet('videoIconButton'))?.hidden !== true &&
      findNode(d.tree, byOutlet('loadingIndicator'))?.hidden === true);
  }

  async function stillOf(document) {
    const button = findNode(document.tree, byOutlet('videoIconButton'));
    if (!button.backgroundImageUrl) return null;
    return page.evaluate(async (url) => {
      const response = await fetch(url);
      return { status: response.status, type: response.headers.get('content-type') };
    }, button.backgroundImageUrl);
  }

  test('a video picked through the file chooser shows its still and plays', async () => {
    await outlet(page, 'selectButton').click();
    await page.locator('.alert-box.sheet-style').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('.alert-box').waitFor({ state: 'detached' });
    assert.equal(await outlet(page, 'imageView').isVisible(), true);

    const picked = await pick('Files', video);
    assert.equal(findNode(picked.tree, byOutlet('imageView')).hidden, true);
    assert.equal(findNode(picked.tree, byOutlet('shareButton')).hidden, undefined);
    assert.deepEqual(await stillOf(picked), { status: 200, type: 'image/png' });
    // The still keeps its proportions, under the play symbol.
    const drawn = await outlet(page, 'videoIconButton').evaluate((button) => ({
      order: [...button.children].map((child) => child.className),
      fit: getComputedStyle(button.querySelector('.backdrop')).backgroundSize,
    }));
    assert.deepEqual(drawn.order.slice(0, 2), ['backdrop', 'face with-image']);
    assert.equal(drawn.fit, 'contain');
    await keepScreenshot(page, 'video-picked');

    await outlet(page, 'videoIconButton').click();
    const playing = await waitForTree(page, (d) => topScreen(d).kind === 'player');
    const player = findNode(playing.tree, (n) => n.kind === 'player');
    assert.equal(player.playing, true);
    assert.equal(player.fileName, 'launch-video.mp4');
    assert.equal(topScreen(playing).presentation, 'fullScreen');
    await page.waitForFunction(() => {
      const element = document.querySelector('video.player');
      return element && element.readyState >= 1 && element.duration > 2;
    });
    await keepScreenshot(page, 'video-player');
    await page.getByRole('button', { name: 'Close' }).click();
    await waitForTree(page, (d) => topScreen(d).class === 'TabBarViewController');

    await outlet(page, 'shareButton').click();
    const panel = page.locator('.share-panel');
    await panel.waitFor();
    const shared = await waitForTree(page, (d) => d.handOffs.some((h) => h.kind === 'share'));
    const share = shared.handOffs.findLast((h) => h.kind === 'share');
    assert.equal(share.items.length, 1);
    assert.equal(share.items[0].kind, 'file');
    assert.equal(share.items[0].name, 'launch-video.mp4');
    await panel.getByRole('button', { name: 'Cancel' }).click();
    await panel.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });

  test('the library, a file that is no video, and putting the video aside', async () => {
    // A click on a library row is the row's own: no tap of the picker behind it is refused.
    const refused = [];
    const onAnswer = (response) => {
      if (response.url().endsWith('/event') && response.status() !== 200) refused.push(response.status());
    };
    page.on('response', onAnswer);
    const first = await pick('Library', 'holiday.mp4');
    page.off('response', onAnswer);
    assert.deepEqual(refused, []);
    const firstStill = findNode(first.tree, byOutlet('videoIconButton')).backgroundImage;
    assert.match(firstStill, /^loaded:data:image\/png;base64,/);
    await outlet(page, 'videoIconButton').click();
    const fromLibrary = await waitForTree(page, (d) => topScreen(d).kind === 'player');
    assert.equal(findNode(fromLibrary.tree, (n) => n.kind === 'player').fileName, 'holiday.mp4');
    await page.getByRole('button', { name: 'Close' }).click();
    await waitForTree(page, (d) => topScreen(d).class === 'TabBarViewController');

    const notVideo = path.join(scratch, 'notes.mp4');
    writeFileSync(notVideo, 'this is text, not a video');
    const second = await pick('Files', notVideo);
    assert.equal(findNode(second.tree, byOutlet('videoIconButton')).backgroundImage, undefined, 'no still');
    await outlet(page, 'videoIconButton').click();
    const playing = await waitForTree(page, (d) => topScreen(d).kind === 'player');
    assert.equal(findNode(playing.tree, (n) => n.kind === 'player').fileName, 'notes.mp4');
    await page.getByRole('button', { name: 'Close' }).click();
    await waitForTree(page, (d) => topScreen(d).class === 'TabBarViewController');

    await outlet(page, 'cancelButton').click();
    const aside = await waitForTree(page, (d) => findNode(d.tree, byOutlet('imageView'))?.hidden !== true);
    for (const name of ['videoIconButton', 'shareButton', 'cancelButton', 'loadingIndicator']) {
      assert.equal(findNode(aside.tree, byOutlet(name)).hidden, true, name);
    }
    assert.deepEqual(problems, []);
  });
});
