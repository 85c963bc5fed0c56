// Starts the real desktop program under WebKitWebDriver and drives it from its own pages. One
// startProgram() per test file: a fresh data folder, runtime folder and XDG folders, a driver on a
// free port, and a WebDriver session whose first window is the side panel (window `main`).
// stop() ends the session, the driver and the program with everything they started.
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, openSync, closeSync, readFileSync, readdirSync } from "node:fs";
import { chmod, mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { waitFor } from "./wait.mjs";
import { centerPointer, windowGeometry } from "./x11.mjs";

// The name the program answers to as a WebDriver browser (see the GTK shell's automation code).
export const BROWSER_NAME = "brenvo-voded";
export const PRODUCT_NAME = "Brenvo Voded";
export const PRODUCT_VERSION = "0.31.0";

const here = path.dirname(fileURLToPath(import.meta.url));

// The build folder holds the program and receives the screenshots; the runner names it.
export function buildDir() {
  const dir = process.env.VODED_E2E_BUILD ?? path.resolve(here, "../../../build");
  return path.resolve(dir);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// Waits until the driver answers; startProgram adds its output (and the program's) to a failure.
async function waitForDriver(port, child) {
  const answers = async () => {
    if (child.exitCode !== null) throw new Error("WebKitWebDriver ended at start");
    try {
      return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
    } catch {
      return false;  // not listening yet
    }
  };
  await waitFor(answers, Boolean, { timeoutMs: 15000, what: `WebKitWebDriver answering on port ${port}` });
}

function tail(file, lines = 40) {
  try {
    return readFileSync(file, "utf8").split("\n").slice(-lines).join("\n");
  } catch {
    return "(no log)";
  }
}

function signalGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
    return true;
  } catch {
    return false;  // the group is gone
  }
}

function groupAlive(pgid) {
  return signalGroup(pgid, 0);
}

// Children of a process, from /proc (the program is the driver's child).
function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) out.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

/**
 * Starts the program and a WebDriver session on it, and waits for the panel page.
 * options.env: extra environment for the program (after the test's own folders).
 * options.binary: the program file to start instead of the build's.
 * options.beforeStart(dirs): runs once the folders exist and before the program starts, e.g. to
 *   place files in dirs.data.
 */
