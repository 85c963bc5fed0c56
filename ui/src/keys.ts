// Key facts that every key handler of the pages must read the same way.

/**
 * True for the Tab key, with or without Shift. WebKitGTK gives Shift+Tab (the X keysym
 * ISO_Left_Tab) as key "Unidentified" with code "Tab", so the key name alone misses it.
 */
export function isTabKey(e: { key: string; code: string }): boolean {
  return e.key === "Tab" || (e.key === "Unidentified" && e.code === "Tab");
}
