// The window fits the browser it is in: at a phone's size, a laptop's and a desktop's, the
// whole phone shows without scrolling, scaled no larger than 1:1 below a large viewport, the
// side panel beside it or collapsed behind a control; every control drawn on Home, a pushed
// screen and an alert lies inside the viewport and takes a click, and clicks land on the
// views drawn under them.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  chooseTab, findNode, keepScreenshot, launchBrowser, screen, startApplication, tab, waitForTree,
} from './harness.js';
import { pageLayout } from '../../shell/page/viewport.js';

const VIEWPORTS = [
  { width: 390, height: 844, panel: 'collapsed' },
  { width: 1280, height: 800, panel: 'beside' },
  { width: 1920, height: 1080, panel: 'beside' },
];

const screenNode = (document, className) => findNode(document.tree, (n) => n.screen?.class === className);
const topScreen = (document) => document.screens.at(-1);

// Every control drawn in `scope` (a selector): buttons, tappable views, cells, fields, tabs,
// alert buttons. A control is drawn when some part of it shows through the views that clip
// it. Reports those whose shown part leaves the viewport and those where a click at the
// middle of that part would reach another element.
function drawnControls(scope) {
  const selector = '.v.tappable, .k-button, .k-tableCell, .k-collectionCell, .k-textField, .k-tabBar .tab, ' +
    '.alert-action, .share-finish, .picker-cancel, #side-toggle';
  const shownPart = (element) => {
    let [left, top, right, bottom] = (({ left, top, right, bottom }) => [left, top, right, bottom])(element.getBoundingClientRect());
    // The views and panels that clip it; the page itself clips nothing (what it hides is out
    // of view).
    for (let clip = element.parentElement; clip && clip !== document.body; clip = clip.parentElement) {
      const style = getComputedStyle(clip);
      if (style.display === 'none' || style.visibility === 'hidden') return null;
      if (style.overflow === 'visible' && clip.id !== 'phone') continue;
      const box = clip.getBoundingClientRect();
      left = Math.max(left, box.left); top = Math.max(top, box.top);
      right = Math.min(right, box.right); bottom = Math.min(bottom, box.bottom);
    }
    return right - left >= 1 && bottom - top >= 1 ? { left, top, right, bottom } : null;
  };
  const name = (element) => element.dataset?.identifier ?? element.textContent.trim().slice(0, 30) ?? element.className;
  const report = { count: 0, outside: [], covered: [] };
  for (const root of document.querySelectorAll(scope)) {
    for (const element of root.querySelectorAll(selector)) {
      if (getComputedStyle(element).display === 'none' || element.getClientRects().length === 0) continue;
      const part = shownPart(element);
      if (!part) continue;
      report.count += 1;
      if (part.left < -0.5 || part.top < -0.5 || part.right > innerWidth + 0.5 || part.bottom > innerHeight + 0.5) {
        report.outside.push(name(element));
        continue;
      }
      const hit = document.elementFromPoint((part.left + part.right) / 2, (part.top + part.bottom) / 2);
      if (!hit || !element.contains(hit)) report.covered.push(`${name(element)} (under ${hit?.className ?? 'nothing'})`);
    }
  }
  return report;
}

