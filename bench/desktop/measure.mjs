// The desktop benchmark: start-up to the first task row (program and floor), PSS over all processes
// (the panel alone, with 5 task windows, and the floor), and idle CPU with the panel parked. Run
// by bench/desktop/run on a virtual display; prints one table and the goals.
import { spawn } from "node:child_process";
import { cp, mkdir, mkdtemp, rm } from "node:fs/promises";
import { readdirSync, readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startProgram } from "../../tests/e2e/lib/program.mjs";

const build = process.env.VODED_E2E_BUILD;
const here = path.dirname(new URL(import.meta.url).pathname);
const program = path.join(build, "brenvo-voded");
const floor = path.join(build, "bench", "voded-bench-floor");
const floorPage = path.join(here, "floor.html");
const seedTool = path.join(build, "bench", "voded_seed");
const runs = Number(process.env.VODED_BENCH_RUNS ?? 5);
const idleSeconds = Number(process.env.VODED_BENCH_IDLE_S ?? 60);
const tasks = Number(process.env.VODED_BENCH_TASKS ?? 10000);

const work = await mkdtemp(path.join(os.tmpdir(), "voded-desktop-bench-"));
const clkTck = 100;  // USER_HZ on Linux

function run(cmd, args) {
  return new Promise((resolve, reject) => {
    const c = spawn(cmd, args, { stdio: ["ignore", "ignore", "inherit"] });
    c.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${cmd} exited with ${code}`))));
  });
}

// ---- the process tree ----

function procStat(pid) {
  const s = readFileSync(`/proc/${pid}/stat`, "utf8");
  const f = s.slice(s.lastIndexOf(")") + 2).split(" ");
  return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
}

function tree(root) {
  const parent = new Map();
  for (const e of readdirSync("/proc")) {
    if (!/^\d+$/.test(e)) continue;
    try {
      parent.set(Number(e), procStat(Number(e)).ppid);
    } catch {
      // ended meanwhile
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, pp] of parent) if (pp === out[i]) out.push(pid);
  return out;
}

function pssMiB(root) {
  let kib = 0;
  for (const pid of tree(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (m) kib += Number(m[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

// CPU ticks of the tree; processes that ended during the window are not counted (none should).
function cpuTicks(pids) {
  let t = 0;
  for (const pid of pids) {
    try {
      t += procStat(pid).ticks;
    } catch {
      // ended
    }
  }
  return t;
}

// ---- one start ----

function folders(name) {
  const root = path.join(work, name);
  return {
    root,
    env: {
      ...process.env,
      XDG_RUNTIME_DIR: path.join(root, "runtime"),
      XDG_CONFIG_HOME: path.join(root, "config"),
      XDG_CACHE_HOME: path.join(root, "cache"),
      XDG_DATA_HOME: path.join(root, "share"),
      NO_AT_BRIDGE: "1",
      BRENVO_BENCH_MARKS: "1",
    },
  };
}

// Starts a binary and waits for its first-row mark: answers the child and the milliseconds from
// just before the spawn to the mark.
async function startTimed(cmd, args, env) {
  const t0 = Date.now() * 1000;
  const child = spawn(cmd, args, { env, detached: true, stdio: ["ignore", "ignore", "pipe"] });
  let text = "";
  const mark = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${path.basename(cmd)}: no first-row mark in 30 s\n${text}`)), 30000);
    child.stderr.on("data", (d) => {
      text += d;
      const m = /bench-mark first-row (\d+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`${path.basename(cmd)} exited (${code}) before its first row\n${text}`)));
  });
  child.stderr.resume();
  return { child, ms: (mark - t0) / 1000 };
}

async function stop(child) {
  const gone = new Promise((r) => child.once("exit", r));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  const t = setTimeout(() => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // gone
    }
  }, 3000);
  await gone;
  clearTimeout(t);
  await sleep(300);  // web and network processes end after their parent
}

