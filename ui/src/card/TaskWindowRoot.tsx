// The task window's root. The task card is not built yet: this placeholder holds its place, so a
// task window already routes here and shows which task it belongs to.
export function TaskWindowRoot({ taskId }: { taskId: string }) {
  return (
    <main className="task-window-placeholder" data-task-id={taskId}>
      <p>{taskId}</p>
    </main>
  );
}
