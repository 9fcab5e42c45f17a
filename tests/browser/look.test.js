// What a person sees and touches, screen by screen: alert buttons a finger can hit in every
// arrangement, the keyboard in the field the application focuses, whole cards that take a
// tap, house ads made for the sizes they are shown at, and the page's own faces (Inter for
// the system font, Noto Emoji for emoji). One screenshot per screen is kept as an artefact.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  alertButtonHeights, chooseTab, findNode, keepScreenshot, launchBrowser, openWindow, outlet, repository, screen,
  startApplication, tab, waitForTree,
} from './harness.js';

const screenNode = (document, className) => findNode(document.tree, (n) => n.screen?.class === className);
const topScreen = (document) => document.screens.at(-1);
const byOutlet = (name) => (node) => node.identifier === name;

describe('what a person sees', () => {
  let app;
  let browser;
  let page;
  let problems;
  const refusals = [];

  before(async () => {
    app = await startApplication();
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
    page.on('response', async (response) => {
      if (response.url().endsWith('/event') && response.status() !== 200) {
        refusals.push(`${response.status()} ${await response.text().catch(() => '')}`);
      }
    });
    await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0);
  });
  // Waits for the screen of that class and keeps a screenshot of it.
  const shows = async (className, shot) => {
    await screen(page, className).waitFor();
    await keepScreenshot(page, shot);
  };
  const backFrom = (className) => screen(page, className).locator('[data-identifier="backButton"]').click();

  test('house ads are drawn for their sizes: a whole banner, a whole badge and a real close button', async () => {
    await chooseTab(page, 'Home');
    const home = await waitForTree(page, (d) => findNode(d.tree, byOutlet('bannerImage'))?.hidden !== true &&
      findNode(d.tree, (n) => n.kind === 'bannerAd')?.link);
    const banner = findNode(home.tree, byOutlet('bannerImage'));
    assert.match(banner.image, /^asset:house-[a-z]+-banner$/);
    assert.deepEqual(banner.frame.slice(2), [320, 50]);
    const size = await outlet(page, 'bannerImage').locator('.picture').evaluate(async (picture) => {
      const image = new Image();
      image.src = /url\("(.*)"\)/.exec(picture.style.backgroundImage)[1];
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    });
    assert.deepEqual(size, [320, 50], 'the artwork is made at the banner size');
    await keepScreenshot(page, 'screen-home');

    // The first switch to an eligible tab shows the interstitial.
    let interstitial = false;
    await chooseTab(page, 'Video', async () => {
      interstitial = true;
      const ad = screen(page, 'AdPageViewController');
      const badge = ad.locator('[data-identifier="adBadge"] .text');
      assert.equal(await badge.textContent(), 'Ad');
      assert.equal(await badge.evaluate((text) => text.scrollWidth <= text.clientWidth), true, 'the badge is whole');
      const close = ad.locator('[data-identifier="closeButton"]');
      assert.equal(await close.getAttribute('role'), 'button');
      const box = await close.boundingBox();
      assert.ok(box.height >= 44 && box.width >= 44, `close ${JSON.stringify(box)}`);
      assert.equal(await close.locator('.title').textContent(), 'Close');
      await keepScreenshot(page, 'screen-interstitial');
    });
    assert.ok(interstitial, 'the interstitial was shown');
  });

  test('alert and action sheet buttons are at least 44 points high, one, three or more of them', async () => {
    const tall = async (count) => {
      const heights = await alertButtonHeights(page);
      assert.equal(heights.length, count);
      assert.ok(heights.every((height) => height >= 44), `${count} buttons: ${heights}`);
    };
    await chooseTab(page, 'More');
    await screen(page, 'MoreViewController').getByText('Rate Us', { exact: true }).click();
    await page.locator('.alert-box').waitFor();
    await tall(3);
    await page.locator('.alert-box').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('.alert-box').waitFor({ state: 'detached' });

    await chooseTab(page, 'Video');
    await outlet(page, 'selectButton').click();
    await page.locator('.alert-box.sheet-style').waitFor();
    await tall(3);
    await keepScreenshot(page, 'screen-action-sheet');
    await page.locator('.alert-box').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('.alert-box').waitFor({ state: 'detached' });

    await chooseTab(page, 'Stickers');
    await outlet(page, 'customStickersButton').click();
    await screen(page, 'CustomStickersPackageViewController').waitFor();
    await outlet(page, 'nextButton').click();
    await page.locator('.alert-box').waitFor();
    await tall(1);
    await keepScreenshot(page, 'screen-alert');
    await page.locator('.alert-box').getByRole('button', { name: 'Ok' }).click();
    await page.locator('.alert-box').waitFor({ state: 'detached' });
  });

  test('a tap anywhere on a custom sticker package card chooses it', async () => {
    await screen(page, 'CustomStickersPackageViewController').waitFor();
    const chosen = (d, name) => findNode(findNode(d.tree, byOutlet(name)), byOutlet('selectionButton'))?.selected === true;
    const before = refusals.length;
    await outlet(page, 'personalPackageView').getByText('Personal', { exact: true }).click();
    await waitForTree(page, (d) => chosen(d, 'personalPackageView'));
    const card = await outlet(page, 'businessPackageView').boundingBox();
    await page.mouse.click(card.x + card.width / 2, card.y + card.height - 6);
    await waitForTree(page, (d) => chosen(d, 'businessPackageView') && !chosen(d, 'personalPackageView'));
    assert.deepEqual(refusals.slice(before), [], 'no tap refused');
    await keepScreenshot(page, 'screen-custom-stickers');
    await outlet(page, 'nextButton').click();
    await shows('StickerFormViewController', 'screen-sticker-form');
    await backFrom('StickerFormViewController');
    await backFrom('CustomStickersPackageViewController');
    await screen(page, 'StickerViewController').waitFor();
  });

  test('the search field has the keyboard every time the Search screen shows it', async () => {
    await chooseTab(page, 'Home');
    const searchInput = screen(page, 'SearchViewController').locator('[data-identifier="searchField"] input');
    const focusedInSearch = () => searchInput.evaluate((input) => document.activeElement === input);
    for (let visit = 1; visit <= 3; visit++) {
      await screen(page, 'HomeViewController').locator('[data-identifier="searchField"]').click();
      await screen(page, 'SearchViewController').waitFor();
      await page.waitForFunction(() => document.activeElement?.closest('[data-screen="SearchViewController"]'));
      assert.equal(await focusedInSearch(), true, `visit ${visit}`);
      // Typed keys go where the keyboard is; return searches.
      const query = ['Tele', 'News', 'Cry'][visit - 1];
      await page.keyboard.type(query);
      await waitForTree(page, (d) => findNode(screenNode(d, 'SearchViewController'), byOutlet('searchField'))?.text === query);
      await page.keyboard.press('Enter');
      await waitForTree(page, (d) => findNode(screenNode(d, 'SearchViewController'), byOutlet('tableView'))
        ?.rowsPerSection?.[0] > 0);
      if (visit === 1) await keepScreenshot(page, 'screen-search');
      // Away to another tab and back: the screen appears again and so does the keyboard.
      await tab(page, 'More').click();
      await screen(page, 'MoreViewController').waitFor();
      await tab(page, 'Home').click();
      await page.waitForFunction(() => document.activeElement?.closest('[data-screen="SearchViewController"]'));
      await backFrom('SearchViewController');
      await waitForTree(page, (d) => !screenNode(d, 'SearchViewController'));
    }
  });

  test("the house ads' texts lie inside their artwork, whatever face draws them", async () => {
    const folder = path.join(repository, 'resources', 'ads');
    const drawings = readdirSync(folder).filter((name) => name.endsWith('.svg'));
    assert.ok(drawings.length >= 4);
    const probe = await browser.newPage();
    for (const name of drawings) {
      for (const face of ['Arial', 'DejaVu Sans', 'monospace']) {
        const svg = readFileSync(path.join(folder, name), 'utf8').replaceAll('Montserrat, Arial, sans-serif', face);
        await probe.setContent(`<!doctype html><body style="margin:0">${svg}</body>`);
        const outside = await probe.evaluate(() => {
          const [, , width, height] = document.querySelector('svg').getAttribute('viewBox').split(' ').map(Number);
          return [...document.querySelectorAll('text')].filter((text) => {
            const box = text.getBBox();
            return box.x < 8 || box.y < 0 || box.x + box.width > width - 8 || box.y + box.height > height;
          }).map((text) => text.textContent);
        });
        assert.deepEqual(outside, [], `${name} in ${face}`);
      }
    }
    await probe.close();
  });

  test('the page serves its own faces: Inter for the system font, Noto Emoji for emoji', async () => {
    const faces = await page.evaluate(async () => ({
      inter: (await document.fonts.load('700 16px Inter', 'Wrenfold')).map((face) => face.family),
      emoji: (await document.fonts.load('16px "Noto Emoji"', '👉')).map((face) => face.family),
      tab: getComputedStyle(document.querySelector('.k-tabBar .tab-title')).fontFamily,
    }));
    assert.deepEqual(faces.inter, ['Inter']);
    assert.deepEqual(faces.emoji, ['Noto Emoji']);
    assert.match(faces.tab, /^"?Inter"?,/);
    // The demo stickers are drawings, with no text for a missing emoji face to leave empty.
    const images = path.join(repository, 'resources', 'images');
    const stickers = readdirSync(images).filter((name) => /^(utyaduck|hotcherry|mrcat)-\d+\.svg$/.test(name));
    assert.equal(stickers.length, 23);
    for (const name of stickers) assert.doesNotMatch(readFileSync(path.join(images, name), 'utf8'), /<text/, name);
  });

  test('one screenshot per screen', async () => {
    await chooseTab(page, 'Home');
    await screen(page, 'HomeViewController').locator('[data-identifier="tableView"]').getByText('News', { exact: true }).click();
    await shows('ChannelListViewController', 'screen-channel-list');
    await backFrom('ChannelListViewController');
    await outlet(page, 'addButton').click();
    await shows('AddChannelViewController', 'screen-add-channel');
    await outlet(page, 'showRequestsButton').click();
    await shows('ChannelRequestStatusViewController', 'screen-request-status');
    await backFrom('ChannelRequestStatusViewController');
    await backFrom('AddChannelViewController');
    await screen(page, 'HomeViewController').waitFor();

    await chooseTab(page, 'Video');
    await keepScreenshot(page, 'screen-video');
    await chooseTab(page, 'Stickers');
    await keepScreenshot(page, 'screen-stickers');
    await screen(page, 'StickerViewController').getByText('Mr. Cat', { exact: true }).click();
    await waitForTree(page, (d) => topScreen(d).class === 'StickerDisplayViewController');
    await keepScreenshot(page, 'screen-sticker-pack');
    await outlet(page, 'closeButton').click();
    await chooseTab(page, 'More');
    await keepScreenshot(page, 'screen-more');
    assert.deepEqual(problems, []);
  });
});
