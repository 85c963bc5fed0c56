// Local dates in tests: a zone east of Greenwich, where shortly after local midnight the UTC date
// is still the day before, so a date key read as UTC shows up as the wrong day.
import { afterAll, afterEach, beforeAll, vi } from "vitest";

/** Runs the calling file's tests in Europe/Moscow, each with the real clock unless it fixes one. */
export function useMoscowZone(): void {
  beforeAll(() => {
    vi.stubEnv("TZ", "Europe/Moscow");
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}

/** Fixes the clock at an instant given in UTC. */
export function at(isoUtc: string): void {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(isoUtc));
}
