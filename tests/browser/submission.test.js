// The road of a channel submission in the browser: Home → Add channel → preview of a page
// served on loopback → category → confirm → thanks → the request listed as pending; the
// operator approves it with `wrenfold approve`; the list shows it approved, and after a new
// launch on the same data folder the channel is listed in its category and proposing it
// again is refused.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  findNode, keepScreenshot, launchBrowser, openWindow, repository, screen, startServing, tab,
  waitForTree,
} from './harness.js';

const binary = process.env.WRENFOLD_BINARY ?? path.join(repository, 'build', 'asan', 'shell', 'wrenfold');

const USERNAME = 'wrenfoldsubmission';
const TITLE = 'Submission Road Test';
const CATEGORY = 'Technology';
const THANKS = 'Your request has been sent to moderator. Your channel will be automatically available in Wrenfold '
  + 'once it is approved. You can track the status of your channel request by tapping 👉 Show Previous Requests.';
const DUPLICATE = 'Channel already exist or requested, please try again with different channel.';

// A one-pixel PNG for the channel's avatar.
const AVATAR = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64');

// Serves the channel's web preview page, in the shape of Telegram's, and its avatar.
function startPageServer() {
  const server = http.createServer((request, response) => {
    if (request.url === `/${USERNAME}`) {
      const { port } = server.address();
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(`<!DOCTYPE html><html><body><div class="tgme_page">
<div class="tgme_page_photo"><img class="tgme_page_photo_image" src="http://127.0.0.1:${port}/avatar.png"></div>
<div class="tgme_page_title"><span dir="auto">${TITLE}</span></div>
<div class="tgme_page_extra">4 321 subscribers</div>
<div class="tgme_page_description">A channel made up for a test.</div></div></body></html>`);
    } else if (request.url === '/avatar.png') {
      response.writeHead(200, { 'Content-Type': 'image/png' });
      response.end(AVATAR);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The application on a data folder that outlives the run, so a second launch finds the store
// and the device identity of the first; the launch video ends at once and the system's
// questions are answered already, so nothing covers the tab bar.
const launchOn = (data) => startServing('/usr/bin/env', [`WRENFOLD_DATA_DIR=${data}`, 'WRENFOLD_MEDIA_PLAYBACK=instant',
  'WRENFOLD_TRACKING_ANSWER=denied', 'WRENFOLD_NOTIFICATIONS_ANSWER=granted', binary]);

// One of the operator's commands on that data folder; its standard output.
const operator = (data, ...args) => execFileSync(binary, args, {
  env: { ...process.env, WRENFOLD_DATA_DIR: data }, encoding: 'utf8',
});

const screenNode = (document, className) => findNode(document.tree, (n) => n.screen?.class === className);
const topScreenIs = (document, className) => {
  const stack = findNode(document.tree, (n) => n.screen?.kind === 'navigation');
  return Boolean(stack && findNode(stack, (n) => n.screen?.class === className));
};
const viewIn = (node, identifier) => findNode(node, (n) => n.identifier === identifier);
const labels = (node) => {
  const texts = [];
  findNode(node, (n) => {
    if (n.kind === 'label' && n.text) texts.push(n.text);
    return false;
  });
  return texts;
};
// The shown rows of a table as their label texts.
const rows = (table) => (table?.subviews ?? []).filter((n) => n.kind === 'tableCell').map(labels);
const alertOf = (document) => findNode(document.tree, (n) => n.kind === 'alert');

function inScreen(page, className, identifier) {
  return screen(page, className).locator(`[data-identifier="${identifier}"]`).first();
}

async function openAddChannel(page) {
  await tab(page, 'Home').click();
  await screen(page, 'HomeViewController').waitFor();
  await inScreen(page, 'HomeViewController', 'addButton').click();
  await screen(page, 'AddChannelViewController').waitFor();
}

// Types the link on the Add channel screen, taps Add and waits for the preview.
async function preview(page, link) {
  await inScreen(page, 'AddChannelViewController', 'channelTextField').locator('input').fill(link);
  await inScreen(page, 'AddChannelViewController', 'addButton').click();
  return waitForTree(page, (d) => {
    const add = screenNode(d, 'AddChannelViewController');
    const panel = add && viewIn(add, 'previewView');
    return panel && !panel.hidden && viewIn(panel, 'titleLabel')?.text === TITLE;
  });
}

// Confirms and resolves to the alert that answers.
async function confirm(page) {
  await inScreen(page, 'AddChannelViewController', 'confirmButton').click();
  const document = await waitForTree(page, (d) => alertOf(d));
  return alertOf(document);
}

// Opens the request list from the Add channel screen; resolves to its rows once `expected`
// rows are shown, then goes back.
async function requestRows(page, expected, screenshot) {
  await inScreen(page, 'AddChannelViewController', 'showRequestsButton').click();
  const document = await waitForTree(page, (d) => {
    const list = screenNode(d, 'ChannelRequestStatusViewController');
    return list && rows(viewIn(list, 'tableView')).length === expected;
  });
  if (screenshot) await keepScreenshot(page, screenshot);
  const shown = rows(viewIn(screenNode(document, 'ChannelRequestStatusViewController'), 'tableView'));
  await inScreen(page, 'ChannelRequestStatusViewController', 'backButton').click();
  await waitForTree(page, (d) => topScreenIs(d, 'AddChannelViewController'));
  return shown;
}

describe('a channel submission', () => {
  let pages;
  let link;
  let data;
  let app;
  let browser;
  let page;
  let problems;

  before(async () => {
    pages = await startPageServer();
    link = `http://127.0.0.1:${pages.address().port}/${USERNAME}`;
    data = mkdtempSync(path.join(tmpdir(), 'wrenfold-submission-'));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (app) await app.stop();
    pages?.close();
    if (data) rmSync(data, { recursive: true, force: true });
  });

  test('is previewed, filed under its category, thanked for and listed as pending', async () => {
    app = await launchOn(data);
    ({ page, problems } = await openWindow(browser, app.address));
    await openAddChannel(page);

    const shown = await preview(page, `  ${link} `);
    const panel = viewIn(screenNode(shown, 'AddChannelViewController'), 'previewView');
    assert.equal(viewIn(panel, 'usernameLabel').text, USERNAME);
    assert.equal(viewIn(panel, 'membersLabel').text, '4 321 subscribers');
    assert.equal(viewIn(panel, 'verifyIcon').hidden, true, 'no verified mark on the page, no badge');
    await waitForTree(page, (d) => viewIn(screenNode(d, 'AddChannelViewController'), 'previewIconImageView')
      ?.image?.startsWith('loaded:'));
    await keepScreenshot(page, 'submission-preview');

    await inScreen(page, 'AddChannelViewController', 'selectCategoryButton').click();
    await screen(page, 'CategorySelectionViewController').waitFor();
    await screen(page, 'CategorySelectionViewController').getByText(CATEGORY, { exact: true }).click();
    await waitForTree(page, (d) => topScreenIs(d, 'AddChannelViewController')
      && viewIn(screenNode(d, 'AddChannelViewController'), 'selectCategoryButton')?.title === CATEGORY);

    const thanks = await confirm(page);
    assert.equal(thanks.title, 'Thank you');
    assert.equal(thanks.message, THANKS);
    assert.deepEqual(thanks.actions.map((a) => [a.title, a.style]), [['OK', 'cancel']]);
    await keepScreenshot(page, 'submission-thanks');
    await page.locator('.alert-box button', { hasText: 'OK' }).click();
    const entry = await waitForTree(page, (d) => !alertOf(d));
    const add = screenNode(entry, 'AddChannelViewController');
    assert.equal(viewIn(add, 'previewView').hidden, true);
    assert.equal(viewIn(add, 'channelTextField').text, '');
    assert.equal(viewIn(add, 'channelTextField').hidden, undefined);

    assert.deepEqual(await requestRows(page, 1, 'submission-pending'), [[link, 'pending']]);
    assert.deepEqual(problems, []);
  });

  test("the operator's approval shows on reopening", async () => {
    const listing = operator(data, 'requests');
    const line = listing.split('\n').find((l) => l.includes(link));
    assert.ok(line, listing);
    const [key] = line.trim().split(/\s+/);
    assert.match(line, /pending/);
    assert.equal(operator(data, 'approve', key).trim(), `Request ${key} approved.`);

    assert.deepEqual(await requestRows(page, 1, 'submission-approved'), [[link, 'approved']]);
  });

  test('after a new launch the channel is listed in its category and proposing it again is refused', async () => {
    assert.equal(await app.stop(), 0, 'wrenfold ends cleanly on SIGTERM');
    await page.close();
    app = await launchOn(data);
    ({ page, problems } = await openWindow(browser, app.address));

    await tab(page, 'Home').click();
    await screen(page, 'HomeViewController').waitFor();
    await inScreen(page, 'HomeViewController', 'tableView').getByText(CATEGORY, { exact: true }).click();
    await waitForTree(page, (d) => {
      const list = screenNode(d, 'ChannelListViewController');
      return list && rows(viewIn(list, 'tableView')).some((texts) => texts.includes(TITLE)
        && texts.includes(`@${USERNAME}`));
    });
    await keepScreenshot(page, 'submission-listed');
    await inScreen(page, 'ChannelListViewController', 'backButton').click();

    await openAddChannel(page);
    assert.deepEqual(await requestRows(page, 1), [[link, 'approved']], 'the same device after the new launch');
    await preview(page, link);
    await inScreen(page, 'AddChannelViewController', 'selectCategoryButton').click();
    await screen(page, 'CategorySelectionViewController').getByText(CATEGORY, { exact: true }).click();
    await waitForTree(page, (d) => topScreenIs(d, 'AddChannelViewController'));
    const refusal = await confirm(page);
    assert.equal(refusal.title, 'Error');
    assert.equal(refusal.message, DUPLICATE);
    assert.deepEqual(refusal.actions, [{ title: 'Ok', style: 'default', preferred: true }]);
    await keepScreenshot(page, 'submission-duplicate');
    await page.locator('.alert-box button', { hasText: 'Ok' }).click();
    const after = await waitForTree(page, (d) => !alertOf(d));
    assert.equal(viewIn(screenNode(after, 'AddChannelViewController'), 'previewView').hidden, undefined,
      'a refusal keeps the preview');
    assert.equal(operator(data, 'requests').split('\n').filter((l) => l.includes(link)).length, 1,
      'nothing more was written');
    assert.deepEqual(problems, []);
  });
});
