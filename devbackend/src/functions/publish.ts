// publish-board: one public, read-only copy per board under a slug, kept by
// publish, rename, regenerate and unpublish. The board's owner, or an admin
// of the team it is a team board of, may change it.
import { type BackendFunction, type FunctionContext, boardAccessOf, fnError, jsonObject, requireId } from './common.ts';

const slugRule = /^[a-z0-9](?:[a-z0-9-]{1,61})[a-z0-9]$/;
const reservedSlugs = new Set(['admin', 'api', 'app', 'auth', 'b', 'blog', 'help', 'login', 'new', 'settings', 'signin', 'signup', 'support', 'www']);
// A slug another board left is free again after this long.
const retiredForDays = 30;

interface Publication {
  slug: string;
  status: string;
  content_hash: string;
}

async function publicationOf(ctx: FunctionContext, boardId: string): Promise<Publication | undefined> {
  const r = await ctx.engine.query(`select slug, status, content_hash from public.publications where board_id = $1`, [boardId]);
  return r.rows[0] as unknown as Publication | undefined;
}

async function requirePublisher(ctx: FunctionContext, boardId: string): Promise<string | null> {
  const access = await boardAccessOf(ctx, boardId);
  if (access === null) throw fnError(404, 'This board could not be found.', 'BOARD_NOT_FOUND');
  const team = (await ctx.engine.query(`select private.board_team($1)::text as team`, [boardId])).rows[0].team as string | null;
  if (access === 'owner') return team;
  const role = team
    ? (await ctx.engine.query(`select private.team_role($1::uuid, $2::uuid) as role`, [team, ctx.caller.userId])).rows[0].role
    : null;
  if (role === 'owner' || role === 'admin') return team;
  throw fnError(403, 'Only the board owner or a team admin can publish this board.', 'PUBLISH_FORBIDDEN');
}

async function checkSlugFree(ctx: FunctionContext, slug: string, boardId: string): Promise<void> {
  if (!slugRule.test(slug)) throw fnError(400, 'That address is not valid: use 3-63 lowercase letters, digits and hyphens.', 'PUBLISH_SLUG_INVALID');
  if (reservedSlugs.has(slug)) throw fnError(409, 'That address is reserved. Try another.', 'PUBLISH_SLUG_RESERVED');
  const taken = await ctx.engine.query(`select board_id from public.publications where slug = $1 and board_id <> $2 and status <> 'unpublished'`, [slug, boardId]);
  if (taken.rows.length > 0) throw fnError(409, 'That address is already taken. Try another.', 'PUBLISH_SLUG_TAKEN');
  const retired = await ctx.engine.query(
    `select 1 from public.retired_slugs where slug = $1 and board_id <> $2 and retired_at > now() - make_interval(days => $3)`,
    [slug, boardId, retiredForDays],
  );
  if (retired.rows.length > 0)
    throw fnError(409, 'That address was used by another board recently and cannot be reused yet.', 'PUBLISH_SLUG_RETIRED');
  // An old, withdrawn publication of another board gives the slug up.
  await ctx.engine.query(`delete from public.publications where slug = $1 and board_id <> $2 and status = 'unpublished'`, [slug, boardId]);
}

async function retire(ctx: FunctionContext, slug: string, boardId: string): Promise<void> {
  await ctx.engine.query(
    `insert into public.retired_slugs (slug, board_id) values ($1, $2) on conflict (slug) do update set board_id = excluded.board_id, retired_at = now()`,
    [slug, boardId],
  );
}

export const publishBoard: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const boardId = requireId(body, 'board_id');
  const team = await requirePublisher(ctx, boardId);
  const current = await publicationOf(ctx, boardId);
  const content = `private.board_payload($1)`;
  switch (body.action) {
    case 'publish': {
      const slug = String(body.slug ?? '');
      if (current?.status === 'suspended') throw fnError(403, 'This publication was suspended.', 'PUBLICATION_SUSPENDED');
      await checkSlugFree(ctx, slug, boardId);
      if (current && current.slug !== slug) await retire(ctx, current.slug, boardId);
      await ctx.engine.query(
        `insert into public.publications (board_id, slug, status, team_id, published_by, content, content_hash)
         values ($1, $2, 'published', $3::uuid, $4::uuid, ${content}, private.content_hash(${content}))
         on conflict (board_id) do update set slug = excluded.slug, status = 'published', team_id = excluded.team_id,
           published_by = excluded.published_by, content = excluded.content, content_hash = excluded.content_hash,
           published_at = case when publications.status = 'unpublished' then now() else publications.published_at end,
           updated_at = now()`,
        [boardId, slug, team, ctx.caller.userId],
      );
      return { body: { slug, status: 'published', oldAddressStillLive: false } };
    }
    case 'rename': {
      const slug = String(body.slug ?? '');
      if (!current || current.status === 'unpublished') throw fnError(404, 'This board no longer has a publication.', 'PUBLICATION_NOT_FOUND');
      if (current.status === 'suspended') throw fnError(403, 'This publication was suspended.', 'PUBLICATION_SUSPENDED');
      if (slug !== current.slug) {
        await checkSlugFree(ctx, slug, boardId);
        await retire(ctx, current.slug, boardId);
        await ctx.engine.query(`update public.publications set slug = $2, updated_at = now() where board_id = $1`, [boardId, slug]);
      }
      return { body: { slug, status: current.status, oldAddressStillLive: false } };
    }
    case 'regenerate': {
      if (!current || current.status === 'unpublished') throw fnError(404, 'This board no longer has a publication.', 'PUBLICATION_NOT_FOUND');
      if (current.status !== 'published') throw fnError(409, 'This board is not published right now.', 'PUBLICATION_NOT_LIVE');
      const hash = (await ctx.engine.query(`select private.content_hash(${content}) as hash`, [boardId])).rows[0].hash;
      const unchanged = hash === current.content_hash;
      if (!unchanged)
        await ctx.engine.query(`update public.publications set content = ${content}, content_hash = $2, updated_at = now() where board_id = $1`, [boardId, hash]);
      return { body: { slug: current.slug, status: current.status, unchanged } };
    }
    case 'unpublish': {
      if (!current || current.status === 'unpublished') throw fnError(404, 'This board no longer has a publication.', 'PUBLICATION_NOT_FOUND');
      await retire(ctx, current.slug, boardId);
      await ctx.engine.query(`update public.publications set status = 'unpublished', updated_at = now() where board_id = $1`, [boardId]);
      return { body: { success: true } };
    }
    default:
      throw fnError(400, 'Unknown action', 'INVALID_ACTION');
  }
};
