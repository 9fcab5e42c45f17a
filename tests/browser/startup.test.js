// Start-up in the browser: the launch video and what follows it, the maintenance message and
// its retry, the system's questions, and a push message shown as a banner.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import {
  alertButtonHeights, applicationProgram, findNode, keepScreenshot, launchBrowser, openWindow, outlet, postEvent,
  repository, screen, startApplication, waitForTree,
} from './harness.js';

const MAINTENANCE = 'We’re sorry for the inconvenience,\nthe App is on maintenance for the next 30min, please try '
  + 'again later.\n(code: ';
// The launch as a person first meets it: the video in real time, the system's questions asked.
const FIRST_LAUNCH = {
  WRENFOLD_MEDIA_PLAYBACK: 'realTime', WRENFOLD_TRACKING_ANSWER: 'ask', WRENFOLD_NOTIFICATIONS_ANSWER: 'ask',
};
// The video in real time, the questions answered already.
const VIDEO = { WRENFOLD_MEDIA_PLAYBACK: 'realTime' };

const playerNode = (document) => findNode(document.tree, (n) => n.kind === 'playerLayer');
const onTabBar = (document) => document.screens[0]?.class === 'TabBarViewController';
const labelText = (document, identifier) => findNode(document.tree, (n) => n.identifier === identifier)?.text;

