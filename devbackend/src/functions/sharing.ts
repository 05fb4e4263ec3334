// manage-board-shares and create-share-link: a board's owner shares it with
// other accounts and by link.
import { randomBytes } from 'node:crypto';
import { hashPassword } from '../passwords.ts';
import { type BackendFunction, type FunctionContext, boardAccessOf, emailOf, fnError, isUuid, jsonObject, requireId, requireString } from './common.ts';

const levels = new Set(['view', 'edit']);

async function requireOwner(ctx: FunctionContext, boardId: string): Promise<void> {
  const access = await boardAccessOf(ctx, boardId);
  if (access === null) throw fnError(404, 'Board not found', 'BOARD_NOT_FOUND');
  if (access !== 'owner') throw fnError(403, 'Only the board owner can manage its sharing', 'NOT_BOARD_OWNER');
}

const shareColumns = `s.id::text as id, s.board_id, s.shared_with_id::text as shared_with_id, s.shared_with_email,
  p.display_name as shared_with_name, s.access_level, s.created_at`;

async function shareById(ctx: FunctionContext, body: Record<string, unknown>): Promise<{ id: string; board_id: string }> {
  const shareId = requireString(body, 'share_id');
  const row = isUuid(shareId) ? (await ctx.engine.query(`select id::text as id, board_id from public.board_shares where id = $1::uuid`, [shareId])).rows[0] : undefined;
  if (!row) throw fnError(404, 'Share not found', 'SHARE_NOT_FOUND');
  await requireOwner(ctx, String(row.board_id));
  return row as { id: string; board_id: string };
}

export const manageBoardShares: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  switch (body.action) {
    case 'list': {
      const boardId = requireId(body, 'board_id');
      await requireOwner(ctx, boardId);
      const rows = (
        await ctx.engine.query(
          `select ${shareColumns} from public.board_shares s left join public.user_profiles p on p.id = s.shared_with_id
            where s.board_id = $1 order by s.created_at, s.id`,
          [boardId],
        )
      ).rows;
      return { body: { success: true, data: rows } };
    }
    case 'create': {
      const boardId = requireId(body, 'board_id');
      const email = emailOf(body);
      const level = body.access_level ?? 'view';
      if (typeof level !== 'string' || !levels.has(level)) throw fnError(400, "Access level must be 'view' or 'edit'", 'INVALID_ACCESS_LEVEL');
      await requireOwner(ctx, boardId);
      const user = (await ctx.engine.query(`select id::text as id from auth.users where email = $1`, [email])).rows[0];
      if (!user) throw fnError(404, 'No account uses that email address', 'USER_NOT_FOUND');
      if (user.id === ctx.caller.userId) throw fnError(400, 'You cannot share a board with yourself', 'SELF_SHARE');
      const inserted = await ctx.engine.query(
        `insert into public.board_shares (board_id, shared_with_id, shared_with_email, access_level, created_by)
         values ($1, $2::uuid, $3, $4, $5::uuid) on conflict (board_id, shared_with_id) do nothing returning id`,
        [boardId, user.id, email, level, ctx.caller.userId],
      );
      if (inserted.rows.length === 0) throw fnError(409, 'The board is already shared with this person', 'ALREADY_SHARED');
      const row = (
        await ctx.engine.query(`select ${shareColumns} from public.board_shares s left join public.user_profiles p on p.id = s.shared_with_id where s.id = $1`, [
          inserted.rows[0].id,
        ])
      ).rows[0];
      return { body: { success: true, data: row, message: 'Board shared' } };
    }
    case 'update': {
      const share = await shareById(ctx, body);
      const level = body.access_level;
      if (typeof level !== 'string' || !levels.has(level)) throw fnError(400, "Access level must be 'view' or 'edit'", 'INVALID_ACCESS_LEVEL');
      await ctx.engine.query(`update public.board_shares set access_level = $2 where id = $1::uuid`, [share.id, level]);
      return { body: { success: true } };
    }
    case 'delete': {
      const share = await shareById(ctx, body);
      await ctx.engine.query(`delete from public.board_shares where id = $1::uuid`, [share.id]);
      return { body: { success: true } };
    }
    default:
      throw fnError(400, 'Unknown action', 'INVALID_ACTION');
  }
};

const maxLinkSeconds = 365 * 24 * 3600;

export const createShareLink: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const boardId = requireId(body, 'board_id');
  const level = body.access_level ?? 'view';
  if (typeof level !== 'string' || !levels.has(level)) throw fnError(400, "Access level must be 'view' or 'edit'", 'INVALID_ACCESS_LEVEL');
  const seconds = body.expires_in_seconds ?? 604800;
  if (typeof seconds !== 'number' || !Number.isInteger(seconds) || seconds < 60 || seconds > maxLinkSeconds)
    throw fnError(400, 'A link must last from one minute to one year', 'INVALID_EXPIRY');
  const maxUses = body.max_uses ?? null;
  if (maxUses !== null && (typeof maxUses !== 'number' || !Number.isInteger(maxUses) || maxUses < 1))
    throw fnError(400, 'max_uses must be a positive whole number', 'INVALID_MAX_USES');
  const password = body.password ?? null;
  if (password !== null && typeof password !== 'string') throw fnError(400, 'password must be text', 'INVALID_PASSWORD');
  await requireOwner(ctx, boardId);
  const token = randomBytes(18).toString('base64url');
  const row = (
    await ctx.engine.query(
      `insert into public.share_links (board_id, token, access_level, expires_at, password_hash, max_uses, created_by)
       values ($1, $2, $3, now() + make_interval(secs => $4), $5, $6, $7::uuid)
       returning id::text as id, token, access_level, expires_at, max_uses, created_at`,
      [boardId, token, level, seconds, password ? hashPassword(password) : null, maxUses, ctx.caller.userId],
    )
  ).rows[0];
  const base = ctx.settings.frontendUrl.replace(/\/+$/, '');
  return { body: { ...row, url: `${base}/s/${token}` } };
};
