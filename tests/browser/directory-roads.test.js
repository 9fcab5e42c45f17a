// The two roads of the directory in the browser, over channel pages served on loopback:
// browsing (Home → a category → rows showing "Loading..." and then the details read from
// the pages → a tap opens the channel in Telegram) and searching (type, return, results with
// their details → a tap opens the channel).

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  findNode, keepScreenshot, launchBrowser, openWindow, repository, screen, startServing, waitForTree,
} from './harness.js';

const binary = process.env.WRENFOLD_BINARY ?? path.join(repository, 'build', 'asan', 'shell', 'wrenfold');

const CATEGORY = 'Directory Road';
const UNAVAILABLE = 'Channel details not available, \nit may be removed';
// A one-pixel PNG for the avatars.
const AVATAR = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64');

// Channel pages in the shape of Telegram's, held back until release() so that the rows can
// be seen loading first. Any other path (the dead channel) is not found.
async function startPageServer() {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  const titles = { wrenfold_alpha: ['Alpha Channel', '1 234 subscribers'], wrenfold_beta: ['Beta Channel', '56 subscribers'] };
  const server = http.createServer(async (request, response) => {
    await released;
    const name = request.url.slice(1);
    if (titles[name]) {
      const { port } = server.address();
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!DOCTYPE html><html><body><div class="tgme_page">
<div class="tgme_page_photo"><img class="tgme_page_photo_image" src="http://127.0.0.1:${port}/avatar.png"></div>
<div class="tgme_page_title"><span dir="auto">${titles[name][0]}</span></div>
<div class="tgme_page_extra">${titles[name][1]}</div></div></body></html>`);
    } else if (name === 'avatar.png') {
      response.writeHead(200, { 'Content-Type': 'image/png' });
      response.end(AVATAR);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, release, port: server.address().port };
}

// A service configuration whose store is seeded with the demo directory's stickers and a
// directory of its own: two categories, three channels whose pages are on the page server.
function writeDirectory(folder, port) {
  const demo = JSON.parse(readFileSync(path.join(repository, 'resources', 'demo-directory.json'), 'utf8'));
  const category = (title, order) => ({ title, subtitle: `${title} channels`, icon: '', timestamp: 1700000000, order });
  const channel = (username, categoryId, terms, order) => ({
    username, categoryId, terms, order, origin: 'admin', timestamp: 1700000000,
    shareLink: `http://127.0.0.1:${port}/${username}`,
  });
  const directory = {
    ...demo,
    categories: { road: category(CATEGORY, 1), elsewhere: category('Elsewhere', 2) },
    channels: {
      a: channel('wrenfold_alpha', 'road', ['Alpha', 'Wrenfold'], 1),
      g: channel('wrenfold_gone', 'road', ['Gone'], 2),
      b: channel('wrenfold_beta', 'elsewhere', ['Alphabet'], 3),
    },
  };
  const seed = path.join(folder, 'directory.json');
  writeFileSync(seed, JSON.stringify(directory));
  const config = JSON.parse(readFileSync(path.join(repository, 'resources', 'service-config.json'), 'utf8'));
  config.embedded.seed = seed;
  const file = path.join(folder, 'service-config.json');
  writeFileSync(file, JSON.stringify(config));
  return file;
}

const screenNode = (document, className) => findNode(document.tree, (n) => n.screen?.class === className);
const viewIn = (node, identifier) => findNode(node, (n) => n.identifier === identifier);
// The rows a screen's table shows, in order: title, username, member line and avatar.
function rowsOf(document, className) {
  const table = viewIn(screenNode(document, className), 'tableView');
  return (table?.subviews ?? []).filter((n) => n.kind === 'tableCell')
    .sort((a, b) => a.indexPath[1] - b.indexPath[1])
    .map((cell) => ({
      title: viewIn(cell, 'titleLabel')?.text,
      username: viewIn(cell, 'usernameLabel')?.text,
      members: viewIn(cell, 'membersLabel')?.text,
      avatar: viewIn(cell, 'iconImageView')?.image,
    }));
}
const openedTelegram = (document, username) => document.handOffs.some(
  (h) => h.kind === 'open' && h.address === `tg://resolve?domain=${username}`);

describe('the directory roads', () => {
  let pages;
  let folder;
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    pages = await startPageServer();
    folder = mkdtempSync(path.join(tmpdir(), 'wrenfold-directory-'));
    const config = writeDirectory(folder, pages.port);
    // The launch video over at once and the system's questions answered already.
    app = await startServing('/usr/bin/env', [`WRENFOLD_SERVICE_CONFIG=${config}`, 'WRENFOLD_MEDIA_PLAYBACK=instant',
      'WRENFOLD_TRACKING_ANSWER=denied', 'WRENFOLD_NOTIFICATIONS_ANSWER=granted', binary]);
    browser = await launchBrowser();
    ({ page, problems } = await openWindow(browser, app.address));
  });

  after(async () => {
    await browser?.close();
    if (app) assert.equal(await app.stop(), 0, 'wrenfold ends cleanly');
    pages?.release();
    pages?.server.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('browsing: a category lists its channels loading, then with their details; a tap opens Telegram', async () => {
    const home = await waitForTree(page, (d) => {
      const table = viewIn(screenNode(d, 'HomeViewController'), 'tableView');
      return table && !table.hidden && table.subviews?.some((n) => n.kind === 'tableCell');
    });
    const categories = (viewIn(screenNode(home, 'HomeViewController'), 'tableView').subviews ?? [])
      .filter((n) => n.kind === 'tableCell')
      .map((cell) => `${viewIn(cell, 'titleLabel')?.text} ${viewIn(cell, 'countLabel')?.text}`);
    assert.deepEqual(categories, [`${CATEGORY} 2`, 'Elsewhere 1']);
    await keepScreenshot(page, 'directory-home');

    await screen(page, 'HomeViewController').locator('[data-identifier="tableView"]')
      .getByText(CATEGORY, { exact: true }).click();
    await screen(page, 'ChannelListViewController').waitFor();
    const loading = await waitForTree(page, (d) => rowsOf(d, 'ChannelListViewController').length === 2);
    assert.equal(viewIn(screenNode(loading, 'ChannelListViewController'), 'titleLabel').text, CATEGORY);
    assert.deepEqual(rowsOf(loading, 'ChannelListViewController'), [
      { title: 'Loading...', username: '@wrenfold_alpha', members: 'Loading...', avatar: 'symbol:cube.box.fill' },
      { title: 'Loading...', username: '@wrenfold_gone', members: 'Loading...', avatar: 'symbol:cube.box.fill' },
    ]);
    await keepScreenshot(page, 'directory-channel-list-loading');

    pages.release();
    const loaded = await waitForTree(page, (d) => {
      const rows = rowsOf(d, 'ChannelListViewController');
      return rows[0]?.avatar?.startsWith('loaded:') && rows[1]?.members === UNAVAILABLE;
    });
    assert.deepEqual(rowsOf(loaded, 'ChannelListViewController'), [
      { title: 'Alpha Channel', username: '@wrenfold_alpha', members: '1 234 subscribers',
        avatar: `loaded:http://127.0.0.1:${pages.port}/avatar.png` },
      { title: 'wrenfold_gone', username: '@wrenfold_gone', members: UNAVAILABLE, avatar: 'symbol:cube.box.fill' },
    ]);
    await keepScreenshot(page, 'directory-channel-list-loaded');

    await screen(page, 'ChannelListViewController').getByText('@wrenfold_alpha', { exact: true }).click();
    await waitForTree(page, (d) => openedTelegram(d, 'wrenfold_alpha'));

    await screen(page, 'ChannelListViewController').locator('[data-identifier="backButton"]').click();
    await waitForTree(page, (d) => !screenNode(d, 'ChannelListViewController'));
  });

  test('searching: return lists the channels whose terms begin with the query; a tap opens Telegram', async () => {
    await screen(page, 'HomeViewController').locator('[data-identifier="searchField"]').click();
    await screen(page, 'SearchViewController').waitFor();
    const arrived = await waitForTree(page, (d) => screenNode(d, 'SearchViewController'));
    assert.equal(viewIn(screenNode(arrived, 'SearchViewController'), 'searchField').focused, true, 'the keyboard is up');
    assert.notEqual(viewIn(screenNode(arrived, 'HomeViewController'), 'searchField')?.focused, true);
    const field = screen(page, 'SearchViewController').locator('[data-identifier="searchField"] input');
    // Types the query, waits until the application holds it in the focused field, presses return.
    const search = async (query) => {
      await field.fill(query);
      const typed = await waitForTree(page, (d) => {
        const node = viewIn(screenNode(d, 'SearchViewController'), 'searchField');
        return node?.text === query && node?.focused;
      });
      await field.press('Enter');
      return typed;
    };
    const typed = await search('  Alp ');
    assert.deepEqual(rowsOf(typed, 'SearchViewController'), [], 'typing alone searches nothing');

    const avatar = `loaded:http://127.0.0.1:${pages.port}/avatar.png`;
    const found = await waitForTree(page, (d) => {
      const rows = rowsOf(d, 'SearchViewController');
      return rows.length === 2 && rows.every((row) => row.avatar === avatar);
    });
    assert.deepEqual(rowsOf(found, 'SearchViewController'), [
      { title: 'Alpha Channel', username: '@wrenfold_alpha', members: '1 234 subscribers', avatar },
      { title: 'Beta Channel', username: '@wrenfold_beta', members: '56 subscribers', avatar },
    ]);
    await keepScreenshot(page, 'directory-search-results');

    // Other case, or a word inside a term: no results. Then the first query again, whose rows
    // show their cached details at once.
    for (const query of ['alp', 'lpha']) {
      await search(query);
      await waitForTree(page, (d) => rowsOf(d, 'SearchViewController').length === 0);
    }
    await search('Alp');
    const again = await waitForTree(page, (d) => rowsOf(d, 'SearchViewController').length === 2);
    assert.deepEqual(rowsOf(again, 'SearchViewController').map((row) => row.title), ['Alpha Channel', 'Beta Channel']);
    await waitForTree(page, (d) => {
      const rows = rowsOf(d, 'SearchViewController');
      return rows.length === 2 && rows.every((row) => row.avatar === avatar);
    });
    await screen(page, 'SearchViewController').getByText('@wrenfold_beta', { exact: true }).click();
    await waitForTree(page, (d) => openedTelegram(d, 'wrenfold_beta'));
    assert.deepEqual(problems, []);
  });
});
