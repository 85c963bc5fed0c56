// The group choices of a select: "Без группы" and every group by name, in their order.
import type { Group } from "../api/types";

/** `noGroup` is the value that stands for "no group" in the select it goes into. */
export function GroupOptions({ groups, noGroup }: { groups: readonly Group[]; noGroup: string }) {
  return (
    <>
      <option value={noGroup}>Без группы</option>
      {groups.map((g) => (
        <option key={g.id} value={g.id}>
          {g.name}
        </option>
      ))}
    </>
  );
}
