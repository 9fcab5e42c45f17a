// Draws the window's tree document: one absolutely placed element per view, at the frame the
// toolkit computed, kept from one version to the next by view id so that focus, scroll
// positions and text being typed survive updates. It knows the toolkit's kinds of view and
// nothing of the application's screens.

import { drawAlert, drawPicker, drawPlayer, drawShareSheet } from './overlays.js';

// The platform's system font is Inter, served with the page; emoji come from Noto Emoji, also
// served, after any text face (see style.css).
const SYSTEM_FONTS = '"Inter", "Noto Emoji", -apple-system, "Helvetica Neue", "DejaVu Sans", Arial, sans-serif';
const SERVED_FILE = /^files\/\d+$/;
const SCROLL_SETTLE_MS = 150;
const requestedFaces = new Set();

// Loads a packaged face the first time a view asks for it; the system face stands in until
// it has come (or when it is missing).
function requestFace(name) {
  if (requestedFaces.has(name) || !/^[A-Za-z0-9_-]+$/.test(name)) return;
  requestedFaces.add(name);
  const face = new FontFace(name, `url("fonts/${name}.woff2")`);
  face.load().then((loaded) => document.fonts.add(loaded)).catch(() => {});
}

// A short two-note chime; silent where the browser allows no sound yet.
function chime() {
  try {
    const context = new AudioContext();
    const gain = context.createGain();
    gain.gain.setValueAtTime(0.12, context.currentTime);
    gain.gain.exponentialRampToValueAtTime(0.001, context.currentTime + 0.5);
    gain.connect(context.destination);
    [880, 1320].forEach((frequency, index) => {
      const tone = context.createOscillator();
      tone.frequency.value = frequency;
      tone.connect(gain);
      tone.start(context.currentTime + index * 0.12);
      tone.stop(context.currentTime + 0.5);
    });
    setTimeout(() => context.close().catch(() => {}), 1000);
  } catch {
    // No audio in this browser.
  }
}

// The packaged symbol drawings, fetched once each and kept as SVG elements to clone. Only
// drawing elements are kept: scripts, foreign content and event attributes are dropped
// (the page's policy would refuse to run them anyway).
const symbolDrawings = new Map();
const DRAWING_ELEMENTS = new Set(['svg', 'g', 'path', 'circle', 'ellipse', 'rect', 'line', 'polyline', 'polygon',
  'defs', 'clipPath', 'mask', 'linearGradient', 'radialGradient', 'stop', 'use', 'title']);

function cleanDrawing(node) {
  for (const child of [...node.children]) {
    if (!DRAWING_ELEMENTS.has(child.localName)) child.remove();
    else cleanDrawing(child);
  }
  for (const attribute of [...node.attributes]) {
    const value = attribute.value.trim().toLowerCase();
    if (/^on/i.test(attribute.name) || value.startsWith('javascript:') || (attribute.localName === 'href' && !value.startsWith('#'))) {
      node.removeAttribute(attribute.name);
    }
  }
}

function symbolDrawing(url) {
  if (!symbolDrawings.has(url)) {
    symbolDrawings.set(url, fetch(url).then((response) => (response.ok ? response.text() : '')).then((text) => {
      const parsed = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
      if (parsed.localName !== 'svg' || parsed.namespaceURI !== 'http://www.w3.org/2000/svg') return null;
      cleanDrawing(parsed);
      parsed.setAttribute('width', '100%');
      parsed.setAttribute('height', '100%');
      parsed.setAttribute('aria-hidden', 'true');
      return document.importNode(parsed, true);
    }).catch(() => null));
  }
  return symbolDrawings.get(url);
}

// Notes `n` and every view under it as drawn.
function markSeen(n, seen) {
  seen.add(n.id);
  if (n.hidden) return;
  for (const child of n.subviews ?? []) markSeen(child, seen);
}

export function applyFont(el, font) {
  if (!Array.isArray(font)) return;
  const [name, size] = font;
  el.style.fontSize = `${size}px`;
  if (name === 'System' || name === 'System-Bold' || !name) {
    el.style.fontFamily = SYSTEM_FONTS;
    el.style.fontWeight = name === 'System-Bold' ? '700' : '400';
    el.style.fontStyle = 'normal';
    return;
  }
  requestFace(name);
  el.style.fontFamily = `"${name}", ${SYSTEM_FONTS}`;
  el.style.fontWeight = /Bold/.test(name) ? '700' : /SemiBold/.test(name) ? '600' : '400';
  el.style.fontStyle = /Italic/.test(name) ? 'italic' : 'normal';
}

