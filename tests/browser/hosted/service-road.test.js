// The application on a shared directory: two applications (two devices, two data folders)
// against one `wrenfold serve` on a throw-away PostgreSQL. Device A proposes a channel, the
// operator approves it with `wrenfold approve --server`, device B lists it after a new launch
// and proposing it again is refused; a push from the operator reaches both. With the service
// stopped, a launch shows code 4 and Retry succeeds once it is back; a running application
// shows "Error" for a submission meanwhile, and the same submission succeeds afterwards.
//
// Needs a PostgreSQL cluster in the PG* variables (run-hosted.sh runs it inside pg_virtualenv).

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import {
  findNode, keepScreenshot, launchBrowser, openWindow, outlet, repository, screen, startServing, tab, waitForTree,
} from '../harness.js';

const binary = process.env.WRENFOLD_BINARY ?? path.join(repository, 'build', 'asan', 'shell', 'wrenfold');
const run = promisify(execFile);

const CATEGORY = 'Technology';
const ROAD = { username: 'wrenfoldsharedroad', title: 'Shared Road Channel' };
const OUTAGE = { username: 'wrenfoldoutage', title: 'Outage Channel' };
const THANKS_TITLE = 'Thank you';
const DUPLICATE = 'Channel already exist or requested, please try again with different channel.';
const MAINTENANCE = 'We’re sorry for the inconvenience,\nthe App is on maintenance for the next 30min, please try '
  + 'again later.\n(code: ';

// Telegram's preview pages of the channels above, on loopback.
function startPageServer() {
  const server = http.createServer((request, response) => {
    const channel = [ROAD, OUTAGE].find((c) => request.url === `/${c.username}`);
    if (!channel) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!DOCTYPE html><html><body><div class="tgme_page">
<div class="tgme_page_title"><span dir="auto">${channel.title}</span></div>
<div class="tgme_page_extra">1 234 subscribers</div></div></body></html>`);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// `wrenfold serve` on `database`; resolves to { url, stop() }.
function startService(database, listen = '127.0.0.1:0') {
  const child = spawn(binary, ['serve', '--listen', listen, '--database', `dbname=${database}`],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`wrenfold serve did not start: ${errors}`)), 60000);
    exited.then((code) => reject(new Error(`wrenfold serve ended (${code}): ${errors}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /listening on (http:\/\/[0-9.]+:\d+)/.exec(out);
      if (!match) return;
      clearTimeout(timer);
      resolve({
        url: match[1],
        async stop() {
          child.kill('SIGTERM');
          await exited;
        },
      });
    });
  });
}

const screenNode = (document, className) => findNode(document.tree, (n) => n.screen?.class === className);
const viewIn = (node, identifier) => findNode(node, (n) => n.identifier === identifier);
const onTabBar = (document) => document.screens[0]?.class === 'TabBarViewController';
const alertOf = (document) => findNode(document.tree, (n) => n.kind === 'alert');
const topScreenIs = (document, className) => {
  const stack = findNode(document.tree, (n) => n.screen?.kind === 'navigation');
  return Boolean(stack && findNode(stack, (n) => n.screen?.class === className));
};
const inScreen = (page, className, identifier) => screen(page, className).locator(`[data-identifier="${identifier}"]`).first();

// The categories Home lists, as "name count".
async function homeCategories(page) {
  await tab(page, 'Home').click();
  const home = await waitForTree(page, (d) => {
    const table = viewIn(screenNode(d, 'HomeViewController'), 'tableView');
    return table && !table.hidden && table.subviews?.some((n) => n.kind === 'tableCell');
  }, 60000);
  return (viewIn(screenNode(home, 'HomeViewController'), 'tableView').subviews ?? [])
    .filter((n) => n.kind === 'tableCell')
    .map((cell) => `${viewIn(cell, 'titleLabel')?.text} ${viewIn(cell, 'countLabel')?.text}`);
}

