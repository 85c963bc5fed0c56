import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";

const base: ConfirmDialogProps = {
  open: true,
  title: "Удалить задачу?",
  message: "Её можно вернуть из корзины.",
  onConfirm: () => {},
  onCancel: () => {},
};

// The buttons as [class, text], in the order drawn.
function buttons(props: Partial<ConfirmDialogProps>): string[][] {
  const html = renderToStaticMarkup(<ConfirmDialog {...base} {...props} />);
  return [...html.matchAll(/<button type="button" class="([^"]*)">([^<]*)<\/button>/g)].map((m) => [m[1], m[2]]);
}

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
    expect(buttons(props)).toEqual(expected);
  });

  it("is a labelled modal dialog", () => {
    const html = renderToStaticMarkup(<ConfirmDialog {...base} />);
    expect(html).toContain('role="dialog" aria-modal="true" aria-label="Удалить задачу?"');
    expect(html).toContain('<p class="confirm-text">Её можно вернуть из корзины.</p>');
  });

  it("leaves out an empty message, and draws nothing when closed", () => {
    expect(renderToStaticMarkup(<ConfirmDialog {...base} message="" />)).not.toContain("confirm-text");
    expect(renderToStaticMarkup(<ConfirmDialog {...base} open={false} />)).toBe("");
  });
});
