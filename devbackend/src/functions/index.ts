// The backend functions under /functions/v1/<name>. Each needs a signed-in
// caller; the gateway refuses a missing or bad token before any function runs.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { type Caller } from '../caller.ts';
import { HttpError, sendJson } from '../http.ts';
import type { BackendFunction, FunctionContext } from './common.ts';
import { getSignedUrl, uploadToObjectStore } from './storage.ts';

export const backendFunctions = new Map<string, BackendFunction>([
  ['get-signed-url', getSignedUrl],
  ['upload-to-wasabi', uploadToObjectStore],
]);

export async function handleFunction(
  base: Omit<FunctionContext, 'caller'>,
  caller: Caller,
  req: IncomingMessage,
  res: ServerResponse,
  name: string,
  body: Buffer,
): Promise<void> {
  const fn = backendFunctions.get(name);
  if (!fn) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
  if (!caller.userId) throw new HttpError(401, { code: 401, message: 'Missing authorization header' });
  const method = req.method ?? 'GET';
  if (method !== 'POST' && method !== 'GET') throw new HttpError(405, { error: 'Method not allowed', code: 'METHOD_NOT_ALLOWED' });
  const out = await fn({ ...base, caller: { ...caller, userId: caller.userId } }, { method, body });
  sendJson(res, out.status ?? 200, out.body);
}
