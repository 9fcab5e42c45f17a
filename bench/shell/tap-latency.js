// Measures the time from a tap to the page having drawn the tree that the tap produced, over
// 1,000 taps on table rows, in the page over each of its two lines to the shell, in the same
// run: its WebSocket (the event and its answer on the socket, the tree as changes) and the
// scripts' routes (the event POSTed, the whole tree as a server-sent event). Beside them a
// plain HTTP client that reads the server-sent events (what the shell itself costs) and the
// browser's own floor: one fetch of a small file the shell serves from memory. On Home with 40
// categories, also the bytes the socket carries per tap beside the size of the whole tree.
//   node tap-latency.js <wrenfold> <tap_latency_fixture_server>

import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { findNode, launchBrowser, openWindow, repository, startServing } from '../../tests/browser/harness.js';
import { summary } from './summary.js';

const TAPS = 1000;
const [wrenfold, fixtureServer] = process.argv.slice(2);

// Taps the given views in turn from the page and times each until its tree is drawn.
function tapInPage(page, views, count) {
  return page.evaluate(async ({ views, count }) => {
    const times = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      const reply = await window.wrenfold.send({ type: 'tap', view: views[i % views.length] });
      if (reply.status !== 200) throw new Error(`tap refused: ${JSON.stringify(reply.body)}`);
      await window.wrenfold.whenRendered(reply.body.version);
      times.push(performance.now() - start);
    }
    return times;
  }, { views, count });
}

// A directory like the demo one, with `count` categories of two channels each.
function directoryWith(count) {
  const demo = JSON.parse(readFileSync(path.join(repository, 'resources', 'demo-directory.json'), 'utf8'));
  const [icon] = Object.values(demo.categories).map((c) => c.icon);
  const categories = {};
  const channels = {};
  for (let i = 1; i <= count; i++) {
    categories[`category${i}`] = { title: `Category ${i}`, subtitle: `Channels of kind ${i}`, icon, timestamp: 1700000000 + i, order: i };
    for (let j = 1; j <= 2; j++) {
      channels[`channel-${i}-${j}`] = {
        username: `channel${i}x${j}`, categoryId: `category${i}`, origin: 'admin',
        shareLink: `https://t.me/channel${i}x${j}`, terms: [`Channel ${i}`], timestamp: 1700000000 + j, order: j,
      };
    }
  }
  return { ...demo, categories, channels };
}

// The median time of `count` fetches of the shell's colour table from the page: what any
// request costs this browser, whatever the server.
function browserFetchFloor(page, count) {
  return page.evaluate(async (count) => {
    const times = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await (await fetch('colors', { cache: 'no-store' })).text();
      times.push(performance.now() - start);
    }
    return times;
  }, count);
}

// A plain HTTP client of the shell: events posted on one kept-alive connection, tree
// documents read from the server-sent event stream on another.
class HttpClient {
  constructor(address) {
    this.base = new URL(address);
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    this.seen = 0;
    this.waiters = [];
    let buffer = '';
    this.stream = http.get({ host: this.base.hostname, port: this.base.port, path: `${this.base.pathname}events` }, (res) => {
      if (res.statusCode !== 200) this.fail(new Error(`the stream was answered ${res.statusCode}`));
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        buffer += chunk;
        for (let end = buffer.indexOf('\n\n'); end >= 0; end = buffer.indexOf('\n\n')) {
          const message = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const id = /^id: (\d+)$/m.exec(message);
          const data = /^data: (.*)$/m.exec(message);
          if (!id || !data) continue;
          JSON.parse(data[1]);
          this.seen = Number(id[1]);
          const waiting = this.waiters;
          this.waiters = waiting.filter((w) => w.version > this.seen);
          for (const w of waiting) if (w.version <= this.seen) w.resolve();
        }
      });
    });
    this.stream.on('error', (error) => this.fail(error));
  }

  // Ends every wait with `error` (the stream failed).
  fail(error) {
    this.failure = error;
    for (const w of this.waiters) w.reject(error);
    this.waiters = [];
  }

  post(event) {
    const body = JSON.stringify(event);
    return new Promise((resolve, reject) => {
      const request = http.request({
        host: this.base.hostname, port: this.base.port, path: `${this.base.pathname}event`, method: 'POST', agent: this.agent,
        headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
      }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => { text += chunk; });
        res.on('end', () => resolve(JSON.parse(text)));
      });
      request.on('error', reject);
      request.end(body);
    });
  }

  whenSeen(version) {
    if (this.seen >= version) return Promise.resolve();
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => this.waiters.push({ version, resolve, reject }));
  }

  async tap(views, count) {
    const times = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      const reply = await this.post({ type: 'tap', view: views[i % views.length] });
      if (!reply.applied) throw new Error(`tap refused: ${JSON.stringify(reply)}`);
      await this.whenSeen(reply.version);
      times.push(performance.now() - start);
    }
    return times;
  }

  close() {
    this.stream.destroy();
    this.agent.destroy();
  }
}

// The page's two lines to the shell: the address suffix that chooses each, and its name.
const TRANSPORTS = [
  { query: '', name: 'over the socket, as changes' },
  { query: '?transport=events', name: 'over POST and server-sent events, whole documents' },
];

