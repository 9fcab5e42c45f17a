// What the system draws over the application: alerts and action sheets, the share panel,
// and the hand-off of addresses to the browser (tg:// links, mail routes, store pages), as a
// desktop does with them.

// Schemes the browser is asked to open; anything else is only listed.
const OPENABLE = new Set(['tg', 'mailto', 'http', 'https', 'itms-apps', 'itms-appss']);

function schemeOf(address) {
  const match = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(address);
  return match ? match[1].toLowerCase() : '';
}

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Rebuilds `part`'s children only when `key` (what they show) changed, so that a redraw
// keeps the buttons a pointer is on.
function rebuild(part, key, build) {
  if (part.dataset.key === key) return;
  part.dataset.key = key;
  part.replaceChildren(...build());
}

export function drawAlert(renderer, el, n) {
  const box = renderer.part(el, 'alert-box');
  box.classList.add('local');
  box.classList.toggle('sheet-style', n.style === 'actionSheet');
  box.setAttribute('role', 'alertdialog');
  rebuild(box, JSON.stringify([n.style, n.title, n.message, n.actions]), () => {
    const parts = [];
    const heading = element('div', 'alert-heading');
    if (n.title) heading.append(element('h2', 'alert-title', n.title));
    if (n.message) heading.append(element('p', 'alert-message', n.message));
    parts.push(heading);
    const buttons = element('div', 'alert-actions');
    (n.actions ?? []).forEach((action, index) => {
      const button = element('button', `alert-action style-${action.style}`, action.title);
      button.type = 'button';
      button.dataset.event = 'alertAction';
      button.dataset.index = String(index);
      button.classList.toggle('preferred', Boolean(action.preferred));
      buttons.append(button);
    });
    if ((n.actions ?? []).length === 2 && n.style !== 'actionSheet') buttons.classList.add('side-by-side');
    parts.push(buttons);
    return parts;
  });
}

// The share panel: each item with what a desktop can do with it (copy an address or a
// text, download a file), then Done or Cancel back to the application.
export function drawShareSheet(renderer, el, n, documentTree) {
  const panel = renderer.part(el, 'share-panel');
  panel.classList.add('local');
  panel.setAttribute('role', 'dialog');
  const texts = n.items ?? [];
  const shared = [...(documentTree?.handOffs ?? [])].reverse()
    .find((h) => h.kind === 'share' && JSON.stringify(h.items.map((i) => i.text)) === JSON.stringify(texts));
  const items = shared ? shared.items : texts.map((text) => ({ text, kind: 'text' }));
  rebuild(panel, JSON.stringify(items), () => {
    const parts = [element('h2', 'share-title', 'Share')];
    const list = element('ul', 'share-items');
    for (const item of items) {
      const row = element('li', 'share-item');
      row.append(element('span', 'share-text', item.kind === 'file' ? item.name : item.text));
      if (item.kind === 'file' && /^files\/\d+$/.test(item.url)) {
        const link = element('a', 'share-download local', 'Download');
        link.href = item.url;
        link.download = item.name ?? '';
        row.append(link);
      } else {
        const copy = element('button', 'share-copy local', 'Copy');
        copy.type = 'button';
        copy.addEventListener('click', () => {
          navigator.clipboard?.writeText(item.text).then(
            () => { copy.textContent = 'Copied'; },
            () => { copy.textContent = 'Copy failed'; },
          );
        });
        row.append(copy);
      }
      list.append(row);
    }
    parts.push(list);
    const actions = element('div', 'share-actions');
    for (const [title, completed] of [['Cancel', 'false'], ['Done', 'true']]) {
      const button = element('button', `share-finish ${completed === 'true' ? 'done' : 'cancel'}`, title);
      button.type = 'button';
      button.dataset.event = 'share';
      button.dataset.completed = completed;
      actions.append(button);
    }
    parts.push(actions);
    return parts;
  });
}

// What a file chooser may offer for the platform's type names.
function acceptFor(types) {
  const accepted = new Set();
  for (const type of types ?? []) {
    if (/movie|video/.test(type)) accepted.add('video/*');
    else if (/image/.test(type)) accepted.add('image/*');
  }
  return [...accepted].join(',');
}

