// Measures, in a 390 × 844 browser window (the phone scaled to fit it), the time from a
// person's click to the drawing of the first tree document that shows its result: tab
// switches between Home and More (tabs that never show an interstitial), pushes of a
// category's channel list from Home and the back button's pops. The clicks are real mouse
// clicks; the time runs, in the page's own clock, from the browser's click event to the page
// having drawn that document.
//   node click-latency.js <wrenfold> [rounds]

import { launchBrowser, startServing } from '../../tests/browser/harness.js';
import { summary } from './summary.js';

const [wrenfold, roundsText] = process.argv.slice(2);
const ROUNDS = Number(roundsText ?? 200);

// Waits in the page for the first drawn document for which the named condition holds and
// gives the time from the last click to its drawing.
function clickToDrawn(page, condition) {
  return page.evaluate(async ({ kind, value }) => {
    const find = (node, match) => {
      if (!node) return null;
      if (match(node)) return node;
      for (const child of node.subviews ?? []) {
        const found = find(child, match);
        if (found) return found;
      }
      return null;
    };
    const holds = (d) => {
      if (kind === 'tab') return find(d.tree, (n) => n.kind === 'tabBar')?.items.find((i) => i.selected)?.title === value;
      return find(d.tree, (n) => n.screen?.kind === 'navigation' && !n.hidden)?.screen.depth === value;
    };
    const state = window.wrenfold;
    for (;;) {
      const shown = window.drawings.find((drawing) => drawing.at >= window.lastClickAt && holds(drawing.document));
      if (shown) {
        window.drawings = [];
        return shown.at - window.lastClickAt;
      }
      await state.whenRendered(state.renderedVersion + 1);
    }
  }, condition);
}

const app = await startServing(wrenfold, [], {
  WRENFOLD_MEDIA_PLAYBACK: 'instant', WRENFOLD_TRACKING_ANSWER: 'denied', WRENFOLD_NOTIFICATIONS_ANSWER: 'granted',
});
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(app.address);
  await page.locator('.k-tabBar').waitFor({ timeout: 120000 });
  await page.locator('[data-screen="HomeViewController"] [data-identifier="tableView"] .k-tableCell').first().waitFor();
  // Every document drawn, with the time it was drawn; the time of the last click.
  await page.evaluate(() => {
    const state = window.wrenfold;
    window.drawings = [];
    (async () => {
      for (;;) {
        await state.whenRendered(state.renderedVersion + 1);
        window.drawings.push({ at: state.renderedAt, document: state.document });
      }
    })();
    document.addEventListener('click', (event) => { window.lastClickAt = event.timeStamp; }, true);
  });
  const tabButton = (title) => page.locator('.k-tabBar .tab', { hasText: title });
  const times = { tab: [], push: [], pop: [] };
  for (let round = 0; round < ROUNDS; round++) {
    await tabButton('More').click();
    times.tab.push(await clickToDrawn(page, { kind: 'tab', value: 'More' }));
    await tabButton('Home').click();
    times.tab.push(await clickToDrawn(page, { kind: 'tab', value: 'Home' }));
    await page.locator('[data-screen="HomeViewController"] [data-identifier="tableView"]')
      .getByText('News', { exact: true }).click();
    times.push.push(await clickToDrawn(page, { kind: 'depth', value: 2 }));
    await page.locator('[data-screen="ChannelListViewController"] [data-identifier="backButton"]').click();
    times.pop.push(await clickToDrawn(page, { kind: 'depth', value: 1 }));
  }
  const scale = await page.evaluate(() => window.wrenfold.layout().scale);
  console.log(`At 390 × 844 (the phone drawn at ${scale.toFixed(3)}), ${ROUNDS} rounds:`);
  summary('Tab switch click to drawn', times.tab);
  summary('Push click to drawn', times.push);
  summary('Back (pop) click to drawn', times.pop);
} finally {
  await browser.close();
  await app.stop();
}
