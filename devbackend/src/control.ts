// The control interface for tests, on the same port under /control/v1,
// behind its own secret: seed accounts and rows, read the request journal,
// inject faults, change settings and reset everything.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { timingSafeEqual } from 'node:crypto';
import type { Engine } from './engine.ts';
import type { Settings } from './config.ts';
import type { Catalog } from './schema.ts';
import { HttpError, headerValue, isPlainObject, parseJson, sendJson } from './http.ts';
import { runAs, serviceCaller } from './caller.ts';
import { type AuthState, createUser, signInDirectly } from './auth.ts';
import type { Faults, Journal } from './journal.ts';
import { SchemaView, buildInsert, buildRead } from './rest/build.ts';
import { parseQuery } from './rest/parse.ts';
import { fromDatabaseError } from './rest/errors.ts';

export interface ControlState {
  engine: Engine;
  settings: Settings;
  catalog: Catalog;
  journal: Journal;
  faults: Faults;
  auth: AuthState;
  afterWrite: () => Promise<void>;
  onReset: () => void;
}

const badRequest = (message: string) => new HttpError(400, { error: message });

function checkSecret(req: IncomingMessage, settings: Settings): void {
  const given = Buffer.from(headerValue(req, 'x-control-secret') ?? '');
  const expected = Buffer.from(settings.controlSecret);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) throw new HttpError(401, { error: 'Control secret missing or wrong' });
}

const settable = ['accessTokenSeconds', 'maxBodyBytes', 'maxObjectBytes', 'multipartPartBytes', 'autoConfirmSignups'] as const;