export class Renderer {
  constructor(host, { colors, send }) {
    this.host = host;
    this.colors = colors;
    this.send = send;
    this.elements = new Map();
    this.document = null;
    this.focused = { id: null, field: null, shown: false };
    this.focusingByApp = null;
    host.addEventListener('click', (event) => this.onClick(event));
  }

  color(description, fallback = '') {
    if (!description) return fallback;
    if (/^#[0-9A-Fa-f]{8}$/.test(description)) return description;
    return this.colors[description] ?? fallback;
  }

  // Draws `document` in place of what was drawn before.
  render(document) {
    this.document = document;
    const seen = new Set();
    const root = this.node(document.tree, seen, { tint: 'systemBlue' });
    if (this.host.firstChild !== root || this.host.childNodes.length !== 1) this.host.replaceChildren(root);
    for (const id of [...this.elements.keys()]) {
      if (!seen.has(id)) this.elements.delete(id);
    }
    this.syncFocus(document);
  }

  node(n, seen, inherited) {
    let el = this.elements.get(n.id);
    // A view drawn from this very object (a change left it and everything under it as it
    // was) with the same inherited tint is drawn already.
    if (el && el.drawnFrom === n && el.drawnTint === inherited.tint) {
      markSeen(n, seen);
      return el;
    }
    seen.add(n.id);
    if (!el || el.dataset.kind !== n.kind) {
      el = this.create(n);
      this.elements.set(n.id, el);
    }
    el.drawnFrom = n;
    el.drawnTint = inherited.tint;
    const tint = n.tintColor ?? inherited.tint;
    this.place(el, n);
    this.look(el, n);
    this.content(el, n, tint);
    this.children(el, n, seen, { tint });
    return el;
  }

  create(n) {
    const el = document.createElement('div');
    el.className = `v k-${n.kind}`;
    el.dataset.id = String(n.id);
    el.dataset.kind = n.kind;
    const scrolls = n.kind === 'scroll' || n.kind === 'table' || n.kind === 'collection';
    el.kids = document.createElement('div');
    el.kids.className = scrolls ? 'content' : 'kids';
    if (scrolls) this.makeScrollable(el, n.id);
    el.append(el.kids);
    return el;
  }

  place(el, n) {
    const [x, y, width, height] = n.frame ?? [0, 0, 0, 0];
    const style = el.style;
    style.left = `${x}px`;
    style.top = `${y}px`;
    style.width = `${width}px`;
    style.height = `${height}px`;
    style.display = n.hidden ? 'none' : '';
    style.opacity = n.alpha ?? '';
    if (n.identifier) el.dataset.identifier = n.identifier;
    else delete el.dataset.identifier;
    if (n.screen) {
      el.dataset.screen = n.screen.class ?? n.screen.kind;
      el.dataset.screenKind = n.screen.kind;
      if (n.screen.depth !== undefined) el.dataset.depth = String(n.screen.depth);
      el.classList.toggle('sheet', n.screen.presentation === 'pageSheet');
    }
  }

  look(el, n) {
    const style = el.style;
    style.backgroundColor = n.kind === 'tabBar' ? '' : this.color(n.backgroundColor);
    const radius = n.cornerRadius ?? 0;
    const corners = n.roundedCorners ?? 15;
    style.borderTopLeftRadius = corners & 1 ? `${radius}px` : '0';
    style.borderTopRightRadius = corners & 2 ? `${radius}px` : '0';
    style.borderBottomLeftRadius = corners & 4 ? `${radius}px` : '0';
    style.borderBottomRightRadius = corners & 8 ? `${radius}px` : '0';
    style.border = n.borderWidth ? `${n.borderWidth}px solid ${this.color(n.borderColor, '#000000FF')}` : '';
    el.classList.toggle('clips', Boolean(n.clipsToBounds) || (radius > 0 && n.kind === 'image'));
    el.classList.toggle('tappable', Boolean(n.tappable) || n.kind === 'button' || n.kind === 'tableCell' ||
      n.kind === 'collectionCell' || n.kind === 'switch');
    el.classList.toggle('disabled', n.enabled === false);
    el.classList.toggle('selected', Boolean(n.selected));
  }

  content(el, n, tint) {
    switch (n.kind) {
      case 'label': return this.label(el, n);
      case 'button': return this.button(el, n, tint);
      case 'image': return this.paintImage(this.part(el, 'picture'), n.image, n.imageUrl, tint, n.contentMode);
      case 'textField': return this.textInput(el, n, 'input');
      case 'textView': return this.textInput(el, n, 'textarea');
      case 'switch': return this.toggle(el, n, tint);
      case 'activityIndicator': return el.classList.toggle('animating', Boolean(n.animating));
      case 'tabBar': return this.tabBar(el, n, tint);
      case 'alert': return drawAlert(this, el, n);
      case 'shareSheet': return drawShareSheet(this, el, n, this.document);
      case 'imagePicker':
      case 'documentPicker': return drawPicker(this, el, n);
      case 'player': return drawPlayer(this, el, n);
      case 'playerLayer': return this.playerLayer(el, n);
      case 'notificationBanner': return this.notificationBanner(el, n);
      case 'scroll':
      case 'table':
      case 'collection': return this.scrollContent(el, n);
      default: return undefined;
    }
  }

  // A child element of `el` for its own drawing, made once, kept before the subviews.
  part(el, name, tag = 'div') {
    el.parts ??= {};
    if (!el.parts[name]) {
      const part = document.createElement(tag);
      part.className = name;
      el.insertBefore(part, el.kids);
      el.parts[name] = part;
    }
    return el.parts[name];
  }

  label(el, n) {
    const text = this.part(el, 'text');
    if (text.textContent !== n.text) text.textContent = n.text ?? '';
    applyFont(text, n.font);
    text.style.color = this.color(n.textColor, '#000000FF');
    text.style.textAlign = { center: 'center', right: 'right', left: 'left' }[n.textAlignment] ?? 'left';
    const lines = n.numberOfLines ?? 1;
    text.classList.toggle('one-line', lines === 1);
    text.style.webkitLineClamp = lines > 1 ? String(lines) : '';
    text.classList.toggle('clamped', lines > 1);
  }

  button(el, n, tint) {
    // A background picture (a video's still) keeps its own proportions, under the title and
    // image.
    if (n.backgroundImageUrl || el.parts?.backdrop) {
      const backdrop = this.part(el, 'backdrop');
      if (el.firstChild !== backdrop) el.insertBefore(backdrop, el.firstChild);
      this.paintImage(backdrop, n.backgroundImage, n.backgroundImageUrl, tint, 'scaleAspectFit');
    }
    const face = this.part(el, 'face');
    const hasImage = n.image && n.image !== 'none';
    face.classList.toggle('with-image', Boolean(hasImage));
    if (hasImage) {
      // An image alone on a large button (a video's play symbol) grows with the button.
      const icon = this.part(face, 'icon', 'span');
      const [, , width, height] = n.frame ?? [0, 0, 0, 0];
      const side = n.title ? 22 : Math.max(22, Math.round(Math.min(width, height) / 4));
      icon.style.width = icon.style.height = `${side}px`;
      this.paintImage(icon, n.image, n.imageUrl, tint, 'scaleAspectFit');
    }
    const title = this.part(face, 'title', 'span');
    if (title.textContent !== (n.title ?? '')) title.textContent = n.title ?? '';
    applyFont(title, n.font);
    title.style.color = this.color(n.titleColor, this.color(tint, '#007AFFFF'));
    el.setAttribute('role', 'button');
    el.setAttribute('aria-disabled', n.enabled === false ? 'true' : 'false');
  }

  // Draws an image description ("symbol:x@tint", "asset:x", "loaded:…") into `target`:
  // symbols drawn inline in their tint (their drawings paint in the current colour), others
  // as a picture.
  paintImage(target, description, url, tint, contentMode) {
    const style = target.style;
    const usable = typeof url === 'string' && SERVED_FILE.test(url);
    const symbol = usable && typeof description === 'string' && description.startsWith('symbol:');
    target.dataset.image = description ?? 'none';
    if (!symbol && target.dataset.symbol) {
      delete target.dataset.symbol;
      target.replaceChildren();
    }
    if (!usable) {
      style.backgroundImage = '';
      style.color = '';
      return;
    }
    if (symbol) {
      const at = description.lastIndexOf('@');
      const ownTint = at > 0 ? description.slice(at + 1) : null;
      style.backgroundImage = '';
      style.color = this.color(ownTint ?? tint, '#007AFFFF');
      if (target.dataset.symbol !== url) {
        target.dataset.symbol = url;
        symbolDrawing(url).then((drawing) => {
          if (target.dataset.symbol === url) target.replaceChildren(...(drawing ? [drawing.cloneNode(true)] : []));
        });
      }
      return;
    }
    const size = { scaleToFill: '100% 100%', scaleAspectFill: 'cover', center: 'auto' }[contentMode] ?? 'contain';
    style.backgroundImage = `url("${url}")`;
    style.backgroundSize = size;
    style.backgroundRepeat = 'no-repeat';
    style.backgroundPosition = 'center';
  }

  textInput(el, n, tag) {
    const input = this.part(el, 'field', tag);
    if (!input.dataset.bound) {
      input.dataset.bound = '1';
      input.addEventListener('input', () => this.send({ type: 'type', view: Number(el.dataset.id), text: input.value }));
      input.addEventListener('focus', () => {
        if (this.focusingByApp !== input) this.userFocused(Number(el.dataset.id));
      });
      if (tag === 'input') {
        input.addEventListener('keydown', (event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          this.send({ type: 'return', view: Number(el.dataset.id) });
        });
      }
    }
    if (document.activeElement !== input && input.value !== (n.text ?? '')) input.value = n.text ?? '';
    input.placeholder = n.placeholder ?? '';
    // The text starts after a decoration at the field's left edge (its left view).
    const left = (n.subviews ?? []).filter((child) => !child.hidden && child.frame[0] < 8)
      .reduce((edge, child) => Math.max(edge, child.frame[0] + child.frame[2]), 0);
    input.style.paddingLeft = left > 0 ? `${left}px` : '';
    input.disabled = n.enabled === false || n.editable === false;
    applyFont(input, n.font);
    input.style.color = this.color(n.textColor, '#000000FF');
  }

  toggle(el, n, tint) {
    const track = this.part(el, 'track');
    track.classList.toggle('on', Boolean(n.on));
    track.style.backgroundColor = n.on ? this.color(n.onTintColor, this.color('systemGreen', '#34C759FF')) : '';
    el.setAttribute('role', 'switch');
    el.setAttribute('aria-checked', n.on ? 'true' : 'false');
    void tint;
  }

  tabBar(el, n, tint) {
    el.style.backgroundColor = this.color(n.backgroundColor, '#F9F9F9FF');
    const bar = this.part(el, 'items');
    const items = n.items ?? [];
    while (bar.children.length > items.length) bar.lastChild.remove();
    items.forEach((item, index) => {
      let button = bar.children[index];
      if (!button) {
        button = document.createElement('button');
        button.type = 'button';
        button.className = 'tab';
        button.append(document.createElement('span'), document.createElement('span'));
        button.firstChild.className = 'tab-icon';
        button.lastChild.className = 'tab-title';
        bar.append(button);
      }
      button.dataset.event = 'tab';
      button.dataset.index = String(index);
      button.classList.toggle('selected', Boolean(item.selected));
      button.setAttribute('aria-selected', item.selected ? 'true' : 'false');
      const colour = item.selected ? tint : 'gray';
      const icon = button.firstChild;
      const template = !item.image?.startsWith('symbol:') && SERVED_FILE.test(item.imageUrl ?? '');
      this.paintImage(icon, template ? 'none' : item.image?.split('@')[0], template ? null : item.imageUrl, colour,
        'scaleAspectFit');
      // Tab icons are templates: drawn in the tab's colour whatever their own colours.
      const style = icon.style;
      style.maskImage = style.webkitMaskImage = template ? `url("${item.imageUrl}")` : '';
      style.maskSize = style.webkitMaskSize = 'contain';
      style.maskRepeat = style.webkitMaskRepeat = 'no-repeat';
      style.maskPosition = style.webkitMaskPosition = 'center';
      style.backgroundColor = template ? this.color(colour, '#8E8E93FF') : '';
      button.lastChild.textContent = item.title ?? '';
      button.lastChild.style.color = this.color(colour, '#8E8E93FF');
    });
  }

  // A media player's picture: the video, muted and without controls, playing or paused as the
  // player is, from where the player last started or stopped. Taps go to the view itself.
  playerLayer(el, n) {
    const video = this.part(el, 'layer-video', 'video');
    if (SERVED_FILE.test(n.videoUrl ?? '') && video.getAttribute('src') !== n.videoUrl) {
      video.muted = true;
      video.playsInline = true;
      video.src = n.videoUrl;
    }
    video.style.objectFit = { resizeAspectFill: 'cover', resize: 'fill' }[n.videoGravity] ?? 'contain';
    const state = `${n.playing}@${n.position}`;
    if (el.dataset.playerState !== state) {
      el.dataset.playerState = state;
      if (Math.abs(video.currentTime - (n.position ?? 0)) > 0.25) video.currentTime = n.position ?? 0;
    }
    el.dataset.playing = String(Boolean(n.playing));
    if (n.playing && video.paused) video.play().catch(() => {});
    if (!n.playing && !video.paused) video.pause();
  }

  // A notification banner rings once when it comes with a sound.
  notificationBanner(el, n) {
    el.dataset.sound = String(Boolean(n.sound));
    if (!n.sound || el.dataset.rung) return;
    el.dataset.rung = 'true';
    chime();
  }

  makeScrollable(el, id) {
    el.addEventListener('scroll', () => {
      if (el.settingOffset) {
        el.settingOffset = false;
        return;
      }
      clearTimeout(el.scrollTimer);
      el.userScrolling = true;
      el.scrollTimer = setTimeout(() => {
        el.userScrolling = false;
        this.send({ type: 'scroll', view: id, offset: [el.scrollLeft, el.scrollTop], decelerate: false });
      }, SCROLL_SETTLE_MS);
    });
  }

  scrollContent(el, n) {
    const [width, height] = n.contentSize ?? [0, 0];
    el.kids.style.width = `${Math.max(width, n.frame[2])}px`;
    el.kids.style.height = `${height}px`;
    if (el.userScrolling) return;
    const [x, y] = n.contentOffset ?? [0, 0];
    if (Math.abs(el.scrollTop - y) > 0.5 || Math.abs(el.scrollLeft - x) > 0.5) {
      el.settingOffset = true;
      el.scrollTo(x, y);
    }
  }

  children(el, n, seen, inherited) {
    const wanted = n.subviews && !n.hidden ? n.subviews.map((child) => this.node(child, seen, inherited)) : [];
    const container = el.kids;
    wanted.forEach((child, index) => {
      if (container.children[index] !== child) container.insertBefore(child, container.children[index] ?? null);
    });
    while (container.children.length > wanted.length) container.lastChild.remove();
  }

  // A field the user focused is told to the application as a tap; until a document that has
  // seen that tap is drawn, documents still name the field focused before, and following them
  // would move the caret away from the field being typed into. The answer may come after that
  // document was drawn (a screen that focuses a field as it appears): focus follows it then.
  userFocused(id) {
    const hold = { version: Infinity };
    this.focusHold = hold;
    const release = (version) => {
      hold.version = version;
      if (this.focusHold === hold && this.document && this.document.version >= version) this.syncFocus(this.document);
    };
    this.send({ type: 'tap', view: id, version: this.document?.version })
      .then((reply) => release(reply.body?.version ?? 0), () => release(0));
  }

  // Gives the browser's keyboard focus to the field the application focused, every time it is
  // drawn: when the application names another field, and again when the field's element is
  // new or comes back on screen (its screen or tab shown again). With no field focused, a
  // field that has the browser's focus loses it.
  syncFocus(document) {
    if (this.focusHold) {
      if (document.version < this.focusHold.version) return;
      this.focusHold = null;
    }
    const id = document.focusedView ?? null;
    const field = id ? this.elements.get(id)?.parts?.field ?? null : null;
    const shown = Boolean(field && !field.disabled && field.getClientRects().length > 0);
    const drawnAgain = id !== this.focused.id || field !== this.focused.field || (shown && !this.focused.shown);
    this.focused = { id, field, shown };
    const active = window.document.activeElement;
    if (!field) {
      if (active?.classList.contains('field')) active.blur();
      return;
    }
    if (!drawnAgain || !shown || active === field) return;
    this.focusingByApp = field;
    try {
      field.focus({ preventScroll: true });
    } finally {
      this.focusingByApp = null;
    }
  }

  onClick(event) {
    const special = event.target.closest('[data-event]');
    const view = event.target.closest('[data-id]');
    if (!view) return;
    const id = Number(view.dataset.id);
    if (special && view.contains(special)) {
      const index = Number(special.dataset.index);
      switch (special.dataset.event) {
        case 'tab': return this.send({ type: 'tab', view: id, index });
        case 'alertAction': return this.send({ type: 'alertAction', view: id, index });
        case 'share': return this.send({ type: 'share', view: id, completed: special.dataset.completed === 'true' });
        case 'cancelPick': return this.send({ type: 'cancelPick', view: id });
        case 'closePlayer': return this.send({ type: 'closePlayer', view: id });
        default: return undefined;
      }
    }
    if (event.target.closest('.field, video, a, .local')) return undefined;
    // The version drawn lets the shell find a row that a reload has redrawn since.
    return this.send({ type: 'tap', view: id, version: this.document?.version });
  }
}