// Proposes `channel` under CATEGORY from Home; resolves to the alert that answers.
async function propose(page, link, channel) {
  await tab(page, 'Home').click();
  await screen(page, 'HomeViewController').waitFor();
  await inScreen(page, 'HomeViewController', 'addButton').click();
  await screen(page, 'AddChannelViewController').waitFor();
  await inScreen(page, 'AddChannelViewController', 'channelTextField').locator('input').fill(link);
  await inScreen(page, 'AddChannelViewController', 'addButton').click();
  await waitForTree(page, (d) => viewIn(viewIn(screenNode(d, 'AddChannelViewController'), 'previewView'), 'titleLabel')
    ?.text === channel.title);
  await inScreen(page, 'AddChannelViewController', 'selectCategoryButton').click();
  await screen(page, 'CategorySelectionViewController').getByText(CATEGORY, { exact: true }).click();
  await waitForTree(page, (d) => topScreenIs(d, 'AddChannelViewController'));
  return confirm(page);
}

async function confirm(page) {
  await inScreen(page, 'AddChannelViewController', 'confirmButton').click();
  return alertOf(await waitForTree(page, (d) => alertOf(d), 60000));
}

async function dismissAlert(page, title) {
  await page.locator('.alert-box button', { hasText: title }).click();
  await waitForTree(page, (d) => !alertOf(d));
}

async function backToHome(page) {
  await inScreen(page, 'AddChannelViewController', 'backButton').click();
  await waitForTree(page, (d) => topScreenIs(d, 'HomeViewController'));
}

