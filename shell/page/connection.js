// The page's line to the shell: tree documents arrive as server-sent events, the user's
// events leave as POSTs, one at a time and in order. Addresses are relative to the page,
// whose own address carries the run's token.

export class Connection {
  constructor({ onTree, onState }) {
    this.onTree = onTree;
    this.onState = onState;
    this.queue = Promise.resolve();
    this.stream = new EventSource('events');
    this.stream.addEventListener('tree', (message) => {
      let tree;
      try {
        tree = JSON.parse(message.data);
      } catch {
        return;
      }
      this.onState('connected');
      this.onTree(tree);
    });
    this.stream.addEventListener('error', () => {
      this.onState(this.stream.readyState === EventSource.CLOSED ? 'closed' : 'reconnecting');
    });
  }

  // Sends one event after those sent before it; resolves to {status, body}.
  send(event) {
    const sent = this.queue.then(() => post(event));
    this.queue = sent.catch(() => undefined);
    return sent;
  }
}

async function post(event) {
  const response = await fetch('event', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(event),
    cache: 'no-store',
  });
  let body = {};
  try {
    body = await response.json();
  } catch {
    body = { error: 'the shell sent no answer' };
  }
  return { status: response.status, body };
}

export async function fetchColors() {
  try {
    const response = await fetch('colors', { cache: 'no-store' });
    return response.ok ? await response.json() : {};
  } catch {
    return {};
  }
}
