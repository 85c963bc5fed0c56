// The native bridge as the shell injects it before any page script runs. Every command call,
// subscription and page event goes through these four functions.

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<unknown>;

interface InvokeOptions {
  /**
   * Keep the answer to hand out again: while it has not changed, the next call with the same
   * arguments gets the very same value, frozen, without its text crossing the bridge again.
   */
  shared?: boolean;
}

interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (e: BridgeEvent<unknown>) => void): Promise<UnlistenFn>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  assetUrl(path: string): string;
  label: string;
  benchMarks?: boolean;
}

declare global {
  interface Window {
    __VODED__?: NativeBridge;
  }
}

const kNoBridge = "the native bridge is not available";

function bridge(): NativeBridge {
  const b = window.__VODED__;
  if (!b) throw kNoBridge;
  return b;
}

// Resolves with the command's answer; rejects with the plain error text.
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  try {
    return (options ? bridge().invoke(cmd, args, options) : bridge().invoke(cmd, args)) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

export function listen<T>(event: string, handler: (e: BridgeEvent<T>) => void): Promise<UnlistenFn> {
  try {
    return bridge().listen(event, handler as (e: BridgeEvent<unknown>) => void);
  } catch (e) {
    return Promise.reject(e);
  }
}

export function emit(event: string, payload?: unknown): Promise<unknown> {
  try {
    return bridge().emit(event, payload);
  } catch (e) {
    return Promise.reject(e);
  }
}

// The asset-protocol URL of a stored file.
export function assetUrl(path: string): string {
  return bridge().assetUrl(path);
}

// Benchmark mode only (the native side turns it on): reports a moment a benchmark times, once per
// name, after the frame that shows it has been drawn.
const marked = new Set<string>();
export function benchMark(name: string): void {
  if (!window.__VODED__?.benchMarks || marked.has(name)) return;
  marked.add(name);
  requestAnimationFrame(() => requestAnimationFrame(() => void emit("bench-mark", name).catch(() => {})));
}
