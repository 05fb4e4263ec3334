// The local backend (devbackend/) for the cloud end-to-end tests, on a free
// port; the core's own keyring session (harness.mjs) keeps the session.
//
//   const backend = await startLocalBackend();   // backend.url, backend.anonKey, backend.control(method, path, body)
//   const core = await startCore({ env: backend.env });
//   ... await backend.stop();
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { firstLine, stopChild } from "./harness.mjs";

const repo = fileURLToPath(new URL("../..", import.meta.url));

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
    stop: () => stopChild(child),
  };
}
