// What the cloud end-to-end tests need beside the core: the local backend
// (devbackend/) on a free port, and a D-Bus session with an unlocked
// gnome-keyring that outlives core restarts, so a stored session survives
// them as it would on a desktop.
//
//   const backend = await startLocalBackend();   // backend.url, backend.anonKey, backend.control(method, path, body)
//   const keyring = await startKeyringSession(); // keyring.env: { DBUS_SESSION_BUS_ADDRESS }
//   const core = await startCore({ env: { ...backend.env, ...keyring.env } });
//   ... await keyring.stop(); await backend.stop();
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const repo = fileURLToPath(new URL("../..", import.meta.url));

function firstLine(child, what, timeoutMs) {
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

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
  await exited;
  clearTimeout(timer);
}

/** The local backend; `env` points a core at it, `control` drives its test interface. */
export async function startLocalBackend(env = {}) {
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--port", "0"], {
    cwd: `${repo}devbackend`,
    env: { ...process.env, DATABASE_URL: "", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const started = JSON.parse(await firstLine(child, "the local backend", 60_000));
  const control = async (method, path, body) => {
    const response = await fetch(`${started.url}/control/v1${path}`, {
      method,
      headers: { "x-control-secret": started.controlSecret, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    ...started,
    env: { PLIXTA_SUPABASE_URL: started.url, PLIXTA_SUPABASE_ANON_KEY: started.anonKey },
    control,
    /** The requests the backend received, oldest first. */
    journal: () => control("GET", "/journal"),
    stop: () => stop(child),
  };
}

/** A D-Bus session bus with an unlocked keyring of its own, alive until `stop`. */
export async function startKeyringSession() {
  const child = spawn(`${repo}tests/cloud/with-keyring`, ["sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'], {
    stdio: ["pipe", "pipe", "pipe"],
  });
  const address = (await firstLine(child, "the keyring session", 20_000)).trim();
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    async stop() {
      child.stdin.end();
      await stop(child);
    },
  };
}
