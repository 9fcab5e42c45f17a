// The page's line to the shell: one WebSocket (`socket`) that brings the tree, whole at
// first and then as changes, and takes the user's events, answered in order on the same
// socket. A change that does not follow the version held asks for the whole document again.
// Opened with `?transport=events`, the page uses the scripts' routes instead (whole
// documents as server-sent events, events POSTed), so the two can be compared. Addresses are
// relative to the page, whose own address carries the run's token.

import { TreeMirror } from './changes.js';

const RECONNECT_MS = 1000;

// The line the page's address asks for.
export function connect(handlers) {
  const transport = new URLSearchParams(window.location.search).get('transport');
  return transport === 'events' ? new StreamConnection(handlers) : new SocketConnection(handlers);
}

class SocketConnection {
  constructor({ onTree, onState }) {
    this.onTree = onTree;
    this.onState = onState;
    this.mirror = new TreeMirror();
    this.pending = new Map(); // message id → {resolve}
    this.nextId = 1;
    this.waitingForDocument = false;
    this.open();
  }

  open() {
    const address = new URL('socket', window.location.href);
    address.protocol = address.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(address);
    this.socket = socket;
    socket.addEventListener('open', () => this.onState('connected'));
    socket.addEventListener('message', (message) => this.receive(message.data));
    socket.addEventListener('close', () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.mirror = new TreeMirror();
      this.waitingForDocument = false;
      for (const { reject } of this.pending.values()) reject(new Error('the connection to the application ended'));
      this.pending.clear();
      this.onState('reconnecting');
      setTimeout(() => this.open(), RECONNECT_MS);
    });
  }

  receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    switch (message.type) {
      case 'document':
        this.waitingForDocument = false;
        return this.onTree(this.mirror.replace(message.document));
      case 'changes': {
        if (this.waitingForDocument) return undefined;
        const document = this.mirror.apply(message);
        if (document) return this.onTree(document);
        // A version went missing on the way: start again from a whole document.
        this.waitingForDocument = true;
        return this.socket?.send(JSON.stringify({ type: 'document' }));
      }
      case 'reply':
      case 'error': {
        const waiting = this.pending.get(message.id);
        if (!waiting) return undefined;
        this.pending.delete(message.id);
        const { type, id, status, ...body } = message;
        return waiting.resolve({ status, body: type === 'error' ? { applied: false, ...body } : body });
      }
      default:
        return undefined;
    }
  }

  // Sends one event; resolves to {status, body} once the shell has applied it (events are
  // applied in the order sent). Rejects when the socket is not open or closes first.
  send(event) {
    const socket = this.socket;
    if (!socket || socket.readyState !== WebSocket.OPEN) {
      return Promise.reject(new Error('not connected to the application'));
    }
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      socket.send(JSON.stringify({ type: 'event', id, event }));
    });
  }
}

// Tree documents as server-sent events, events as POSTs, one at a time and in order.
class StreamConnection {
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
