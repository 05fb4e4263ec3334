// The backend functions under /functions/v1/<name>. All but the feedback
// form's need a signed-in caller; the gateway refuses a missing or bad token
// before such a function runs.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { type Caller } from '../caller.ts';
import { HttpError, sendJson } from '../http.ts';
import type { BackendFunction, FunctionContext } from './common.ts';
import { getSignedUrl, uploadToObjectStore } from './storage.ts';
import { manageTeam, manageTeamBoards } from './teams.ts';
import { createShareLink, manageBoardShares } from './sharing.ts';
import { publishBoard } from './publish.ts';
import { cancelDeletion, deleteMyData, exportMyData } from './account.ts';
import { submitFeedback } from './feedback.ts';

interface Entry {
  run: BackendFunction;
  // Reached without a session (and without the publishable key).
  open?: boolean;
}

export const backendFunctions = new Map<string, Entry>([
  ['get-signed-url', { run: getSignedUrl }],
  ['upload-to-wasabi', { run: uploadToObjectStore }],
  ['manage-team', { run: manageTeam }],
  ['manage-team-boards', { run: manageTeamBoards }],
  ['manage-board-shares', { run: manageBoardShares }],
  ['create-share-link', { run: createShareLink }],
  ['publish-board', { run: publishBoard }],
  ['delete-my-data', { run: deleteMyData }],
  ['cancel-deletion', { run: cancelDeletion }],
  ['export-my-data', { run: exportMyData }],
  ['submit-feedback', { run: submitFeedback, open: true }],
]);

export const isOpenFunction = (name: string) => backendFunctions.get(name)?.open === true;

export async function handleFunction(
  base: Omit<FunctionContext, 'caller'>,
  caller: Caller,
  req: IncomingMessage,
  res: ServerResponse,
  name: string,
  body: Buffer,
): Promise<void> {
  const entry = backendFunctions.get(name);
  if (!entry) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
  if (!entry.open && !caller.userId) throw new HttpError(401, { code: 401, message: 'Missing authorization header' });
  const method = req.method ?? 'GET';
  if (method !== 'POST' && method !== 'GET') throw new HttpError(405, { error: 'Method not allowed', code: 'METHOD_NOT_ALLOWED' });
  const out = await entry.run({ ...base, caller: { ...caller, userId: caller.userId ?? '' } }, { method, body });
  sendJson(res, out.status ?? 200, out.body);
}
