// The data interface: tables under /rest/v1/<table> and remote procedures
// under /rest/v1/rpc/<name>, run as the caller.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type { Engine } from '../engine.ts';
import { type Caller, runAs } from '../caller.ts';
import type { Catalog } from '../schema.ts';
import { HttpError, headerValue, isPlainObject, parseJson, sendEmpty, sendJson } from '../http.ts';
import { parseQuery } from './parse.ts';
import { SchemaView, buildCall, buildDelete, buildInsert, buildRead, buildUpdate } from './build.ts';
import { fromDatabaseError, invalidJson, missingProcedure, restError } from './errors.ts';

export interface RestContext {
  engine: Engine;
  catalog: Catalog;
  missingColumns: ReadonlySet<string>;
  missingProcedures: ReadonlySet<string>;
}

interface Preferences {
  returnRows: boolean;
  count: boolean;
  resolution?: 'merge' | 'ignore';
}

function readPreferences(req: IncomingMessage): Preferences {
  const raw = req.headers['prefer'];
  const tokens = (Array.isArray(raw) ? raw.join(',') : raw ?? '')
    .split(',')
    .map((t) => t.trim())
    .filter(Boolean);
  const p: Preferences = { returnRows: false, count: false };
  for (const t of tokens) {
    if (t === 'return=representation') p.returnRows = true;
    else if (t === 'return=minimal' || t === 'return=headers-only') p.returnRows = false;
    else if (t === 'count=exact') p.count = true;
    else if (t === 'resolution=merge-duplicates') p.resolution = 'merge';
    else if (t === 'resolution=ignore-duplicates') p.resolution = 'ignore';
  }
  return p;
}

// The Range header: "first-last" (last optional), in rows.
function readRange(req: IncomingMessage): { first: number; last?: number } | undefined {
  const raw = headerValue(req, 'range');
  if (!raw) return undefined;
  const m = /^(?:items=)?\s*(\d+)-(\d*)\s*$/.exec(raw);
  if (!m) return undefined;
  const first = Number(m[1]);
  const last = m[2] === '' ? undefined : Number(m[2]);
  if (last !== undefined && last < first) throw restError(416, 'PGRST103', 'Requested range not satisfiable', 'The lower boundary must be lower than or equal to the upper boundary in the Range header.');
  return { first, last };
}