export async function handleControl(
  state: ControlState,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  params: URLSearchParams,
  body: Buffer,
): Promise<void> {
  checkSecret(req, state.settings);
  const method = req.method ?? 'GET';
  const json = () => parseJson(body, () => badRequest('Body must be JSON'));
  const view = new SchemaView(state.catalog, new Set());
  let m: RegExpExecArray | null;

  if (path === '/health') return sendJson(res, 200, { ok: true, engine: state.engine.kind });

  if (path === '/users' && method === 'POST') {
    const input = json();
    const list = Array.isArray(input) ? input : [input];
    const created = await state.engine.transaction(async (db) => {
      const out = [];
      for (const u of list) {
        if (!isPlainObject(u) || typeof u.email !== 'string') throw badRequest('Each user needs an email');
        const row = await createUser(db, {
          email: u.email,
          password: typeof u.password === 'string' ? u.password : undefined,
          id: typeof u.id === 'string' ? u.id : undefined,
          confirmed: u.confirmed !== false,
          displayName: typeof u.display_name === 'string' ? u.display_name : undefined,
        });
        out.push({ id: row.id, email: row.email });
      }
      return out;
    });
    return sendJson(res, 201, Array.isArray(input) ? created : created[0]);
  }
  if ((m = /^\/users\/([^/]+)$/.exec(path)) && method === 'DELETE') {
    await state.engine.query(`delete from auth.users where id = $1::uuid`, [decodeURIComponent(m[1])]);
    await state.afterWrite();
    return sendJson(res, 200, { deleted: true });
  }
  if (path === '/sessions' && method === 'POST') {
    const input = json();
    if (!isPlainObject(input) || typeof input.email !== 'string') throw badRequest('email is required');
    return sendJson(res, 200, await signInDirectly(state.auth, input.email));
  }
  if ((m = /^\/rows\/([^/]+)$/.exec(path))) {
    const table = decodeURIComponent(m[1]);
    const q = parseQuery(params);
    if (method === 'POST') {
      const input = json();
      const rows = Array.isArray(input) ? input : [input];
      if (!rows.every(isPlainObject)) throw badRequest('Rows must be JSON objects');
      // Row by row, so that each row may leave out other columns than its
      // neighbours and still get their defaults.
      const inserted = await runAs(state.engine, serviceCaller, async (tx) => {
        const out: unknown[] = [];
        for (const row of rows as Record<string, unknown>[]) {
          const built = buildInsert(view, table, [row], q, { returnRows: true });
          out.push(...JSON.parse(String((await tx.query(built.sql, built.params)).rows[0].body)));
        }
        return out;
      }).catch((e) => {
        throw e instanceof HttpError ? e : fromDatabaseError(e, true);
      });
      await state.afterWrite();
      return sendJson(res, 201, inserted);
    }
    if (method === 'GET') {
      const built = buildRead(view, table, q, { offset: 0 });
      const r = await runAs(state.engine, serviceCaller, (tx) => tx.query(built.rows.sql, built.rows.params)).catch((e) => {
        throw e instanceof HttpError ? e : fromDatabaseError(e, true);
      });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(String(r.rows[0].body));
      return;
    }
  }
  if (path === '/journal' && method === 'GET') return sendJson(res, 200, state.journal.list(Number(params.get('since') ?? 0)));
  if (path === '/journal' && method === 'DELETE') {
    state.journal.clear();
    return sendJson(res, 200, { cleared: true });
  }
  if (path === '/faults' && method === 'POST') {
    const f = json();
    if (!isPlainObject(f)) throw badRequest('A fault is a JSON object');
    if (typeof f.missingProcedure === 'string') state.faults.missingProcedures.add(f.missingProcedure);
    if (typeof f.missingColumn === 'string') {
      if (!/^[a-z_]+\.[a-z_]+$/.test(f.missingColumn)) throw badRequest('missingColumn is "table.column"');
      state.faults.missingColumns.add(f.missingColumn);
    }
    if (f.path === undefined) return sendJson(res, 201, { ok: true });
    if (typeof f.path !== 'string' || !f.path.startsWith('/')) throw badRequest('path must start with "/"');
    const fault = state.faults.add({
      path: f.path,
      method: typeof f.method === 'string' ? f.method : undefined,
      status: typeof f.status === 'number' ? f.status : undefined,
      body: f.body,
      headers: isPlainObject(f.headers) ? (f.headers as Record<string, string>) : undefined,
      delayMs: typeof f.delayMs === 'number' ? f.delayMs : undefined,
      drop: f.drop === true,
      times: typeof f.times === 'number' ? f.times : undefined,
    });
    return sendJson(res, 201, fault);
  }
  if (path === '/faults' && method === 'GET') return sendJson(res, 200, state.faults.list());
  if (path === '/faults' && method === 'DELETE') {
    state.faults.clear();
    return sendJson(res, 200, { cleared: true });
  }
  if (path === '/oauth' && method === 'POST') {
    const o = json();
    if (!isPlainObject(o)) throw badRequest('Body must be a JSON object');
    const text = (k: string) => (typeof o[k] === 'string' ? (o[k] as string) : undefined);
    state.auth.oauth = { email: text('email'), error: text('error'), errorCode: text('error_code'), errorDescription: text('error_description') };
    return sendJson(res, 200, state.auth.oauth);
  }
  if (path === '/settings' && method === 'PATCH') {
    const s = json();
    if (!isPlainObject(s)) throw badRequest('Body must be a JSON object');
    for (const key of settable) {
      if (s[key] === undefined) continue;
      if (typeof s[key] !== typeof state.settings[key]) throw badRequest(`${key} has the wrong type`);
      (state.settings as unknown as Record<string, unknown>)[key] = s[key];
    }
    return sendJson(res, 200, Object.fromEntries(settable.map((k) => [k, state.settings[k]])));
  }
  if (path === '/objects' && method === 'GET') {
    const r = await state.engine.query(`select path, board_id, owner_id::text as owner_id, content_type, size_bytes, etag from storage.objects order by path`);
    return sendJson(res, 200, r.rows);
  }
  if (path === '/feedback' && method === 'GET') {
    const r = await state.engine.query(`select report, received_at from private.feedback order by id`);
    return sendJson(res, 200, r.rows);
  }
  if (path === '/snapshot-interval' && method === 'PUT') {
    const s = json();
    if (!isPlainObject(s) || !Number.isInteger(s.seconds) || (s.seconds as number) < 0) throw badRequest('seconds must be a whole number');
    await state.engine.query(`update private.config set snapshot_interval_seconds = $1`, [s.seconds]);
    return sendJson(res, 200, { seconds: s.seconds });
  }
  if (path === '/recoveries' && method === 'GET') {
    const r = await state.engine.query(`select email, redirect_to from auth.recovery_requests order by id`);
    return sendJson(res, 200, r.rows);
  }
  if (path === '/reset' && method === 'POST') {
    const tables = [...state.catalog.tables.keys()].map((t) => `public."${t}"`);
    await state.engine.exec(
      `truncate ${[...tables, 'auth.users', 'auth.sessions', 'auth.refresh_tokens', 'auth.flow_state', 'auth.recovery_requests',
        'storage.objects', 'storage.uploads', 'storage.parts', 'realtime.changes', 'private.account_deletions', 'private.data_exports', 'private.feedback'].join(', ')} cascade`,
    );
    state.journal.clear();
    state.faults.clear();
    state.auth.oauth = {};
    state.onReset();
    return sendJson(res, 200, { reset: true });
  }
  throw new HttpError(404, { error: `No control route ${method} ${path}` });
}
