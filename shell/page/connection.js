// The page's line to the shell: one WebSocket (`socket`) that brings the tree, whole at
// first and then as changes, and takes the user's events, answered in order on the same
// socket. A change that does not follow the version held asks for the whole document again.
// Addresses are relative to the page, whose own address carries the run's token.

import { TreeMirror } from './changes.js';

const RECONNECT_MS = 1000;

export class Connection {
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

export async function fetchColors() {
  try {
    const response = await fetch('colors', { cache: 'no-store' });
    return response.ok ? await response.json() : {};
  } catch {
    return {};
  }
}