async function upload(file) {
  const response = await fetch(`upload?name=${encodeURIComponent(file.name)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: file,
  });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error ?? `upload refused (${response.status})`);
  return body.upload;
}

async function keepLibraryVideo(name) {
  const response = await fetch(`library?name=${encodeURIComponent(name)}`, { method: 'POST' });
  const body = await response.json();
  if (!response.ok) throw new Error(body.error ?? `the video was refused (${response.status})`);
  return body.upload;
}

function sizeText(bytes) {
  if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

// The photo library: the videos of the user's videos folder, one button each; the chosen one
// is copied to the application, then handed to the picker. Cancel closes it unanswered.
function drawLibrary(renderer, panel, n) {
  rebuild(panel, JSON.stringify([n.kind, n.id]), () => {
    const title = element('h2', 'picker-title', 'Videos');
    const list = element('ul', 'library-list');
    const note = element('p', 'picker-note', 'Reading the library…');
    fetch('library', { cache: 'no-store' }).then((response) => response.json()).then(({ videos = [] }) => {
      note.textContent = videos.length === 0 ? 'There are no videos in your Videos folder.' : '';
      for (const video of videos) {
        const choice = element('button', 'library-video local');
        choice.type = 'button';
        choice.append(element('span', 'library-name', video.name), element('span', 'library-size', sizeText(video.size)));
        choice.addEventListener('click', async () => {
          note.textContent = 'Copying…';
          try {
            const upload = await keepLibraryVideo(video.name);
            note.textContent = '';
            await renderer.send({ type: 'pick', view: n.id, uploads: [upload] });
          } catch (error) {
            note.textContent = error.message;
          }
        });
        const item = element('li');
        item.append(choice);
        list.append(item);
      }
    }).catch(() => { note.textContent = 'The library could not be read.'; });
    const cancel = element('button', 'picker-cancel', 'Cancel');
    cancel.type = 'button';
    cancel.dataset.event = 'cancelPick';
    return [title, list, note, cancel];
  });
}

// A picker. The photo library lists the user's videos; the document picker is the browser's
// file chooser for the types asked, the chosen files copied to the application, then handed
// to the picker. Cancel closes it unanswered.
export function drawPicker(renderer, el, n) {
  const panel = renderer.part(el, 'picker-panel');
  panel.classList.add('local');
  panel.setAttribute('role', 'dialog');
  if (n.kind === 'imagePicker') {
    drawLibrary(renderer, panel, n);
    return;
  }
  rebuild(panel, JSON.stringify([n.kind, n.mediaTypes, n.contentTypes]), () => {
    const title = element('h2', 'picker-title', 'Choose a file');
    const chooser = element('input', 'picker-input local');
    chooser.type = 'file';
    chooser.accept = acceptFor(n.mediaTypes ?? n.contentTypes);
    chooser.multiple = true;
    const note = element('p', 'picker-note');
    chooser.addEventListener('change', async () => {
      const files = [...chooser.files];
      if (files.length === 0) return;
      note.textContent = 'Copying…';
      try {
        const uploads = [];
        for (const file of files) uploads.push(await upload(file));
        note.textContent = '';
        await renderer.send({ type: 'pick', view: n.id, uploads });
      } catch (error) {
        note.textContent = error.message;
      }
    });
    const cancel = element('button', 'picker-cancel', 'Cancel');
    cancel.type = 'button';
    cancel.dataset.event = 'cancelPick';
    return [title, chooser, note, cancel];
  });
}

// The full-screen player: a video element on the file the shell serves, and a close control.
export function drawPlayer(renderer, el, n) {
  const video = renderer.part(el, 'player', 'video');
  if (typeof n.fileUrl === 'string' && /^files\/\d+$/.test(n.fileUrl) && video.getAttribute('src') !== n.fileUrl) {
    video.src = n.fileUrl;
    video.controls = true;
    video.playsInline = true;
  }
  if (n.playing && video.paused) video.play().catch(() => {});
  if (!n.playing && !video.paused) video.pause();
  const close = renderer.part(el, 'player-close', 'button');
  close.type = 'button';
  close.textContent = 'Close';
  close.dataset.event = 'closePlayer';
}

// Lists each new hand-off and passes the addresses that an application takes to the
// browser. Hand-offs made before the page was opened are listed, not opened again.
export class HandOffs {
  constructor(list) {
    this.list = list;
    this.seen = null;
  }

  update(documentTree) {
    const records = documentTree.handOffs ?? [];
    const replaying = this.seen === null;
    const last = this.seen ?? 0;
    for (const record of records) {
      if (record.sequence <= last) continue;
      this.list.prepend(this.entry(record));
      if (!replaying && record.kind === 'open' && record.handled) this.open(record.address);
    }
    this.seen = Math.max(last, documentTree.handOffCount ?? 0);
  }

  entry(record) {
    const item = element('li', `handoff handoff-${record.kind}`);
    item.dataset.sequence = String(record.sequence);
    if (record.kind === 'open') {
      item.dataset.address = record.address;
      if (OPENABLE.has(schemeOf(record.address))) {
        const link = element('a', 'handoff-link', record.address);
        link.href = record.address;
        link.rel = 'noopener noreferrer';
        link.target = '_blank';
        item.append(link);
      } else {
        item.append(element('span', 'handoff-text', record.address));
      }
      if (!record.handled) item.append(element('span', 'handoff-note', ' (no application takes it)'));
    } else {
      const shared = record.items.map((i) => (i.kind === 'file' ? i.name : i.text)).join(', ');
      item.append(element('span', 'handoff-text', `Shared: ${shared}`));
    }
    return item;
  }

  open(address) {
    if (!OPENABLE.has(schemeOf(address))) return;
    try {
      // In a window of its own: the browser hands another application's address on (or asks
      // first) there, and whatever it does, this page and its input are left alone.
      window.open(address, '_blank', 'noopener,noreferrer');
    } catch {
      // The browser refused; the address stays listed for a click.
    }
  }
}
