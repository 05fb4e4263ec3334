// Starts one devbackend process for a test file, on a free port, the way any
// client would: run the script, read its JSON line, stop it by its pid.
// With DEVBACKEND_TEST_ADMIN_URL set (a PostgreSQL server), each backend gets
// a fresh database of its own on that server.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import pg from 'pg';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export interface Started {
  url: string;
  anonKey: string;
  serviceKey: string;
  controlSecret: string;
  objectHost: string;
  engine: string;
  pid: number;
}

export interface Response {
  status: number;
  headers: Headers;
  text: string;
  json: any;
}

export interface TestBackend extends Started {
  stop(): Promise<void>;
  request(method: string, path: string, opts?: { token?: string; body?: unknown; headers?: Record<string, string>; apikey?: string | null }): Promise<Response>;
  control(method: string, path: string, body?: unknown): Promise<Response>;
  user(email: string, password?: string): Promise<{ id: string; email: string; token: string; refreshToken: string }>;
}

async function freshDatabase(adminUrl: string): Promise<{ url: string; drop: () => Promise<void> }> {
  const name = `devbackend_test_${randomBytes(6).toString('hex')}`;
  const admin = new pg.Client({ connectionString: adminUrl });
  await admin.connect();
  await admin.query(`create database ${name}`);
  await admin.end();
  const url = new URL(adminUrl);
  url.pathname = `/${name}`;
  return {
    url: url.toString(),
    drop: async () => {
      const c = new pg.Client({ connectionString: adminUrl });
      await c.connect();
      await c.query(`drop database if exists ${name} with (force)`);
      await c.end();
    },
  };
}

async function parse(res: globalThis.Response): Promise<Response> {
  const text = await res.text();
  let json: unknown;
  try {
    json = text ? JSON.parse(text) : undefined;
  } catch {
    json = undefined;
  }
  return { status: res.status, headers: res.headers, text, json };
}

export async function startTestBackend(env: Record<string, string> = {}): Promise<TestBackend> {
  const adminUrl = process.env.DEVBACKEND_TEST_ADMIN_URL;
  const db = adminUrl ? await freshDatabase(adminUrl) : undefined;
  const child = spawn(process.execPath, ['--import', 'tsx', join(root, 'src', 'main.ts'), '--port', '0'], {
    cwd: root,
    env: { ...process.env, ...env, ...(db ? { DATABASE_URL: db.url } : { DATABASE_URL: '' }) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const line = await new Promise<string>((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`devbackend exited with ${code}: ${stderr}`)));
  });
  const started = JSON.parse(line) as Started;
  const exited = new Promise<void>((r) => child.once('exit', () => r()));

  const backend: TestBackend = {
    ...started,
    async stop() {
      process.kill(started.pid, 'SIGTERM');
      await exited;
      await db?.drop();
    },
    async request(method, path, opts = {}) {
      const headers: Record<string, string> = { ...(opts.headers ?? {}) };
      if (opts.apikey !== null) headers.apikey = opts.apikey ?? started.anonKey;
      if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
      let body: string | undefined;
      if (opts.body !== undefined) {
        body = typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body);
        headers['Content-Type'] ??= 'application/json';
      }
      return parse(await fetch(`${started.url}${path}`, { method, headers, body, redirect: 'manual' }));
    },
    async control(method, path, body) {
      return parse(
        await fetch(`${started.url}/control/v1${path}`, {
          method,
          headers: { 'x-control-secret': started.controlSecret, 'Content-Type': 'application/json' },
          body: body === undefined ? undefined : JSON.stringify(body),
        }),
      );
    },
    async user(email, password = 'Correct-Horse-9') {
      const created = await backend.control('POST', '/users', { email, password });
      if (created.status !== 201) throw new Error(`seeding ${email}: ${created.text}`);
      const session = await backend.request('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
      if (session.status !== 200) throw new Error(`signing in ${email}: ${session.text}`);
      return { id: created.json.id, email, token: session.json.access_token, refreshToken: session.json.refresh_token };
    },
  };
  return backend;
}