describe('the window fits the viewport', () => {
  let app;
  let browser;

  before(async () => {
    app = await startApplication();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await app?.stop(), 0);
  });

  test('the layout rule: 1:1 at most below a large viewport, the panel beside the phone when it fits', () => {
    const window = { width: 390, height: 844 };
    const cases = [
      [{ width: 390, height: 844 }, 'collapsed', (s) => s < 1 && s > 0.9],
      [{ width: 1280, height: 800 }, 'beside', (s) => Math.abs(s - (800 - 32) / 864) < 1e-9],
      [{ width: 1920, height: 1080 }, 'beside', (s) => s === 1],
      [{ width: 2560, height: 1440 }, 'beside', (s) => s > 1.3 && 864 * s <= 1440 - 32],
      [{ width: 800, height: 900 }, 'beside', (s) => s === 1],
      [{ width: 430, height: 932 }, 'collapsed', (s) => s === 1],
      [{ width: 320, height: 480 }, 'collapsed', (s) => 844 * s <= 480 - 36 && 390 * s <= 320],
    ];
    for (const [viewport, panel, scaleIsRight] of cases) {
      const layout = pageLayout(viewport, window);
      assert.equal(layout.panel, panel, JSON.stringify(viewport));
      assert.ok(scaleIsRight(layout.scale), `${JSON.stringify(viewport)}: scale ${layout.scale}`);
    }
  });

  for (const viewport of VIEWPORTS) {
    const size = `${viewport.width}x${viewport.height}`;
    test(`${size}: Home, a pushed screen and an alert are whole, in view and take clicks`, async () => {
      const page = await browser.newPage({ viewport });
      const problems = [];
      const missing = [];
      page.on('pageerror', (error) => problems.push(error.message));
      page.on('response', (response) => { if (response.status() === 404) missing.push(response.url()); });
      await page.goto(app.address);
      await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
      await chooseTab(page, 'Home');
      // Home with its list and its banner.
      await waitForTree(page, (d) => {
        const home = screenNode(d, 'HomeViewController');
        const list = findNode(home ?? {}, (n) => n.identifier === 'tableView');
        return list && !list.hidden && findNode(home, (n) => n.kind === 'bannerAd')?.link;
      });

      const layout = await page.evaluate(() => window.wrenfold.layout());
      assert.equal(layout.panel, viewport.panel);
      assert.ok(layout.scale <= 1 && layout.scale > 0.85, `scale ${layout.scale}`);
      if (viewport.width === 1920) assert.equal(layout.scale, 1);
      const phone = await page.locator('#phone').boundingBox();
      assert.ok(phone.x >= 0 && phone.y >= 0 && phone.x + phone.width <= viewport.width + 0.5 &&
        phone.y + phone.height <= viewport.height + 0.5, `the phone ${JSON.stringify(phone)} is in view`);
      assert.ok(Math.abs(phone.width / phone.height - 390 / 844) < 0.001, 'the phone keeps its proportions');
      const scrolls = await page.evaluate(() => [document.scrollingElement.scrollWidth > innerWidth,
        document.scrollingElement.scrollHeight > innerHeight]);
      assert.deepEqual(scrolls, [false, false], 'nothing to scroll to');

      const check = async (scope, least) => {
        const report = await page.evaluate(drawnControls, scope);
        assert.deepEqual(report.outside, [], `${scope}: controls outside the viewport`);
        assert.deepEqual(report.covered, [], `${scope}: controls a click cannot reach`);
        assert.ok(report.count >= least, `${scope}: ${report.count} controls drawn`);
      };
      await check('#window, #side', 8);
      await keepScreenshot(page, `viewport-${size}-home`);

      // A pushed screen, reached and left by clicks: the category row and the back button.
      await screen(page, 'HomeViewController').locator('[data-identifier="tableView"]')
        .getByText('Crypto', { exact: true }).click();
      const pushed = await waitForTree(page, (d) => screenNode(d, 'ChannelListViewController'));
      assert.equal(findNode(screenNode(pushed, 'ChannelListViewController'), (n) => n.identifier === 'titleLabel').text,
        'Crypto');
      await screen(page, 'ChannelListViewController').locator('[data-identifier="tableView"] .k-tableCell').first().waitFor();
      await check('#window', 5);
      await keepScreenshot(page, `viewport-${size}-pushed`);
      await screen(page, 'ChannelListViewController').locator('[data-identifier="backButton"]').click();
      await waitForTree(page, (d) => !screenNode(d, 'ChannelListViewController'));

      // An alert of three buttons, closed by a click on its last.
      await chooseTab(page, 'More');
      await screen(page, 'MoreViewController').getByText('Rate Us', { exact: true }).click();
      await page.locator('.alert-box').waitFor();
      await check('.k-alert', 3);
      await keepScreenshot(page, `viewport-${size}-alert`);
      await page.locator('.alert-box').getByRole('button', { name: 'Cancel' }).click();
      await waitForTree(page, (d) => topScreen(d).kind !== 'alert');
      await tab(page, 'Home').click();
      await screen(page, 'HomeViewController').waitFor();

      if (viewport.panel === 'collapsed') {
        const toggle = page.locator('#side-toggle');
        assert.equal(await page.locator('#handoff-list').isVisible(), false, 'the panel starts collapsed');
        await toggle.click();
        assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
        assert.equal(await page.locator('#handoffs').isVisible(), true);
        await toggle.click();
        assert.equal(await page.locator('#handoffs').isVisible(), false);
      } else {
        assert.equal(await page.locator('#side-toggle').isVisible(), false);
        const side = await page.locator('#side').boundingBox();
        assert.ok(side.x >= phone.x + phone.width, 'the panel is beside the phone');
      }
      assert.deepEqual(missing, [], 'no address answered 404 (the icon is named under the token)');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
