// The page keeps its tree from the shell's change messages: after the first document, only
// changes come over the socket, and at every version the document the page drew from them is
// the whole document the shell serves. A change lost on the way brings the whole document
// again.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { currentTree, findNode, launchBrowser, openWindow, outlet, postEvent, startFixture, tab } from './harness.js';

const byOutlet = (name) => (node) => node.identifier === name;
const idOf = (document, name) => findNode(document.tree, byOutlet(name))?.id;
const kindId = (document, kind) => findNode(document.tree, (node) => node.kind === kind)?.id;

async function wholeTree(address) {
  return (await fetch(new URL('tree', address), { cache: 'no-store' })).json();
}

// Waits until the shell serves a version past `past` and the page has drawn it; both documents.
async function drawnAndWhole(page, address, past = 0) {
  for (;;) {
    const whole = await wholeTree(address);
    if (whole.version <= past) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      continue;
    }
    await page.waitForFunction((version) => window.wrenfold.renderedVersion >= version, whole.version);
    const drawn = await currentTree(page);
    if (drawn.version === whole.version) return { drawn, whole };
  }
}

describe('the page applies changes', () => {
  let server;
  let browser;

  before(async () => {
    server = await startFixture();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await server?.stop(), 0);
  });

  test('every drawn version equals the whole document, and only changes come after the first', async () => {
    const { page, problems } = await openWindow(browser, server.address);
    const kinds = [];
    page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => {
      kinds.push(JSON.parse(payload).type);
    }));
    // The page may have opened its socket before the listener: reopen it to count from the start.
    await page.reload();
    await page.waitForFunction(() => window.wrenfold?.renderedVersion > 0);

    const steps = [
      () => outlet(page, 'pushButton').click(),
      () => outlet(page, 'backButton').click(),
      () => tab(page, 'Other').click(),
      () => tab(page, 'Controls').click(),
      () => outlet(page, 'alertButton').click(),
      async () => postEvent(server.address, { type: 'alertAction', view: kindId(await currentTree(page), 'alert'), index: 0 }),
      () => outlet(page, 'nameField').locator('input').fill('Wren'),
      async () => postEvent(server.address, { type: 'scroll', view: idOf(await currentTree(page), 'tableView'), offset: [0, 1500] }),
      () => outlet(page, 'tableView').getByText('Row 40', { exact: true }).click(),
      () => outlet(page, 'toggle').click(),
    ];
    let previous = (await currentTree(page)).version;
    for (const step of steps) {
      await step();
      const { drawn, whole } = await drawnAndWhole(page, server.address, previous);
      assert.deepEqual(drawn, whole, `version ${whole.version}`);
      previous = whole.version;
    }
    assert.equal(kinds[0], 'document');
    assert.deepEqual(kinds.filter((kind) => kind === 'document'), ['document']);
    assert.ok(kinds.filter((kind) => kind === 'changes').length >= steps.length);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a lost change brings the whole document again', async () => {
    const page = await browser.newPage();
    const sent = [];
    let dropped = 0;
    await page.routeWebSocket(/\/socket$/, (socket) => {
      const shell = socket.connectToServer();
      socket.onMessage((message) => {
        sent.push(JSON.parse(message).type);
        shell.send(message);
      });
      shell.onMessage((message) => {
        // The first change after the document is lost on the way.
        if (JSON.parse(message).type === 'changes' && dropped === 0) {
          dropped += 1;
          return;
        }
        socket.send(message);
      });
    });
    await page.goto(server.address);
    await page.waitForFunction(() => window.wrenfold?.renderedVersion > 0);
    const before = await currentTree(page);
    await postEvent(server.address, { type: 'tap', view: idOf(before, 'toggle') });
    await postEvent(server.address, { type: 'tap', view: idOf(before, 'toggle') });
    const { drawn, whole } = await drawnAndWhole(page, server.address, before.version + 1);
    assert.equal(dropped, 1);
    assert.ok(sent.includes('document'), 'the page asked for the whole document');
    assert.deepEqual(drawn, whole);
    await page.close();
  });
});
