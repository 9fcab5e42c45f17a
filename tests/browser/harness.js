// What every browser test needs: start `wrenfold` (or the shell's fixture window) on a free
// port with a data folder of its own, open its window in Debian's Chromium, find views,
// wait for the tree, and keep screenshots as artefacts.

import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const repository = path.resolve(import.meta.dirname, '..', '..');
const artifacts = process.env.WRENFOLD_TEST_ARTIFACTS ?? path.join(repository, 'build', 'test-results', 'browser');

function builtProgram(variable, relative) {
  return process.env[variable] ?? path.join(repository, 'build', 'asan', relative);
}

// Starts a program that prints "the window is at <address>" and serves until SIGTERM.
// Resolves to { address, stop() }.
export async function startServing(program, args = [], env = {}) {
  const data = mkdtempSync(path.join(tmpdir(), 'wrenfold-browser-'));
  const child = spawn(program, args, {
    env: { ...process.env, ...env, WRENFOLD_DATA_DIR: data },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${program} printed no address in 60 s: ${errors}`)), 60000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /the window is at (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`${program} ended (${code}) before serving: ${errors}`));
    });
  });
  return {
    address,
    async stop() {
      child.kill('SIGTERM');
      const code = await Promise.race([exited, new Promise((resolve) => setTimeout(() => resolve('timeout'), 20000))]);
      if (code === 'timeout') child.kill('SIGKILL');
      rmSync(data, { recursive: true, force: true });
      return code;
    },
  };
}

// The application itself, as the run command starts it.
export const applicationProgram = builtProgram('WRENFOLD_BINARY', 'shell/wrenfold');
// What the application meets unless a test says otherwise (`env`): the launch video over at
// once and the system's questions answered already (notifications allowed, tracking not).
const SETTLED_LAUNCH = {
  WRENFOLD_MEDIA_PLAYBACK: 'instant', WRENFOLD_TRACKING_ANSWER: 'denied', WRENFOLD_NOTIFICATIONS_ANSWER: 'granted',
};
export const startApplication = (env = {}) => startServing(applicationProgram, [], { ...SETTLED_LAUNCH, ...env });
// The shell's fixture window (tests/shell/support/FixtureWindow.h): every kind of view and event.
export const startFixture = () => startServing(builtProgram('WRENFOLD_FIXTURE_SERVER', 'tests/shell/shell_fixture_server'));

// Debian's Chromium, headless, with a fresh profile of its own and no background traffic.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.WRENFOLD_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'],
  });
}

// Opens the window's page and waits for the first tree to be drawn. `problems` collects page
// errors and policy violations (refused events are answered, not errors).
export async function openWindow(browser, address) {
  const page = await browser.newPage({ viewport: { width: 800, height: 900 }, acceptDownloads: true });
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    if (/Failed to load resource: the server responded with a status of 4\d\d/.test(message.text())) return;
    problems.push(`console: ${message.text()}`);
  });
  if (process.env.WRENFOLD_TEST_DEBUG) {
    // Every event the page sends on its socket, with the shell's answer.
    page.on('websocket', (socket) => {
      socket.on('framesent', ({ payload }) => console.log(`sent: ${payload}`));
      socket.on('framereceived', ({ payload }) => {
        if (!String(payload).startsWith('{"type":"document"')) console.log(`received: ${String(payload).slice(0, 400)}`);
      });
    });
  }
  await page.goto(address);
  await page.waitForFunction(() => window.wrenfold?.renderedVersion > 0);
  return { page, problems };
}

// The element drawn for the view with that outlet name.
export const outlet = (page, name) => page.locator(`[data-identifier="${name}"]`).first();
// The element drawn for a screen's root view, by the screen's class.
export const screen = (page, className) => page.locator(`[data-screen="${className}"]`).first();
// A tab bar button by its title.
export const tab = (page, title) => page.locator('.k-tabBar .tab', { hasText: title });

// Chooses the tab titled `title` and waits for it to be selected. Some tab switches show an
// interstitial ad over the tabs first: `beforeClosingAd(page)` runs while it is shown, then
// its close control leads back to the tab. Resolves to the tree with the tab's own screen.
export async function chooseTab(page, title, beforeClosingAd = async () => {}) {
  await tab(page, title).click();
  const shown = await waitForTree(page, (d) => findNode(d.tree, (n) => n.kind === 'tabBar')
    .items.find((item) => item.title === title)?.selected);
  const showsAd = (d) => d.screens.some((s) => s.class === 'AdPageViewController');
  if (!showsAd(shown)) return shown;
  await beforeClosingAd(page);
  await screen(page, 'AdPageViewController').locator('[data-identifier="closeButton"]').click();
  return waitForTree(page, (d) => !showsAd(d));
}

// The tree document the page drew last.
export const currentTree = (page) => page.evaluate(() => window.wrenfold.document);

// Waits, version by version, until `predicate(document)` holds for the tree the page drew;
// resolves to that document. Fails after `timeout` ms.
export async function waitForTree(page, predicate, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const document = await currentTree(page);
    if (document && predicate(document)) return document;
    const left = deadline - Date.now();
    if (left <= 0) throw new Error(`the tree never matched: ${predicate.toString()}`);
    await page.waitForFunction((version) => window.wrenfold.renderedVersion > version, document?.version ?? 0,
      { timeout: left }).catch(() => {});
  }
}

// The heights, in points, of the buttons of the alert or action sheet drawn (the page may
// draw the window scaled).
export const alertButtonHeights = (page) => page.locator('.alert-box .alert-action').evaluateAll(
  (buttons) => buttons.map((button) => button.getBoundingClientRect().height / window.wrenfold.layout().scale));

// The hand-offs the page listed, newest first (addresses and shares).
export const listedHandOffs = (page) => page.locator('#handoff-list li').allTextContents();

// Depth-first search of a tree node.
export function findNode(node, match) {
  if (!node) return null;
  if (match(node)) return node;
  for (const child of node.subviews ?? []) {
    const found = findNode(child, match);
    if (found) return found;
  }
  return null;
}

export async function keepScreenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

// Sends one event over plain HTTP, as a script would; resolves to { status, body }.
export async function postEvent(address, event) {
  const response = await fetch(new URL('event', address), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(event),
  });
  return { status: response.status, body: await response.json() };
}
