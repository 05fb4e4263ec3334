// Helpers for end-to-end tests against the real core's loopback test host.
//
//   import { startCore, launchBrowser, openApp } from "./harness.mjs";
//   const core = await startCore();          // build/plixta --serve --port 0 on a fresh data root, in its own keyring session
//   const browser = await launchBrowser();   // Debian's /usr/bin/chromium, headless, fresh profile
//   const page = await openApp(browser, core); // the page, loaded with the run's token cookie
//   ... await core.restart();                 // same data root, new port and token
//   await browser.close(); await core.stop(); // stop() also deletes the data root
//
// `core.url` is the printed address (http://127.0.0.1:PORT/?token=TOKEN), `core.origin`
// the origin, `core.token` the token, `core.home` the temporary HOME whose `data/` and
// `state/` are XDG_DATA_HOME and XDG_STATE_HOME, `core.dataRoot` the application's data
// root ("data/com.plixta.desktop"), `core.output()` everything the core printed so far.
// The executable is $PLIXTA_BIN, else $PLIXTA_BUILD_DIR/plixta, else build/plixta;
// `findBinary()` answers null when none exists; run.mjs then fails before any test runs.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const repo = fileURLToPath(new URL("../..", import.meta.url));
const ADDRESS = /Plixta is serving on (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9A-Za-z_-]+))/;

export const CHROMIUM_ARGS = [
  "--headless=new",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function findBinary() {
  const candidates = [
    process.env.PLIXTA_BIN,
    process.env.PLIXTA_BUILD_DIR && join(process.env.PLIXTA_BUILD_DIR, "plixta"),
    join(repo, "build/plixta"),
  ];
  return candidates.find((path) => path && existsSync(path)) ?? null;
}

function spawnCore(binary, home, timeoutMs, extraArgs, extraEnv) {
  const env = {
    ...process.env,
    ...extraEnv,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CONFIG_HOME: join(home, "config"),
  };
  const child = spawn(binary, ["--serve", "--port", "0", ...extraArgs], { env, cwd: home, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the core did not print its address:\n${output}`)), timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      const match = ADDRESS.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ url: match[1], port: Number(match[2]), token: match[3] });
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the core exited (${code ?? signal}) before serving:\n${output}`));
    });
  });
  return { child, started, output: () => output };
}

/** Ends a child process: SIGTERM, then SIGKILL after 5 s. */
export async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
  await exited;
  clearTimeout(timer);
}

/** The first line a child prints on standard output (its address), or a failure with what it printed on standard error. */
export function firstLine(child, what, timeoutMs) {
  let stderr = "";
  child.stderr?.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start:\n${stderr}`)), timeoutMs);
    createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited (${code ?? signal}) before starting:\n${stderr}`));
    });
  });
}

/**
 * A D-Bus session bus with an unlocked gnome-keyring of its own (as a desktop
 * session has), alive until `stop`: a session stored in it survives core
 * restarts. `env` points a process at it.
 */
export async function startKeyringSession(timeoutMs = 20_000) {
  // A process group of its own, so that a bus or keyring daemon left behind by
  // a session that was stopped can be ended with it.
  const child = spawn(join(repo, "tests/cloud/with-keyring"), ["sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'], {
    stdio: ["pipe", "pipe", "pipe"],
    detached: true,
  });
  const endGroup = () => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // The group is already gone.
    }
  };
  let address;
  try {
    address = (await firstLine(child, "the keyring session", timeoutMs)).trim();
  } catch (error) {
    endGroup();
    throw error;
  }
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    /**
     * Ending its input ends the session (bus and keyring go with it); a session
     * that lingers is stopped. Its pipes are closed on our side either way: a
     * daemon that outlives the session must not keep this process alive.
     */
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once("exit", () => resolve(true)));
        child.stdin.end();
        let timer;
        const lingering = new Promise((resolve) => (timer = setTimeout(() => resolve(false), 10_000)));
        const ended = await Promise.race([exited, lingering]);
        clearTimeout(timer);
        if (!ended) await stopChild(child);
      }
      endGroup();
      for (const stream of [child.stdin, child.stdout, child.stderr]) stream?.destroy();
    },
  };
}