// Counts the bytes of the socket messages the page receives.
function countSocketBytes(page) {
  const counter = { bytes: 0, messages: 0 };
  page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => {
    counter.bytes += Buffer.byteLength(payload);
    counter.messages += 1;
  }));
  return counter;
}

async function measureFixture(browser) {
  const server = await startServing(fixtureServer);
  try {
    for (const transport of TRANSPORTS) {
      const { page } = await openWindow(browser, server.address + transport.query);
      const document = await page.evaluate(() => window.wrenfold.document);
      const rows = [3, 4].map((row) => findNode(document.tree, (n) => n.kind === 'tableCell' && n.indexPath?.[1] === row).id);
      await tapInPage(page, rows, 50);
      summary(`Fixture table row taps, in the page ${transport.name}`, await tapInPage(page, rows, TAPS));
      if (!transport.query) summary('The browser\'s floor, one fetch of a small served file', await browserFetchFloor(page, TAPS));
      await page.close();
    }

    const tree = await (await fetch(new URL('tree', server.address))).json();
    const rows = [3, 4].map((row) => findNode(tree.tree, (n) => n.kind === 'tableCell' && n.indexPath?.[1] === row).id);
    const client = new HttpClient(server.address);
    try {
      await client.tap(rows, 50);
      summary('Fixture table row taps, over HTTP and server-sent events', await client.tap(rows, TAPS));
    } catch (error) {
      console.log(`Fixture table row taps over HTTP: not measured (${error.message})`);
    } finally {
      client.close();
    }
  } finally {
    await server.stop();
  }
}

async function measureHome(browser) {
  const folder = mkdtempSync(path.join(tmpdir(), 'wrenfold-bench-'));
  const seed = path.join(folder, 'directory.json');
  writeFileSync(seed, JSON.stringify(directoryWith(40)));
  const config = JSON.parse(readFileSync(path.join(repository, 'resources', 'service-config.json'), 'utf8'));
  config.embedded.seed = seed;
  writeFileSync(path.join(folder, 'service-config.json'), JSON.stringify(config));
  const app = await startServing(wrenfold, [], {
    WRENFOLD_SERVICE_CONFIG: path.join(folder, 'service-config.json'),
    // The launch video over at once and the system's questions answered already.
    WRENFOLD_MEDIA_PLAYBACK: 'instant', WRENFOLD_TRACKING_ANSWER: 'denied', WRENFOLD_NOTIFICATIONS_ANSWER: 'granted',
  });
  try {
    for (const transport of TRANSPORTS) {
      const page = await browser.newPage({ viewport: { width: 800, height: 900 } });
      const received = countSocketBytes(page);
      await page.goto(app.address + transport.query);
      await page.waitForFunction(() => {
        const table = (function find(n) {
          if (n.identifier === 'tableView') return n;
          for (const c of n.subviews ?? []) { const f = find(c); if (f) return f; }
          return null;
        })(window.wrenfold?.document?.tree ?? {});
        return table && table.rowsPerSection?.[0] > 0;
      }, null, { timeout: 15000 }).catch(() => {});
      const response = await fetch(new URL('tree', app.address));
      const text = await response.text();
      const tree = JSON.parse(text);
      const table = findNode(tree.tree, (n) => n.identifier === 'tableView');
      const cells = [];
      findNode(table ?? {}, (n) => { if (n.kind === 'tableCell') cells.push(n.id); return false; });
      if (!transport.query) {
        console.log(`Home tree: ${Buffer.byteLength(text)} bytes with ${table?.rowsPerSection?.[0] ?? 0} categories listed ` +
          `(${cells.length} rows on screen): what POST and server-sent events carry per change`);
      }
      if (cells.length < 2) continue;
      const before = { ...received };
      // A row opens the category; the back control returns. Only the row taps are timed.
      const times = await page.evaluate(async ({ count, rows }) => {
        const found = (id) => (function find(n) {
          if (n.identifier === id) return n;
          for (const c of n.subviews ?? []) { const f = find(c); if (f) return f; }
          return null;
        })(window.wrenfold.document.tree);
        const out = [];
        for (let i = 0; i < count; i++) {
          const start = performance.now();
          const reply = await window.wrenfold.send({ type: 'tap', view: rows[i % rows.length] });
          await window.wrenfold.whenRendered(reply.body.version);
          out.push(performance.now() - start);
          const back = found('backButton');
          if (back) {
            const returned = await window.wrenfold.send({ type: 'tap', view: back.id });
            await window.wrenfold.whenRendered(returned.body.version);
          }
        }
        return out;
      }, { count: TAPS, rows: cells.slice(0, 2) });
      summary(`Home category row taps, in the page ${transport.name}`, times);
      if (!transport.query) {
        const taps = 2 * TAPS;
        console.log(`Home over the socket: ${Math.round((received.bytes - before.bytes) / taps)} bytes received per tap ` +
          `(changes and answer; ${taps} taps, a row and back)`);
      }
      await page.close();
    }
  } finally {
    await app.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

const browser = await launchBrowser();
try {
  await measureFixture(browser);
  await measureHome(browser);
} finally {
  await browser.close();
}
