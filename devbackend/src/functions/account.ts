// The account screen's functions: delete-my-data (status and request),
// cancel-deletion and export-my-data.
import { checkPassword } from '../passwords.ts';
import { type BackendFunction, type FunctionContext, fnError, isUuid, jsonObject } from './common.ts';

// A sign-in this recent confirms a deletion for accounts without a password.
const reauthWindowSeconds = 300;

async function pendingRequest(ctx: FunctionContext) {
  const r = await ctx.engine.query(
    `select id::text as id, requested_at, cooloff_ends_at, scheduled_hard_delete_at from private.account_deletions where user_id = $1::uuid`,
    [ctx.caller.userId],
  );
  const row = r.rows[0];
  if (!row) return undefined;
  const iso = (v: unknown) => (v instanceof Date ? v.toISOString() : String(v));
  return { id: row.id, requestedAt: iso(row.requested_at), cooloffEndsAt: iso(row.cooloff_ends_at), scheduledHardDeleteAt: iso(row.scheduled_hard_delete_at) };
}

async function storedPassword(ctx: FunctionContext): Promise<string | null> {
  const r = await ctx.engine.query(`select encrypted_password from auth.users where id = $1::uuid`, [ctx.caller.userId]);
  return (r.rows[0]?.encrypted_password as string | null) ?? null;
}

export const deleteMyData: BackendFunction = async (ctx, req) => {
  const password = await storedPassword(ctx);
  const confirmation = password ? { method: 'password', providers: [] } : { method: 'reauth', providers: ['google'] };
  if (req.method === 'GET') {
    const request = await pendingRequest(ctx);
    return { body: { hasPendingDeletion: Boolean(request), ...(request ? { request } : {}), confirmation } };
  }
  const body = jsonObject(req);
  if (await pendingRequest(ctx)) throw fnError(409, 'A deletion request already exists', 'DELETION_PENDING');
  if (password) {
    if (typeof body.password !== 'string' || body.password === '') throw fnError(400, 'Please enter your password to confirm', 'PASSWORD_REQUIRED');
    if (!checkPassword(body.password, password)) throw fnError(400, 'Incorrect password', 'INVALID_PASSWORD');
  } else {
    const issued = Number(ctx.caller.claims.iat);
    if (!Number.isFinite(issued) || Date.now() / 1000 - issued > reauthWindowSeconds)
      throw fnError(401, 'Please sign in again to confirm', 'REAUTH_REQUIRED');
  }
  await ctx.engine.transaction(async (db) => {
    await db.query(`insert into private.account_deletions (user_id) values ($1::uuid)`, [ctx.caller.userId]);
    await db.query(`update public.user_profiles set deletion_requested_at = now() where id = $1::uuid`, [ctx.caller.userId]);
  });
  return { body: { success: true, request: await pendingRequest(ctx) } };
};

export const cancelDeletion: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const request = await pendingRequest(ctx);
  if (!request || !isUuid(body.requestId) || body.requestId !== request.id) throw fnError(404, 'No such deletion request', 'NOT_FOUND');
  await ctx.engine.transaction(async (db) => {
    await db.query(`delete from private.account_deletions where id = $1::uuid`, [request.id]);
    await db.query(`update public.user_profiles set deletion_requested_at = null where id = $1::uuid`, [ctx.caller.userId]);
  });
  return { body: { success: true } };
};

export const exportMyData: BackendFunction = async (ctx) => {
  const recent = await ctx.engine.query(
    `select 1 from private.data_exports where user_id = $1::uuid and exported_at > now() - interval '1 day'`,
    [ctx.caller.userId],
  );
  if (recent.rows.length > 0) throw fnError(429, 'Your data can be exported once per day', 'RATE_LIMITED');
  const one = async (sql: string) => (await ctx.engine.query(sql, [ctx.caller.userId])).rows;
  const data = {
    exported_at: new Date().toISOString(),
    profile: (await one(`select id, email, display_name, avatar_url, preferences, created_at, updated_at from public.user_profiles where id = $1::uuid`))[0] ?? null,
    boards: await one(`select * from public.boards where user_id = $1::uuid order by id`),
    elements: await one(`select e.* from public.elements e join public.boards b on b.id = e.board_id where b.user_id = $1::uuid order by e.board_id, e.id`),
    images: await one(`select board_id, storage_path, content_type, width, height, size_bytes, filename, created_at from public.images where user_id = $1::uuid order by storage_path`),
  };
  await ctx.engine.query(
    `insert into private.data_exports (user_id) values ($1::uuid) on conflict (user_id) do update set exported_at = now()`,
    [ctx.caller.userId],
  );
  return { body: data };
};