/**
 * Starts the test host on a fresh temporary data root (or on `options.home`),
 * in a keyring session of its own that lasts until `stop()`;
 * `options.args` are further test-host options, e.g. ["--save-dialog-folder", dir];
 * `options.env` further environment variables (a backend, a D-Bus session).
 */
export async function startCore(options = {}) {
  const binary = options.binary ?? findBinary();
  if (!binary) throw new Error("no plixta executable: run ./scripts/build first or set PLIXTA_BIN");
  const home = options.home ?? (await mkdtemp(join(tmpdir(), "plixta-e2e-")));
  const timeoutMs = options.timeoutMs ?? 20_000;
  const extraArgs = options.args ?? [];
  const keyring = await startKeyringSession();
  const extraEnv = { ...keyring.env, ...options.env };
  let run = spawnCore(binary, home, timeoutMs, extraArgs, extraEnv);
  const core = {
    home,
    dataRoot: join(home, "data", "com.plixta.desktop"),
    output: () => run.output(),
    /** Stops the core and starts it again on the same data root. */
    async restart() {
      await stopChild(run.child);
      run = spawnCore(binary, home, timeoutMs, extraArgs, extraEnv);
      Object.assign(core, await run.started, { origin: undefined });
      core.origin = new URL(core.url).origin;
    },
    /** Stops the core; the data root is deleted unless `keep` is set. */
    async stop({ keep = false } = {}) {
      await stopChild(run.child);
      await keyring.stop();
      if (!keep && !options.home) await rm(home, { recursive: true, force: true });
    },
  };
  try {
    Object.assign(core, await run.started);
  } catch (error) {
    await keyring.stop();
    throw error;
  }
  core.origin = new URL(core.url).origin;
  return core;
}

/** Debian's Chromium through playwright-core; each launch has a fresh profile. */
export function launchBrowser(options = {}) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [...CHROMIUM_ARGS, ...(options.args ?? [])],
  });
}

// The onboarding state of someone past the first run: the welcome done, the
// getting-started list closed and every tip seen, so that nothing of the
// first-run guidance covers what a test drives. Written only where the
// page's storage holds no state yet, so a test's own changes survive reloads.
export const SETTLED_ONBOARDING = {
  version: 3,
  welcomeCompleted: true,
  hintsSeen: { arrange: true, tidy: true, navigate: true, "add-search": true },
  checklistDismissed: true,
};

/**
 * A browser context for the app. `options.onboarding` is the onboarding state
 * seeded into its storage (default `SETTLED_ONBOARDING`); `null` starts as a
 * first run would, with the welcome on an empty data folder.
 */
export async function newAppContext(browser, options = {}) {
  const context = await browser.newContext(options.context ?? {});
  const onboarding = options.onboarding === undefined ? SETTLED_ONBOARDING : options.onboarding;
  if (onboarding !== null) {
    await context.addInitScript((state) => {
      try {
        if (localStorage.getItem("plixta-onboarding-state") === null) localStorage.setItem("plixta-onboarding-state", JSON.stringify(state));
      } catch {
        // pages without storage (about:blank) have nothing to seed
      }
    }, onboarding);
  }
  return context;
}

/** A new page with the app loaded from the core (the load sets the token cookie); `options.onboarding` as for `newAppContext`. */
export async function openApp(browser, core, options = {}) {
  const context = await newAppContext(browser, options);
  const page = await context.newPage();
  await page.goto(core.url, { waitUntil: options.waitUntil ?? "load" });
  return page;
}

/** Calls a command from inside the page, as the page's own transport does. */
export function invokeInPage(page, name, args = {}) {
  return page.evaluate(
    async ([name, args]) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(args),
      });
      const text = await response.text();
      return { status: response.status, type: response.headers.get("Content-Type"), text };
    },
    [name, args],
  );
}
