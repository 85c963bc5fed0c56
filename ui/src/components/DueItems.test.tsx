// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { dateKeyInDays } from "../look/dates";
import { user } from "../testing/dom";
import { DueItems } from "./DueItems";

function Menu({ picked, cleared, selected }: { picked: (string | null)[]; cleared: string[]; selected?: string | null }) {
  const [shown, setShown] = useState(false);
  return (
    <DueItems
      pickerShown={shown}
      onShowPicker={() => setShown(true)}
      onPick={(key) => picked.push(key)}
      openNative={false}
      inputClassName="due-field"
      inputDefault="2031-05-17"
      onInputCleared={() => cleared.push("cleared")}
      selected={selected}
    />
  );
}

describe("DueItems", () => {
  it("offers the presets as date keys and a clearing entry, marking the chosen preset", async () => {
    const picked: (string | null)[] = [];
    render(<Menu picked={picked} cleared={[]} selected={dateKeyInDays(1)} />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Вчера", "Сегодня", "Завтра", "След. неделя", "Две недели", "Месяц", "Выбрать дату…", "Убрать срок",
    ]);
    expect(screen.getByRole("button", { name: "Завтра" }).className).toBe("selected");
    await user().click(screen.getByRole("button", { name: "Вчера" }));
    await user().click(screen.getByRole("button", { name: "Убрать срок" }));
    expect(picked).toEqual([dateKeyInDays(-1), null]);
  });

  it("shows a focused date field that picks its date, and reports an emptied field", async () => {
    const picked: (string | null)[] = [];
    const cleared: string[] = [];
    const { container } = render(<Menu picked={picked} cleared={cleared} />);
    await user().click(screen.getByRole("button", { name: "Выбрать дату…" }));
    const field = container.querySelector<HTMLInputElement>("input.due-field")!;
    expect([document.activeElement === field, field.value]).toEqual([true, "2031-05-17"]);
    fireEvent.change(field, { target: { value: "2031-06-01" } });
    fireEvent.change(field, { target: { value: "" } });
    expect([picked, cleared]).toEqual([["2031-06-01"], ["cleared"]]);
  });
});
