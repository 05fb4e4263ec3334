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
