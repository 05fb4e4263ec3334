// What every backend function shares: its context, its error answer
// {"error", "code"}, and reading a JSON object body.
import type { Engine } from '../engine.ts';
import type { Settings } from '../config.ts';
import type { Caller } from '../caller.ts';
import type { ObjectStore } from '../objects.ts';
import { HttpError, isPlainObject, parseJson } from '../http.ts';

export interface FunctionContext {
  engine: Engine;
  settings: Settings;
  objects: ObjectStore;
  caller: Caller & { userId: string };
}

export interface FunctionRequest {
  method: string;
  body: Buffer;
}

export type BackendFunction = (ctx: FunctionContext, req: FunctionRequest) => Promise<{ status?: number; body: unknown }>;

export const fnError = (status: number, error: string, code: string | null = null) => new HttpError(status, { error, code });

export function jsonObject(req: FunctionRequest): Record<string, unknown> {
  const refusal = () => fnError(400, 'Request body must be a JSON object', 'INVALID_JSON');
  const v = parseJson(req.body, refusal);
  if (!isPlainObject(v)) throw refusal();
  return v;
}

export function requireString(body: Record<string, unknown>, key: string): string {
  const v = body[key];
  if (typeof v !== 'string' || v === '') throw fnError(400, `${key} is required`, 'INVALID_REQUEST');
  return v;
}

export const idPattern = /^[A-Za-z0-9_-]+$/;

export function requireId(body: Record<string, unknown>, key: string): string {
  const v = requireString(body, key);
  if (!idPattern.test(v)) throw fnError(400, `${key} has an invalid format`, 'INVALID_ID');
  return v;
}

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUuid = (v: unknown): v is string => typeof v === 'string' && uuidPattern.test(v);

export function emailOf(body: Record<string, unknown>, key = 'email'): string {
  const v = body[key];
  const email = typeof v === 'string' ? v.trim().toLowerCase() : '';
  if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email) || email.length > 254) throw fnError(400, 'Invalid email address', 'INVALID_EMAIL');
  return email;
}

// The caller's access to a board: 'owner', 'edit', 'view', or null when the
// board is not in the cloud or not visible.
export async function boardAccessOf(ctx: FunctionContext, boardId: string): Promise<string | null> {
  const r = await ctx.engine.query(`select private.board_access($1, $2::uuid) as access`, [boardId, ctx.caller.userId]);
  return (r.rows[0]?.access as string | null) ?? null;
}
