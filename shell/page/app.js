// The page: draws each tree document the application publishes and sends the user's
// taps, typing and scrolling back. `window.wrenfold` lets tests and scripts see what is
// drawn (`renderedVersion`, `document`, and `renderedAt`, the `performance.now()` time it was
// drawn), how the page is laid out (`layout()`: the phone's scale and where the side panel
// is) and wait for a version (`whenRendered`).

import { connect, fetchColors } from './connection.js';
import { HandOffs } from './overlays.js';
import { Renderer } from './render.js';
import { ViewportFit } from './viewport.js';

const state = {
  version: 0,
  renderedVersion: 0,
  renderedAt: 0,
  document: null,
  waiters: [],
  send: null,
  layout: () => null,
  // Resolves once a document of at least `version` is drawn.
  whenRendered(version) {
    if (this.renderedVersion >= version) return Promise.resolve(this.renderedVersion);
    return new Promise((resolve) => this.waiters.push({ version, resolve }));
  },
};
window.wrenfold = state;

const connectionLabel = {
  connecting: 'Connecting to the application…',
  connected: 'Connected to the application.',
  reconnecting: 'The application does not answer; trying again…',
  closed: 'The application has stopped.',
};

function showConnection(name) {
  const line = document.getElementById('connection');
  if (line.dataset.state === name) return;
  line.dataset.state = name;
  line.textContent = connectionLabel[name] ?? name;
}

function showRefusal(reply) {
  const line = document.getElementById('refusal');
  const refused = reply.status !== 200 && reply.status !== 409;
  line.hidden = !refused;
  if (refused) line.textContent = `The last event was refused (${reply.status}): ${reply.body.error ?? ''}`;
}

async function start() {
  const colors = await fetchColors();
  let connection = null;
  const send = (event) => {
    const reply = connection.send(event);
    reply.then(showRefusal, () => showConnection('reconnecting'));
    return reply;
  };
  state.send = send;
  const renderer = new Renderer(document.getElementById('window'), { colors, send });
  const handOffs = new HandOffs(document.getElementById('handoff-list'));
  const fit = new ViewportFit({
    body: document.body,
    device: document.getElementById('device'),
    phone: document.getElementById('phone'),
    toggle: document.getElementById('side-toggle'),
  });
  state.layout = () => fit.layout;
  connection = connect({
    onState: showConnection,
    onTree: (tree) => {
      if (tree.version <= state.renderedVersion) return;
      state.version = tree.version;
      state.document = tree;
      fit.fit(tree.window);
      renderer.render(tree);
      handOffs.update(tree);
      document.getElementById('handoff-count').textContent = String(tree.handOffCount ?? 0);
      state.renderedVersion = tree.version;
      state.renderedAt = performance.now();
      document.body.dataset.version = String(tree.version);
      const ready = state.waiters.filter((w) => w.version <= tree.version);
      state.waiters = state.waiters.filter((w) => w.version > tree.version);
      for (const waiter of ready) waiter.resolve(tree.version);
    },
  });
}

start();
