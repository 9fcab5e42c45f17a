// Lays the page out for the browser window it is in: the phone scaled, keeping its
// proportions, so that the whole application window (tab bar included) shows without
// scrolling, and the side panel beside it when there is room, else collapsed behind a small
// control in a bar above the phone. The phone is drawn at 1:1 or smaller, and larger only in
// a large viewport. Scaling is a CSS transform of the phone, so the browser's own hit testing
// puts every click on the view drawn under it at any scale.

export const BEZEL = 10;
export const MARGIN = 16;
export const GAP = 32;
export const SIDE_WIDTH = 300;
export const BAR_HEIGHT = 36;
// A viewport is large when the phone at 1:1 would fill less than this part of its height;
// then the phone grows to fill that part.
const LARGE_FILL = 0.8;
// The panel goes beside the phone unless that costs the phone more than a tenth of its size.
const BESIDE_COST = 0.9;

// The layout for a viewport and the application's window (both {width, height} in CSS
// pixels and points): where the side panel goes ('beside' or 'collapsed'), the phone's scale
// and its bezel (none when collapsed).
export function pageLayout(viewport, window) {
  const limit = (bezel) => Math.max(1, (LARGE_FILL * viewport.height) / (window.height + 2 * bezel));
  const besideScale = Math.min(limit(BEZEL),
    (viewport.height - 2 * MARGIN) / (window.height + 2 * BEZEL),
    (viewport.width - 2 * MARGIN - GAP - SIDE_WIDTH) / (window.width + 2 * BEZEL));
  const collapsedScale = Math.min(limit(0), (viewport.height - BAR_HEIGHT) / window.height, viewport.width / window.width);
  if (besideScale >= BESIDE_COST * collapsedScale) return { panel: 'beside', scale: besideScale, bezel: BEZEL };
  return { panel: 'collapsed', scale: Math.max(collapsedScale, 0.1), bezel: 0 };
}

// Keeps the page laid out: on every change of the viewport's size and of the window's size
// (`fit(windowSize)`, called with each drawn document). The side panel's control opens and
// closes it while collapsed.
export class ViewportFit {
  constructor({ body, device, phone, toggle }) {
    Object.assign(this, { body, device, phone, toggle });
    this.window = { width: 390, height: 844 };
    this.layout = null;
    toggle.addEventListener('click', () => this.setPanelOpen(toggle.getAttribute('aria-expanded') !== 'true'));
    body.ownerDocument.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') this.setPanelOpen(false);
    });
    body.ownerDocument.defaultView.addEventListener('resize', () => this.apply());
    this.apply();
  }

  fit(windowSize) {
    const { width, height } = windowSize ?? {};
    if (!(width > 0 && height > 0)) return;
    if (width === this.window.width && height === this.window.height) return;
    this.window = { width, height };
    this.apply();
  }

  apply() {
    const view = this.body.ownerDocument.defaultView;
    const layout = pageLayout({ width: view.innerWidth, height: view.innerHeight }, this.window);
    this.layout = layout;
    const { scale, bezel } = layout;
    this.body.dataset.panel = layout.panel;
    if (layout.panel === 'beside') this.setPanelOpen(false);
    const style = this.device.style;
    style.width = `${(this.window.width + 2 * bezel) * scale}px`;
    style.height = `${(this.window.height + 2 * bezel) * scale}px`;
    const phone = this.phone.style;
    phone.width = `${this.window.width}px`;
    phone.height = `${this.window.height}px`;
    phone.left = phone.top = `${bezel * scale}px`;
    phone.transform = `scale(${scale})`;
    phone.setProperty('--bezel', `${bezel}px`);
  }

  setPanelOpen(open) {
    const shown = open && this.layout?.panel === 'collapsed';
    this.toggle.setAttribute('aria-expanded', shown ? 'true' : 'false');
    this.body.classList.toggle('panel-open', shown);
  }
}