export async function startProgram(options = {}) {
  const build = buildDir();
  const binary = options.binary ?? path.join(build, "brenvo-voded");
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the program first`);

  const workRoot = process.env.VODED_E2E_WORK ?? os.tmpdir();
  const root = await mkdtemp(path.join(workRoot, "program-"));
  const dirs = {
    root,
    data: path.join(root, "data"),
    runtime: path.join(root, "runtime"),
    config: path.join(root, "config"),
    cache: path.join(root, "cache"),
    share: path.join(root, "share"),
  };
  for (const d of [dirs.data, dirs.runtime, dirs.config, dirs.cache, dirs.share]) await mkdir(d, { recursive: true });
  await chmod(dirs.runtime, 0o700);
  if (options.beforeStart) await options.beforeStart(dirs);
  await centerPointer();

  // The driver passes its environment on to the program it starts. The XDG folders keep the
  // program's single-instance lock, autostart entry and web caches inside this test's folder.
  const env = {
    ...process.env,
    BRENVO_DATA_DIR: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DATA_HOME: dirs.share,
    NO_AT_BRIDGE: "1",
    ...(options.env ?? {}),
  };
  const port = await freePort();
  const log = path.join(root, "driver.log");
  const fd = openSync(log, "a");
  // A process group of its own: stop() ends the driver, the program and the web processes at once.
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, detached: true, stdio: ["ignore", fd, fd] });
  closeSync(fd);
  const pgid = child.pid;
  if (process.env.VODED_E2E_WORK) appendFileSync(path.join(process.env.VODED_E2E_WORK, "process-groups"), `${pgid}\n`);

  const program = new Program({ child, pgid, dirs, log, build, binary });
  try {
    await waitForDriver(port, child);
    program.driver = await withTimeout(
      new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: BROWSER_NAME, "webkitgtk:browserOptions": { binary, args: [] } })
        .build(),
      30000,
      "starting the WebDriver session",
    );
    await program.driver.manage().setTimeouts({ script: 15000 });
    await program.waitForPanel();
  } catch (e) {
    const detail = tail(log);
    await program.stop();
    e.message += `\n--- driver and program output ---\n${detail}`;
    throw e;
  }
  return program;
}

class Program {
  constructor({ child, pgid, dirs, log, build, binary }) {
    this.child = child;
    this.pgid = pgid;
    this.dirs = dirs;
    this.log = log;
    this.build = build;
    this.binary = binary;
    this.driver = null;
    this.closeEvents = 0;
  }

  // The program's process id (the driver's child), or null while it is not running.
  programPid() {
    const pids = childrenOf(this.child.pid);
    return pids.length ? pids[0] : null;
  }

  // Waits until the current window's page has loaded, its bridge is there and its view is mounted.
  async waitForPanel(timeoutMs = 20000) {
    await waitFor(
      () =>
        this.driver.executeScript(
          `return document.readyState === "complete" && !!window.__VODED__ &&
                  !!document.getElementById("root") && document.getElementById("root").childElementCount > 0;`,
        ),
      Boolean,
      { timeoutMs, what: "the page finishing its load" },
    );
  }

  // Calls a command from the current window's page through the bridge: { ok: value } or
  // { err: text }. A rejection that is not a plain text answers { err: its text, notText: true }.
  async invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const [cmd, args, done] = arguments;
       window.__VODED__.invoke(cmd, args).then(
         (ok) => done({ ok: ok === undefined ? null : ok }),
         (err) => done(typeof err === "string" ? { err } : { err: String(err), notText: true }));`,
      cmd,
      args,
    );
  }

  // Sends an event from the current window's page ({ ok: null } or { err }).
  async emit(event, payload = null) {
    return this.driver.executeAsyncScript(
      `const [event, payload, done] = arguments;
       window.__VODED__.emit(event, payload).then(() => done({ ok: null }), (err) => done({ err: String(err) }));`,
      event,
      payload,
    );
  }

  // Starts recording an event's payloads in the current window's page; read them with recorded().
  async record(event) {
    const answer = await this.driver.executeAsyncScript(
      `const [event, done] = arguments;
       const store = (window.__e2eRecorded = window.__e2eRecorded || {});
       store[event] = store[event] || [];
       window.__VODED__.listen(event, (e) => store[event].push(e.payload)).then(
         () => done({ ok: null }), (err) => done({ err: String(err) }));`,
      event,
    );
    if (answer.err) throw new Error(`cannot listen to ${event}: ${answer.err}`);
  }

  async recorded(event) {
    return this.driver.executeScript(
      "const s = window.__e2eRecorded || {}; return s[arguments[0]] || [];",
      event,
    );
  }

  // Makes the window with this label the current one, waiting for it to appear (windows that the
  // program opens itself show up among the driver's handles after a moment).
  async switchToWindow(label, timeoutMs = 10000) {
    const find = async () => {
      for (const handle of await this.driver.getAllWindowHandles()) {
        try {
          await this.driver.switchTo().window(handle);
          const l = await this.driver.executeScript("return window.__VODED__ ? window.__VODED__.label : null;");
          if (l === label) return handle;
        } catch {
          // closed meanwhile or still loading
        }
      }
      return null;
    };
    return waitFor(find, (handle) => handle !== null, { timeoutMs, intervalMs: 100, what: `a window labelled ${label}` });
  }

  // Runs `pageAction` (a script body) in the current window's page, where it closes that window
  // (a click on the card's close button, a task_window_close call), and waits until the window is
  // gone; window `main` is current afterwards. The action must not run while the driver waits on a
  // script in that window: a window that goes away takes its web process with it, and an answer
  // still on its way is lost ("Could not parse script result"), even from a page timer that fires
  // after the script has returned. So the page only arms the action here, and window main fires
  // it with an event, while no driver call is waiting on the closing window.
  async closeWindowFromPage(pageAction, timeoutMs = 10000) {
    const handle = await this.driver.getWindowHandle();
    const event = `e2e-close-${++this.closeEvents}`;
    const armed = await this.driver.executeAsyncScript(
      `const [event, done] = arguments;
       window.__VODED__.listen(event, () => { ${pageAction} }).then(
         () => done({ ok: null }), (err) => done({ err: String(err) }));`,
      event,
    );
    if (armed.err) throw new Error(`cannot arm the close: ${armed.err}`);
    await this.switchToWindow("main");
    const sent = await this.emit(event);
    if (sent.err) throw new Error(`cannot send ${event}: ${sent.err}`);
    await waitFor(() => this.driver.getAllWindowHandles(), (handles) => !handles.includes(handle), {
      timeoutMs,
      what: "the window closing",
    });
  }

  // Saves a screenshot of the current window under BUILD/e2e-screenshots/NAME.png; answers the path.
  async screenshot(name) {
    const dir = path.join(this.build, "e2e-screenshots");
    mkdirSync(dir, { recursive: true });
    const file = path.join(dir, `${name.replace(/[^A-Za-z0-9._-]+/g, "_")}.png`);
    // The program's views paint without GL compositing, so a view presents a frame only when
    // something on its page is drawn anew, and the driver's screenshot waits for the next frame: a
    // page at rest (a parked panel, a card nobody touches) would keep it waiting for good. A
    // transparent pixel drawn and taken away right after the request brings that frame about.
    await this.driver.executeScript(`setTimeout(() => {
      const dot = document.createElement("div");
      dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none";
      document.documentElement.append(dot);
      requestAnimationFrame(() => dot.remove());
    }, 50);`);
    await writeFile(file, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    return file;
  }

  // The native geometry of the program's window with this title ({ x, y, width, height, mapped }).
  async windowGeometry(title = PRODUCT_NAME, options = {}) {
    return windowGeometry(title, { pid: this.programPid() ?? undefined, ...options });
  }

  // Ends the session, then the driver's process group (driver, program, web processes): a stop
  // signal first, a kill when they do not end within 3 s. Safe to call twice.
  async stop() {
    if (this.driver) {
      try {
        await withTimeout(this.driver.quit(), 5000, "ending the WebDriver session");
      } catch {
        // the group is ended below in any case
      }
      this.driver = null;
    }
    if (groupAlive(this.pgid)) {
      signalGroup(this.pgid, "SIGTERM");
      await waitFor(() => groupAlive(this.pgid), (alive) => !alive, { timeoutMs: 3000, intervalMs: 100 }).catch(() => {});
      signalGroup(this.pgid, "SIGKILL");
    }
    if (!process.env.VODED_E2E_KEEP) await rm(this.dirs.root, { recursive: true, force: true });
  }
}