describe('the application on a shared directory', () => {
  const database = `wrenfold_road_${process.pid}_${Date.now()}`;
  const folders = {};
  const apps = {};
  const windows = {};
  let service;
  let operatorToken;
  let pages;
  let browser;

  // The application of `device` (its own data folder, kept across launches) on the service.
  async function launch(device) {
    folders[device] ??= mkdtempSync(path.join(tmpdir(), `wrenfold-${device}-`));
    apps[device] = await startServing('/usr/bin/env', [`WRENFOLD_DATA_DIR=${folders[device]}`,
      'WRENFOLD_MEDIA_PLAYBACK=instant', 'WRENFOLD_TRACKING_ANSWER=denied', 'WRENFOLD_NOTIFICATIONS_ANSWER=granted',
      binary, '--server', service.url]);
    windows[device] = await openWindow(browser, apps[device].address);
    return windows[device].page;
  }
  async function stopApp(device) {
    await windows[device]?.page.close();
    if (apps[device]) assert.equal(await apps[device].stop(), 0, `${device} ends cleanly`);
    delete apps[device];
    delete windows[device];
  }
  const operator = (...args) => run(binary, [...args, '--server', service.url],
    { env: { ...process.env, WRENFOLD_OPERATOR_TOKEN: operatorToken } });
  const link = (channel) => `http://127.0.0.1:${pages.address().port}/${channel.username}`;

  before(async () => {
    await run('psql', ['-X', '-q', '-d', 'postgres', '-c', `CREATE DATABASE ${database}`]);
    operatorToken = (await run(binary, ['serve', '--new-operator-token', '--database', `dbname=${database}`]))
      .stdout.trim();
    service = await startService(database);
    const seed = async (target, file, type) => {
      const answer = await fetch(`${service.url}${target}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${operatorToken}`, 'Content-Type': type },
        body: readFileSync(path.join(repository, 'resources', file)),
      });
      assert.equal(answer.status, 200, await answer.text());
    };
    await seed('/v1/import', 'demo-directory.json', 'application/json');
    await seed('/v0/b/wrenfold/o?name=config%2Fadmin.json', 'storage/config/admin.json', 'application/json');
    pages = await startPageServer();
    browser = await launchBrowser();
  });

  after(async () => {
    for (const device of Object.keys(apps)) await apps[device].stop();
    await browser?.close();
    await service?.stop();
    pages?.close();
    for (const folder of Object.values(folders)) rmSync(folder, { recursive: true, force: true });
    await run('psql', ['-X', '-q', '-d', 'postgres', '-c', `DROP DATABASE IF EXISTS ${database} WITH (FORCE)`])
      .catch(() => {});
  });

  test('two devices list the same directory', async () => {
    const a = await homeCategories(await launch('A'));
    const b = await homeCategories(await launch('B'));
    const demo = JSON.parse(readFileSync(path.join(repository, 'resources', 'demo-directory.json'), 'utf8'));
    assert.equal(a.length, Object.keys(demo.categories).length);
    assert.deepEqual(b, a);
    await keepScreenshot(windows.A.page, 'hosted-home');
  });

  test('A proposes, the operator approves, B lists it after a new launch and proposing it again is refused',
    async () => {
      const thanks = await propose(windows.A.page, link(ROAD), ROAD);
      assert.equal(thanks.title, THANKS_TITLE);
      await dismissAlert(windows.A.page, 'OK');
      await backToHome(windows.A.page);

      const listing = (await operator('requests')).stdout;
      const line = listing.split('\n').find((l) => l.includes(link(ROAD)));
      assert.ok(line, listing);
      assert.match(line, /pending/);
      const [key] = line.trim().split(/\s+/);
      assert.match((await operator('approve', key)).stdout, /approved/);

      await stopApp('B');
      const page = await launch('B');
      await homeCategories(page);
      await inScreen(page, 'HomeViewController', 'tableView').getByText(CATEGORY, { exact: true }).click();
      await waitForTree(page, (d) => {
        const table = viewIn(screenNode(d, 'ChannelListViewController'), 'tableView');
        return (table?.subviews ?? []).some((cell) => viewIn(cell, 'usernameLabel')?.text === `@${ROAD.username}`);
      }, 60000);
      await keepScreenshot(page, 'hosted-listed-on-b');
      await inScreen(page, 'ChannelListViewController', 'backButton').click();

      const refusal = await propose(page, link(ROAD), ROAD);
      assert.equal(refusal.title, 'Error');
      assert.equal(refusal.message, DUPLICATE);
      await dismissAlert(page, 'Ok');
      await backToHome(page);
      const requests = (await operator('requests')).stdout.split('\n').filter((l) => l.includes(link(ROAD)));
      assert.equal(requests.length, 1, 'nothing more was written');
    });

  test("a push from the operator reaches both devices", async () => {
    const sent = await operator('push', 'Fresh channels', 'Five more in Technology');
    assert.equal(sent.stderr, '');
    // Both devices at once: a banner shows for a few seconds, then goes by itself.
    await Promise.all(['A', 'B'].map(async (device) => {
      const { page } = windows[device];
      const shown = await waitForTree(page, (d) => findNode(d.tree, (n) => n.kind === 'notificationBanner'), 60000);
      const banner = findNode(shown.tree, (n) => n.kind === 'notificationBanner');
      assert.equal(banner.title, 'Fresh channels', device);
      assert.equal(banner.body, 'Five more in Technology', device);
      await waitForTree(page, (d) => !findNode(d.tree, (n) => n.kind === 'notificationBanner'), 60000);
    }));
  });

  test('with the service stopped a submission shows "Error" and succeeds once it is back, without a restart',
    async () => {
      const { port } = new URL(service.url);
      await service.stop();
      const failed = await propose(windows.A.page, link(OUTAGE), OUTAGE);
      assert.equal(failed.title, 'Error');
      await keepScreenshot(windows.A.page, 'hosted-submission-offline');
      await dismissAlert(windows.A.page, 'Ok');

      service = await startService(database, `127.0.0.1:${port}`);
      const thanks = await confirm(windows.A.page);
      assert.equal(thanks.title, THANKS_TITLE);
      await dismissAlert(windows.A.page, 'OK');
      await backToHome(windows.A.page);
      const listing = (await operator('requests')).stdout;
      assert.equal(listing.split('\n').filter((l) => l.includes(link(OUTAGE))).length, 1, listing);
    });

  test('with the service stopped a launch shows code 4, and Retry succeeds once it is back', async () => {
    const { port } = new URL(service.url);
    await service.stop();
    const page = await launch('C');
    const failed = await waitForTree(page, (d) => {
      const label = findNode(d.tree, (n) => n.identifier === 'errorLabel');
      return label && !label.hidden && label.text?.startsWith(MAINTENANCE);
    }, 60000);
    assert.equal(findNode(failed.tree, (n) => n.identifier === 'errorLabel').text, `${MAINTENANCE}4)`);
    await keepScreenshot(page, 'hosted-maintenance');

    service = await startService(database, `127.0.0.1:${port}`);
    await outlet(page, 'retryButton').click();
    await waitForTree(page, onTabBar, 60000);
    assert.ok((await homeCategories(page)).length > 0);
    for (const device of Object.keys(windows)) assert.deepEqual(windows[device].problems, [], device);
  });
});