// A folder to drop files into, removed at the end.
function scratch() {
  const folder = mkdtempSync(path.join(tmpdir(), 'wrenfold-startup-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// A service configuration of its own, with sign-in failing or not; rewritable while running.
function serviceConfig(folder, failSignIn) {
  const file = path.join(folder, 'service-config.json');
  const config = JSON.parse(readFileSync(path.join(repository, 'resources', 'service-config.json'), 'utf8'));
  config.embedded.failSignIn = failSignIn;
  writeFileSync(file, JSON.stringify(config));
  return file;
}

describe('start-up', () => {
  let browser;
  const running = [];
  const cleanups = [];

  // Starts the application (running `beforeOpening(app)` first, if given) and opens its window.
  async function open(env, beforeOpening) {
    const app = await startApplication(env);
    running.push(app);
    if (beforeOpening) await beforeOpening(app);
    const { page, problems } = await openWindow(browser, app.address);
    return { app, page, problems };
  }

  before(async () => { browser = await launchBrowser(); });
  after(async () => {
    await browser?.close();
    for (const app of running) assert.equal(await app.stop(), 0, 'wrenfold ends cleanly on SIGTERM');
    for (const cleanup of cleanups) cleanup();
  });

  // The video starts with the application, before any page is open: these tests pause it at
  // once (the application leaves the foreground) so that the page meets it still running.
  const pause = async (app) => assert.equal((await postEvent(app.address, { type: 'resignActive' })).status, 200);
  const resume = async (app) => assert.equal((await postEvent(app.address, { type: 'becomeActive' })).status, 200);
  const video = (page) => outlet(page, 'playerLayer').locator('video');

  test('the launch video plays in step with the player, then the tab bar follows', async () => {
    const { app, page, problems } = await open(VIDEO, pause);
    await screen(page, 'LandingViewController').waitFor();
    const paused = await waitForTree(page, (d) => playerNode(d)?.playing === false);
    const layer = playerNode(paused);
    assert.equal(layer.videoGravity, 'resizeAspectFill');
    assert.deepEqual(layer.frame, [0, 0, 390, 844]);
    assert.equal(layer.duration, 3);
    assert.match(await video(page).getAttribute('src'), /^files\/\d+$/);
    assert.equal(await video(page).evaluate((v) => v.muted && !v.controls && v.paused), true);
    await keepScreenshot(page, 'launch-video');

    await resume(app);
    await waitForTree(page, (d) => playerNode(d)?.playing === true);
    await page.waitForFunction(() => {
      const v = document.querySelector('[data-identifier="playerLayer"] video');
      return v && !v.paused && v.currentTime > 0;
    });
    await waitForTree(page, onTabBar);
    await screen(page, 'HomeViewController').waitFor();
    assert.equal(await outlet(page, 'playerLayer').count(), 0);
    assert.deepEqual(problems, []);
  });

  test('a tap skips the video', async () => {
    const { app, page, problems } = await open(VIDEO, pause);
    // Paused, the video cannot end by itself: only the tap can end it now.
    await waitForTree(page, (d) => playerNode(d)?.playing === false);
    await outlet(page, 'playerLayer').click();
    await waitForTree(page, onTabBar);
    await resume(app);
    assert.deepEqual(problems, []);
  });

  test('a failed sign-in shows code 4 and a retry with sign-in back reaches the tab bar', async () => {
    const { folder, remove } = scratch();
    cleanups.push(remove);
    const config = serviceConfig(folder, true);
    const { page, problems } = await open({ WRENFOLD_SERVICE_CONFIG: config });
    const failed = await waitForTree(page, (d) => labelText(d, 'errorLabel')?.startsWith(MAINTENANCE)
      && !findNode(d.tree, (n) => n.identifier === 'errorLabel').hidden);
    assert.equal(labelText(failed, 'errorLabel'), `${MAINTENANCE}4)`);
    await keepScreenshot(page, 'maintenance');

    serviceConfig(folder, false);
    await outlet(page, 'retryButton').click();
    await waitForTree(page, onTabBar);
    assert.deepEqual(problems, []);
  });

  test('without the remote configuration and with a broken packaged copy the code is 6', async () => {
    const { folder, remove } = scratch();
    cleanups.push(remove);
    const resources = path.join(folder, 'resources');
    mkdirSync(path.join(resources, 'storage'), { recursive: true });
    for (const name of readdirSync(path.join(repository, 'resources'))) {
      if (name !== 'admin.json' && name !== 'storage') symlinkSync(path.join(repository, 'resources', name), path.join(resources, name));
    }
    writeFileSync(path.join(resources, 'admin.json'), '{"interstitialAdStatus": "yes"');
    const { page, problems } = await open({ WRENFOLD_RESOURCE_DIR: resources });
    const failed = await waitForTree(page, (d) => labelText(d, 'errorLabel')?.startsWith(MAINTENANCE));
    assert.equal(labelText(failed, 'errorLabel'), `${MAINTENANCE}6)`);
    assert.equal(findNode(failed.tree, (n) => n.identifier === 'retryButton').hidden, undefined);
    assert.deepEqual(problems, []);
  });

  test('the system asks about notifications and tracking, and a push then shows as a banner', async () => {
    const { app, page, problems } = await open(FIRST_LAUNCH);
    const alert = page.locator('.alert-box');
    await alert.locator('.alert-title', { hasText: '“Wrenfold” Would Like to Send You Notifications' }).waitFor();
    const heights = await alertButtonHeights(page);
    assert.equal(heights.length, 2);
    assert.ok(heights.every((height) => height >= 44), `two buttons side by side: ${heights}`);
    await alert.getByRole('button', { name: 'Allow', exact: true }).click();
    await alert.locator('.alert-title', { hasText: 'Allow “Wrenfold” to track your activity' }).waitFor();
    await keepScreenshot(page, 'tracking-question');
    await alert.getByRole('button', { name: 'Ask App Not to Track' }).click();
    await waitForTree(page, (d) => onTabBar(d) && d.screens.length === 1);

    const sent = await promisify(execFile)(applicationProgram, ['push', '--to', app.address, 'New channels', 'Ten more in News']);
    assert.match(sent.stdout, /sent to the topic "all"/);
    const shown = await waitForTree(page, (d) => findNode(d.tree, (n) => n.kind === 'notificationBanner'));
    const banner = findNode(shown.tree, (n) => n.kind === 'notificationBanner');
    assert.equal(banner.title, 'New channels');
    assert.equal(banner.body, 'Ten more in News');
    assert.equal(banner.sound, true);
    await keepScreenshot(page, 'push-banner');

    const screensBefore = shown.screens.map((s) => s.class);
    await outlet(page, 'notificationBanner').click();
    const after = await waitForTree(page, (d) => !findNode(d.tree, (n) => n.kind === 'notificationBanner'));
    assert.deepEqual(after.screens.map((s) => s.class), screensBefore, 'tapping it opens nothing');
    assert.deepEqual(problems, []);
  });
});
