// Waiting on what the program does in its own time. Every wait of the suite goes through waitFor,
// which polls for an observable signal; holdsFor covers the checks that something does NOT
// happen, where no signal can come and only a span of time can tell.
import { isDeepStrictEqual } from "node:util";

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Reads a value every intervalMs until accept(value) holds, and answers that value. After
// timeoutMs it runs onTimeout(last value) (a screenshot, say) and throws, naming what was awaited
// and the last value read; with lastOnTimeout it answers the last value instead, for a caller
// whose own assertion names what is wrong with it. An error thrown by read ends the wait at once.
export async function waitFor(
  read,
  accept,
  { timeoutMs = 5000, intervalMs = 50, what = "the condition", onTimeout, lastOnTimeout = false } = {},
) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() > deadline) {
      if (lastOnTimeout) return value;
      await onTimeout?.(value);
      throw new Error(`${what} did not happen within ${timeoutMs} ms (last seen: ${JSON.stringify(value)})`);
    }
    await pause(intervalMs);
  }
}

// Reads a value every intervalMs for forMs and throws as soon as accept(value) fails: a change
// that comes and goes within the span is caught too, which a pause and one look would miss.
export async function holdsFor(read, accept, { forMs, intervalMs = 50, what = "the condition" }) {
  const end = Date.now() + forMs;
  for (;;) {
    const value = await read();
    if (!accept(value)) throw new Error(`${what} stopped holding (seen: ${JSON.stringify(value)})`);
    if (Date.now() >= end) return value;
    await pause(intervalMs);
  }
}

// An accept function for waitFor and holdsFor: the value deeply equals `expected`.
export const sameAs = (expected) => (value) => isDeepStrictEqual(value, expected);
