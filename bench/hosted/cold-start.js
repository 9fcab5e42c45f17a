// Cold start to a listed Home: from starting `wrenfold` to its window's tree holding Home's
// category rows, read from the shell's event stream. On the embedded store and against a
// directory service (--server URL), in turns; a first launch (new data folder) and a later one
// (the same folder again). Prints the median of the rounds of each.
//
// Usage: node cold-start.js WRENFOLD SERVICE_URL [ROUNDS]

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { findNode } from '../../tests/browser/harness.js';

const [binary, service, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText ?? 7);

const homeListed = (document) => {
  const home = findNode(document.tree, (n) => n.screen?.class === 'HomeViewController');
  const table = home && findNode(home, (n) => n.identifier === 'tableView');
  return Boolean(table && !table.hidden && table.subviews?.some((n) => n.kind === 'tableCell'));
};

// Milliseconds from the start of the process to a listed Home.
async function launch(data, args) {
  const started = performance.now();
  const child = spawn(binary, ['--port', '0', ...args], {
    env: { ...process.env, WRENFOLD_DATA_DIR: data, WRENFOLD_MEDIA_PLAYBACK: 'instant',
      WRENFOLD_TRACKING_ANSWER: 'denied', WRENFOLD_NOTIFICATIONS_ANSWER: 'granted' },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const match = /the window is at (http:\/\/\S+\/)/.exec(out);
      if (match) resolve(match[1]);
    });
    exited.then(() => reject(new Error('wrenfold ended before serving')));
  });
  const response = await fetch(new URL('events', address));
  const decoder = new TextDecoder();
  let buffer = '';
  let elapsed = null;
  for await (const chunk of response.body) {
    buffer += decoder.decode(chunk, { stream: true });
    let end;
    while (elapsed === null && (end = buffer.indexOf('\n\n')) >= 0) {
      const event = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      const data = event.split('\n').filter((l) => l.startsWith('data:')).map((l) => l.slice(5).trimStart()).join('\n');
      if (data && homeListed(JSON.parse(data))) elapsed = performance.now() - started;
    }
    if (elapsed !== null) break;
  }
  child.kill('SIGTERM');
  await exited;
  return elapsed;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const modes = { embedded: [], hosted: ['--server', service] };
const times = {};
for (let round = 0; round < rounds; round += 1) {
  for (const [mode, args] of Object.entries(modes)) {
    const data = mkdtempSync(path.join(tmpdir(), `wrenfold-cold-${mode}-`));
    (times[`${mode} first`] ??= []).push(await launch(data, args));
    (times[`${mode} later`] ??= []).push(await launch(data, args));
    rmSync(data, { recursive: true, force: true });
  }
}
for (const launchKind of ['first', 'later']) {
  const embedded = median(times[`embedded ${launchKind}`]);
  const hosted = median(times[`hosted ${launchKind}`]);
  console.log(`${launchKind} launch to a listed Home: embedded ${embedded.toFixed(0)} ms, `
    + `hosted ${hosted.toFixed(0)} ms (x${(hosted / embedded).toFixed(2)}), median of ${rounds}`);
}
