import { describe, expect, it } from "vitest";
import { at, useMoscowZone } from "../testing/clock";
import { dateKeyInDays, isOverdue, localDateKey, relativeDateLabel, todayDateKey } from "./dates";

// At 01:30 local time the UTC date is still the day before.
useMoscowZone();

describe("date keys", () => {
  it("are local dates, not UTC ones", () => {
    at("2025-02-28T22:30:00Z"); // 01:30 on 1 March in Moscow
    expect(todayDateKey()).toBe("2025-03-01");
    expect(localDateKey(new Date(2025, 0, 5))).toBe("2025-01-05");
  });

  it.each([
    [-1, "2025-02-28"],
    [0, "2025-03-01"],
    [1, "2025-03-02"],
    [-29, "2025-01-31"],
    [306, "2026-01-01"],
  ])("move by %s days across month and year ends to %s", (n, key) => {
    at("2025-02-28T22:30:00Z");
    expect(dateKeyInDays(n)).toBe(key);
  });

  it("roll over a leap day", () => {
    at("2024-02-28T12:00:00Z");
    expect(dateKeyInDays(1)).toBe("2024-02-29");
    expect(dateKeyInDays(2)).toBe("2024-03-01");
  });
});

describe("relativeDateLabel", () => {
  it.each([
    ["2025-03-01", "сегодня"],
    ["2025-02-28", "вчера"],
    ["2025-03-02", "завтра"],
    ["2025-03-04", "04.03"],
    ["2024-03-10", "10.03.2024"],
    ["2026-01-07", "07.01.2026"],
    ["", null],
    [null, null],
  ])("of %j is %j", (key, label) => {
    at("2025-02-28T22:30:00Z");
    expect(relativeDateLabel(key)).toBe(label);
  });
});

describe("isOverdue", () => {
  it.each([
    ["2025-02-28", true],
    ["2024-12-31", true],
    ["2025-03-01", false],
    ["2025-03-02", false],
    ["", false],
    [null, false],
  ])("%j is %s", (key, overdue) => {
    at("2025-02-28T22:30:00Z");
    expect(isOverdue(key)).toBe(overdue);
  });
});
