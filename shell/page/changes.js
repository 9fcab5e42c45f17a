// The page's copy of the window's tree document, kept current by the shell's change messages:
// each names the views that changed or appeared (whole, their subviews as ids), the views
// that went, and the document's other members that changed, for the version before it
// (docs/shell-protocol.md, "Changes"). Views that did not change keep their objects, so a
// drawing can tell them from those that did.

export class TreeMirror {
  constructor() {
    this.document = null;
    this.views = new Map(); // id → the view with its subviews as ids
    this.built = new Map(); // id → the view with its subviews in place (shared until it changes)
    this.parents = new Map(); // id → the id of its superview
    this.root = 0;
  }

  // Takes a whole document in place of what was held.
  replace(document) {
    this.views.clear();
    this.built.clear();
    this.parents.clear();
    this.flatten(document.tree, null);
    this.root = document.tree.id;
    this.document = document;
    return document;
  }

  // Applies one change message; the new document, or null when the change is not for the
  // version held (then only a whole document will do).
  apply(change) {
    if (!this.document || change.base !== this.document.version) return null;
    const stale = new Set();
    for (const id of change.removedViews) {
      stale.add(id);
      this.views.delete(id);
    }
    for (const view of change.views) {
      this.views.set(view.id, view);
      stale.add(view.id);
    }
    if (change.root !== undefined) this.root = change.root;
    // A view that changed or went changes every view above it (as the tree stood).
    for (const id of stale) {
      for (let at = id; at !== undefined; at = this.parents.get(at)) this.built.delete(at);
    }
    for (const id of change.removedViews) this.parents.delete(id);
    const tree = this.build(this.root, new Set());
    if (!tree) return null;
    const document = { version: change.version };
    for (const [key, value] of Object.entries(this.document)) {
      if (key !== 'version' && key !== 'tree') document[key] = value;
    }
    Object.assign(document, change.members);
    for (const key of change.removedMembers ?? []) delete document[key];
    document.tree = tree;
    this.document = document;
    return document;
  }

  flatten(node, parent) {
    const { subviews, ...own } = node;
    if (subviews) own.subviews = subviews.map((child) => this.flatten(child, node.id));
    this.views.set(node.id, own);
    this.built.set(node.id, node);
    if (parent !== null) this.parents.set(node.id, parent);
    return node.id;
  }

  // The view `id` with its subviews in place: the object built before when none of it
  // changed. Null when a subview is missing or the views name each other in a loop.
  build(id, onPath) {
    const view = this.views.get(id);
    if (!view || onPath.has(id)) return null;
    const kept = this.built.get(id);
    if (kept) return kept;
    onPath.add(id);
    const node = { ...view };
    if (view.subviews) {
      node.subviews = [];
      for (const child of view.subviews) {
        this.parents.set(child, id);
        const built = this.build(child, onPath);
        if (!built) return null;
        node.subviews.push(built);
      }
    }
    onPath.delete(id);
    this.built.set(id, node);
    return node;
  }
}
