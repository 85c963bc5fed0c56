// Every window's page runs in one shared web process; when that process dies (a crash, the
// out-of-memory killer) each window loads its page again and keeps its label, place and task, the
// panel keeps its shown state, and commands answer again.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { after, before, test } from "node:test";
import { waitFor } from "./lib/wait.mjs";
import { ok, showPanel, texts, waitUntil } from "./lib/page.mjs";
import { PRODUCT_NAME, startProgram } from "./lib/program.mjs";
import { findWindows, geometryOf } from "./lib/x11.mjs";

let app;
before(async () => {
  app = await startProgram({ env: { BRENVO_BENCH_MARKS: "1" } });
});
after(async () => {
  await app?.stop();
});

// The program's web processes (WebKit's renderers), from /proc.
function webProcesses() {
  const program = app.programPid();
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === program && comm.startsWith("WebKitWebProces")) out.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

// Places of the program's mapped windows (the panel and the task windows) on the X server, in a
// stable order.
async function windowRects() {
  const out = [];
  for (const id of await findWindows(`^(Задача — )?${PRODUCT_NAME}$`, { pid: app.programPid() ?? undefined })) {
    const g = await geometryOf(id);
    if (g.mapped) out.push({ x: g.x, y: g.y, width: g.width, height: g.height });
  }
  return out.sort((a, b) => a.x - b.x || a.y - b.y);
}

const cardTitle = () => app.driver.executeScript(`return document.querySelector(".card-title")?.value ?? null;`);

test("the shared web process is killed: every window loads its page again and the program works on", async () => {
  const tasks = [await ok(app, "task_create", { title: "Первая" }), await ok(app, "task_create", { title: "Вторая" })];
  await showPanel(app);
  const rows = () => texts(app, '[data-testid="task-row"] [data-testid="row-title"]');
  await waitUntil(app, rows, (r) => r.length === 2, "the panel lists both tasks");

  for (const t of tasks) {
    await ok(app, "task_window_open", { id: t.id });
    await app.switchToWindow(`task-${t.id}`);
    await waitUntil(app, cardTitle, (v) => v === t.title, "the card shows its task", { timeoutMs: 10000 });
    await waitUntil(app, () => app.driver.manage().window().getRect(), (r) => r.x > -10000, "the window is on screen");
  }

  const shared = webProcesses();
  assert.equal(shared.length, 1, `one web process for the panel and two task windows, found ${shared.length}`);
  const placesBefore = await windowRects();
  assert.equal(placesBefore.length, 3, "the panel and two task windows on screen");
  const logStart = readFileSync(app.log, "utf8").length;
  process.kill(shared[0], "SIGKILL");

  // WebKit ends the WebDriver session with the process, so from here the test looks at the program
  // from outside: its windows on the X server, its processes, and the moments its pages report in
  // benchmark mode (the panel's first list and shown look, each card ready: each needs answered
  // commands).
  const marks = () => readFileSync(app.log, "utf8").slice(logStart);
  const wanted = ["first-row", "panel-shown", ...tasks.map((t) => `card-ready:${t.id}`)];
  await waitFor(
    () => wanted.filter((m) => !marks().includes(`bench-mark ${m} `)),
    (missing) => missing.length === 0,
    { timeoutMs: 20000, what: "every page loading again and answering" },
  );
  assert.deepEqual(await windowRects(), placesBefore, "the panel stays shown and the task windows keep their places");
  const after = webProcesses();
  assert.equal(after.length, 1, `the windows share one web process again, found ${after.length}`);
  assert.notEqual(after[0], shared[0]);
});
