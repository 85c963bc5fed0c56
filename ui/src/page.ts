// What the page decides before any view is drawn: which view this window shows, and the two
// document-wide guards against the web view's own context menu and file drops.

export interface Route {
  /** The task of a task window; null for the main panel. */
  taskId: string | null;
}

/** `view=task` with a non-empty `id` is a task window; every other query is the main panel. */
export function readRoute(search: string): Route {
  const query = new URLSearchParams(search);
  const id = query.get("view") === "task" ? query.get("id") : null;
  return { taskId: id ? id : null };
}

let route: Route | null = null;

/** The route of this page, read once from the address it was loaded with. */
export function pageRoute(): Route {
  if (route === null) route = readRoute(window.location.search);
  return route;
}

interface NodeLike {
  parentElement?: ElementLike | null;
}

interface ElementLike extends NodeLike {
  tagName: string;
  getAttribute(name: string): string | null;
}

function isElement(node: unknown): node is ElementLike {
  return typeof node === "object" && node !== null && typeof (node as ElementLike).getAttribute === "function";
}

/** Inside an input, a text area, or an element whose contenteditable is exactly "true". */
export function isInsideEditable(target: unknown): boolean {
  let node: ElementLike | null | undefined = isElement(target)
    ? target
    : ((target as NodeLike | null)?.parentElement ?? null);
  for (; node; node = node.parentElement) {
    const tag = node.tagName.toLowerCase();
    if (tag === "input" || tag === "textarea") return true;
    if (node.getAttribute("contenteditable") === "true") return true;
  }
  return false;
}

/**
 * The web view's own context menu is kept for editable fields only (the views draw their own
 * menus), and a file dropped outside an editable field must not replace the page: the web view
 * would open or navigate to it.
 */
export function installGuards(doc: Document = document, win: Window = window): void {
  doc.addEventListener("contextmenu", (e) => {
    if (!isInsideEditable(e.target)) e.preventDefault();
  });
  const guardDrop = (e: DragEvent) => {
    if (e.defaultPrevented) return;
    if (e.target instanceof HTMLElement && isInsideEditable(e.target)) return;
    e.preventDefault();
  };
  win.addEventListener("dragover", guardDrop);
  win.addEventListener("drop", guardDrop);
}