async function programFolder(name, taskCount) {
  const f = folders(name);
  const data = path.join(f.root, "data");
  for (const d of ["runtime", "config", "cache", "share"]) await mkdir(path.join(f.root, d), { recursive: true, mode: 0o700 });
  if (taskCount > 0) await run(seedTool, [data, String(taskCount)]);
  else await mkdir(data, { recursive: true });
  f.env.BRENVO_DATA_DIR = data;
  // A first start makes the day's backup and fills the caches; the timed starts come after it.
  const { child } = await startTimed(program, [], f.env);
  await sleep(1000);
  await stop(child);
  return f;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startups(cmd, args, env) {
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const { child, ms: t } = await startTimed(cmd, args, env);
    ms.push(t);
    await sleep(500);
    await stop(child);
  }
  return median(ms);
}

// ---- the measurements ----

const full = await programFolder("full", tasks);
const empty = await programFolder("empty", 0);
const floorEnv = folders("floor").env;

// Start-up, interleaved so that load on the shared machine hits all three alike.
const startFull = [], startEmpty = [], startFloor = [];
for (let i = 0; i < runs; i++) {
  for (const [list, cmd, args, env] of [
    [startFloor, floor, [floorPage], floorEnv],
    [startFull, program, [], full.env],
    [startEmpty, program, [], empty.env],
  ]) {
    const { child, ms } = await startTimed(cmd, args, env);
    list.push(ms);
    await sleep(300);
    await stop(child);
  }
}

// Idle: the panel stays parked after start-up; one minute of the whole tree's CPU time.
const idle = await (async () => {
  const { child } = await startTimed(program, [], full.env);
  await sleep(5000);
  const pids = tree(child.pid);
  const before = cpuTicks(pids);
  const t0 = performance.now();
  await sleep(idleSeconds * 1000);
  const used = (cpuTicks(pids) - before) / clkTck;
  const elapsed = (performance.now() - t0) / 1000;
  await stop(child);
  return (100 * used) / elapsed;
})();

// PSS of the floor: one window, and six windows sharing one web process.
async function floorPss(windows) {
  const { child } = await startTimed(floor, [floorPage, String(windows)], floorEnv);
  await sleep(3000);
  const mib = pssMiB(child.pid);
  await stop(child);
  return mib;
}
const floorPss1 = await floorPss(1);
const floorPss6 = await floorPss(6);

// PSS of the program: the panel alone, then with 5 task windows (opened as a row click opens them).
const pss = await (async () => {
  const app = await startProgram({ beforeStart: (dirs) => cp(path.join(full.root, "data"), dirs.data, { recursive: true }) });
  try {
    await sleep(3000);
    const alone = pssMiB(app.programPid());
    const { ok: list } = await app.invoke("voded_list", { mode: "allActive", groupIds: ["all"] });
    for (const t of list.slice(0, 5)) await app.invoke("task_window_open", { id: t.id });
    for (const t of list.slice(0, 5)) {
      await app.switchToWindow(`task-${t.id}`);
      await app.waitForPanel();
    }
    await sleep(3000);
    const withWindows = pssMiB(app.programPid());
    const processes = tree(app.programPid()).length;
    return { alone, withWindows, processes };
  } finally {
    await app.stop();
  }
})();

await rm(work, { recursive: true, force: true });

const f1 = (x) => x.toFixed(1);
const mFloor = median(startFloor), mFull = median(startFull), mEmpty = median(startEmpty);
const ratio = mFull / mFloor;
console.log(`start-to-first-row, median of ${runs} (ms): floor ${f1(mFloor)}, program ${f1(mFull)} with ${tasks} tasks, ${f1(mEmpty)} empty`);
console.log(`  ratio program (${tasks} tasks) / floor: ${ratio.toFixed(2)}  ${ratio <= 1.3 ? "goal met (<= 1.3)" : "GOAL MISSED (> 1.3)"}`);
console.log(`PSS over all processes (MiB): panel alone ${f1(pss.alone)}; panel + 5 task windows ${f1(pss.withWindows)} in ${pss.processes} processes  ${pss.withWindows <= 450 ? "goal met (<= 450)" : "GOAL MISSED (> 450)"}`);
console.log(`  floor: 1 window ${f1(floorPss1)}, 6 windows sharing one web process ${f1(floorPss6)}; program / floor (6 windows) ${(pss.withWindows / floorPss6).toFixed(2)}`);
console.log(`idle CPU over ${idleSeconds} s, panel parked, ${tasks} tasks: ${idle.toFixed(2)} % of one core  ${idle <= 0.5 ? "goal met (<= 0.5 %)" : "GOAL MISSED (> 0.5 %)"}`);
