import { describe, expect, it } from "vitest";
import { iconInitials, iconTextColor, makeWindowIcon } from "./windowIcon";

describe("icon initials", () => {
  it.each([
    ["план на неделю", "ПН"],
    ["отчёт", "ОТ"],
    ["2025 — итоги", "2И"],
    ["!!! ???", "?"],
    ["", "?"],
    ["𝒜", "𝒜"], // one letter outside the BMP: two UTF-16 units, so the small size
    ["ß-test", "SST"], // upper-cased after the letters are taken
  ])("of %j are %j", (title, initials) => {
    expect(iconInitials(title)).toBe(initials);
  });
});

describe("icon text colour", () => {
  it.each([
    ["#C99A16", "#1B1D21"],
    ["#9AA0A6", "#1B1D21"],
    ["#D64545", "#FFFFFF"],
    ["#4C7DF0", "#FFFFFF"],
    ["red", "#FFFFFF"], // unreadable: the normal priority's blue
    ["#FFFFFF", "#1B1D21"],
  ])("on %s is %s", (accent, text) => {
    expect(iconTextColor(accent)).toBe(text);
  });
});

describe("icon queue", () => {
  function setup(fail = () => false) {
    const drawn: string[] = [];
    const sent: string[] = [];
    const pending: (() => void)[] = [];
    const icon = makeWindowIcon({
      draw: (initials, fill) => {
        drawn.push(`${initials}|${fill}`);
        return [drawn.length];
      },
      send: (rgba) =>
        new Promise((resolve, reject) => {
          pending.push(() => {
            if (fail()) reject("нет окна");
            else {
              sent.push(drawn[(rgba as number[])[0] - 1]);
              resolve(null);
            }
          });
        }),
    });
    const answer = async () => {
      await Promise.resolve();
      pending.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { icon, drawn, sent, answer, pending };
  }

  it("draws only the newest of the waiting requests and never the same one twice", async () => {
    const { icon, sent, answer, pending } = setup();
    void icon.update("Первая задача", 2);
    await Promise.resolve();
    expect(pending).toHaveLength(1); // the first is being sent
    void icon.update("Вторая задача", 2); // waits behind the first
    void icon.update("Третья задача", 5); // overtakes the second
    await answer();
    await answer();
    expect(sent).toEqual(["ПЗ|#4C7DF0", "ТЗ|#D64545"]);
    const again = icon.update("Третья задача", 5);
    await again;
    expect(sent).toHaveLength(2);
  });

  it("tries again after a failed send", async () => {
    let failing = true;
    const { icon, sent, answer } = setup(() => failing);
    const first = icon.update("Задача", 1);
    await answer();
    await first;
    expect(sent).toEqual([]);
    failing = false;
    const second = icon.update("Задача", 1);
    await answer();
    await second;
    expect(sent).toEqual(["ЗА|#9AA0A6"]);
  });
});
