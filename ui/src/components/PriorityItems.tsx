// The five priority levels as menu entries, each with its colour dot: the card's priority menu and
// the row and bulk menus of the panel.
import { PriorityStyles } from "../look/tables";

export interface PriorityItemsProps {
  onPick: (priority: number) => void;
  /** The task's priority now, marked as chosen. */
  selected?: number;
  /** The panel's menus name each entry for the tests. */
  withTestIds?: boolean;
}

export function PriorityItems({ onPick, selected, withTestIds = false }: PriorityItemsProps) {
  return (
    <>
      {PriorityStyles.map((p) => (
        <button
          key={p.value}
          type="button"
          className={p.value === selected ? "selected" : undefined}
          data-testid={withTestIds ? `menu-priority-${p.value}` : undefined}
          onClick={() => onPick(p.value)}
        >
          <span className="priority-dot" style={{ background: p.accent }} />
          {p.label}
        </button>
      ))}
    </>
  );
}