export async function handleRest(
  ctx: RestContext,
  caller: Caller,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  params: URLSearchParams,
  body: Buffer,
): Promise<void> {
  const view = new SchemaView(ctx.catalog, ctx.missingColumns);
  const method = req.method ?? 'GET';
  const rpc = /^\/rpc\/([^/]+)$/.exec(path);
  if (rpc) {
    if (method !== 'POST') throw restError(405, 'PGRST101', 'Only POST is supported for remote procedures here');
    return callProcedure(ctx, caller, res, decodeURIComponent(rpc[1]), body);
  }
  const table = /^\/([^/]+)$/.exec(path);
  if (!table) throw restError(404, 'PGRST125', `Invalid path specified in request URL`);
  const tableName = decodeURIComponent(table[1]);
  const q = parseQuery(params);
  const prefs = readPreferences(req);
  const authenticated = caller.role !== 'anon';
  const run = <T>(work: Parameters<typeof runAs<T>>[2]) =>
    runAs(ctx.engine, caller, work).catch((e) => {
      throw e instanceof HttpError ? e : fromDatabaseError(e, authenticated);
    });

  if (method === 'GET' || method === 'HEAD') {
    const range = readRange(req);
    const offset = (q.offset ?? 0) + (range?.first ?? 0);
    let limit = q.limit;
    if (range?.last !== undefined) {
      const span = range.last - range.first + 1;
      limit = limit === undefined ? span : Math.min(limit, span);
    }
    const built = buildRead(view, tableName, q, { offset, limit });
    const { text, n, total } = await run(async (tx) => {
      const rows = await tx.query(built.rows.sql, built.rows.params);
      const total = prefs.count ? Number((await tx.query(built.count.sql, built.count.params)).rows[0].total) : undefined;
      return { text: String(rows.rows[0].body), n: Number(rows.rows[0].n), total };
    });
    const totalText = total === undefined ? '*' : String(total);
    if (total !== undefined && offset > 0 && offset > total) {
      const refusal = restError(416, 'PGRST103', 'Requested range not satisfiable', `An offset of ${offset} was requested, but there are only ${total} rows.`, null);
      throw new HttpError(416, refusal.body, { 'Content-Range': `*/${total}` });
    }
    const contentRange = n === 0 ? `*/${totalText}` : `${offset}-${offset + n - 1}/${totalText}`;
    const status = total !== undefined && n < total ? 206 : 200;
    if (method === 'HEAD') return sendEmpty(res, status, { 'Content-Range': contentRange });
    res.writeHead(status, {
      'Content-Type': 'application/json; charset=utf-8',
      'Content-Range': contentRange,
      'Content-Length': Buffer.byteLength(text),
    });
    res.end(text);
    return;
  }

  // Writes here change every row the filters pick; a limit, offset or order
  // would promise something else.
  if (q.limit !== undefined || q.offset !== undefined || q.order.length > 0)
    throw restError(400, 'PGRST100', '"limit, offset and order are not supported on writes"');

  if (method === 'POST') {
    const payload = parseJson(body, invalidJson);
    const rows = Array.isArray(payload) ? payload : [payload];
    if (!rows.every(isPlainObject)) throw invalidJson();
    if (rows.length === 0) return prefs.returnRows ? sendJson(res, 201, []) : sendEmpty(res, 201);
    const built = buildInsert(view, tableName, rows as Record<string, unknown>[], q, { returnRows: prefs.returnRows, resolution: prefs.resolution });
    const result = await run((tx) => tx.query(built.sql, built.params));
    return answerWrite(res, 201, prefs.returnRows, result.rows[0]?.body);
  }

  if (method === 'PATCH') {
    const payload = parseJson(body, invalidJson);
    if (!isPlainObject(payload)) throw invalidJson();
    const built = buildUpdate(view, tableName, payload, q, { returnRows: prefs.returnRows });
    if (!built) {
      // Nothing to change: answer the rows the filter picks, unchanged.
      if (!prefs.returnRows) return sendEmpty(res, 204);
      const read = buildRead(view, tableName, q, { offset: 0 });
      const result = await run((tx) => tx.query(read.rows.sql, read.rows.params));
      return answerWrite(res, 200, true, result.rows[0]?.body);
    }
    const result = await run((tx) => tx.query(built.sql, built.params));
    return answerWrite(res, prefs.returnRows ? 200 : 204, prefs.returnRows, result.rows[0]?.body);
  }

  if (method === 'DELETE') {
    const built = buildDelete(view, tableName, q, { returnRows: prefs.returnRows });
    const result = await run((tx) => tx.query(built.sql, built.params));
    return answerWrite(res, prefs.returnRows ? 200 : 204, prefs.returnRows, result.rows[0]?.body);
  }

  throw restError(405, 'PGRST117', `Unsupported HTTP method: ${method}`);
}

function answerWrite(res: ServerResponse, status: number, returnRows: boolean, body: unknown): void {
  if (!returnRows) return sendEmpty(res, status);
  const text = typeof body === 'string' ? body : '[]';
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

async function callProcedure(ctx: RestContext, caller: Caller, res: ServerResponse, name: string, body: Buffer): Promise<void> {
  const payload = body.length === 0 || body.toString('utf8').trim() === '' ? {} : parseJson(body, invalidJson);
  if (!isPlainObject(payload)) throw invalidJson();
  const given = Object.keys(payload);
  const proc = ctx.catalog.procedures.get(name);
  if (!proc || ctx.missingProcedures.has(name)) throw missingProcedure(name, given);
  const known = new Set(proc.args.map((a) => a.name));
  const required = proc.args.slice(0, proc.requiredArgs).map((a) => a.name);
  if (given.some((k) => !known.has(k)) || required.some((k) => !given.includes(k))) throw missingProcedure(name, given);
  const args = proc.args.filter((a) => given.includes(a.name)).map((a) => ({ ...a, value: payload[a.name] }));
  const built = buildCall(proc.name, args, proc.returnsSet);
  const result = await runAs(ctx.engine, caller, (tx) => tx.query(built.sql, built.params)).catch((e) => {
    throw fromDatabaseError(e, caller.role !== 'anon');
  });
  const text = String(result.rows[0]?.body ?? 'null');
  res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}
