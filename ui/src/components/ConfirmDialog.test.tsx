// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { user } from "../testing/dom";
import { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";

function show(props: Partial<ConfirmDialogProps> = {}) {
  const calls = { confirm: vi.fn(), cancel: vi.fn() };
  render(
    <ConfirmDialog
      open
      title="Удалить задачу?"
      message="Её можно вернуть из корзины."
      onConfirm={calls.confirm}
      onCancel={calls.cancel}
      {...props}
    />,
  );
  return calls;
}

// The buttons as [class, text], in the order drawn.
const buttons = () => within(screen.getByRole("dialog")).getAllByRole("button").map((b) => [b.className, b.textContent]);

describe("ConfirmDialog", () => {
  it.each([
    ["defaults", {}, [["ghost", "Отмена"], ["danger", "Удалить"]]],
    ["not destructive", { danger: false, confirmLabel: "Да" }, [["ghost", "Отмена"], ["primary", "Да"]]],
    ["an extra label without its action", { extraLabel: "Ещё" }, [["ghost", "Отмена"], ["danger", "Удалить"]]],
    ["an action without its label", { onExtra: () => {} }, [["ghost", "Отмена"], ["danger", "Удалить"]]],
    [
      "a third button",
      { extraLabel: "Сохранить", onExtra: () => {}, cancelLabel: "Назад" },
      [["ghost", "Сохранить"], ["ghost", "Назад"], ["danger", "Удалить"]],
    ],
  ])("%s", (_name, props, expected) => {
    show(props);
    expect(buttons()).toEqual(expected);
  });

  it("is a modal dialog labelled by its title, with its message", () => {
    show();
    const dialog = screen.getByRole("dialog", { name: "Удалить задачу?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(within(dialog).getByText("Её можно вернуть из корзины.").className).toBe("confirm-text");
  });

  it("draws nothing when closed, and leaves out an empty message", () => {
    const { container } = render(<ConfirmDialog open={false} title="x" onConfirm={() => {}} onCancel={() => {}} />);
    expect(container.innerHTML).toBe("");
    show({ message: "" });
    expect(screen.getByRole("dialog").querySelector(".confirm-text")).toBeNull();
  });

  it("only calls the owner: each button its action, Escape and a press beside the dialog the cancel", async () => {
    const calls = show({ extraLabel: "Сохранить", onExtra: vi.fn() });
    await user().click(screen.getByRole("button", { name: "Удалить" }));
    expect(calls.confirm).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("dialog")).toBeTruthy();

    await user().keyboard("{Escape}");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(calls.cancel).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    expect(calls.cancel).toHaveBeenCalledTimes(2);
  });
});
