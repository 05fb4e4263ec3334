// manage-team and manage-team-boards: a team, its members and its boards.
// Answers are {success, data}; refusals {error, code}.
import { type BackendFunction, type FunctionContext, emailOf, fnError, isUuid, jsonObject, requireId, requireString } from './common.ts';

async function roleIn(ctx: FunctionContext, teamId: string, userId = ctx.caller.userId): Promise<string | null> {
  const r = await ctx.engine.query(`select role from public.team_members where team_id = $1::uuid and user_id = $2::uuid`, [teamId, userId]);
  return (r.rows[0]?.role as string | undefined) ?? null;
}

async function teamOf(ctx: FunctionContext, body: Record<string, unknown>): Promise<{ teamId: string; role: string }> {
  const teamId = requireString(body, 'team_id');
  if (!isUuid(teamId)) throw fnError(404, 'Team not found', 'TEAM_NOT_FOUND');
  const exists = await ctx.engine.query(`select 1 from public.teams where id = $1::uuid`, [teamId]);
  if (exists.rows.length === 0) throw fnError(404, 'Team not found', 'TEAM_NOT_FOUND');
  const role = await roleIn(ctx, teamId);
  if (!role) throw fnError(403, 'You are not a member of this team', 'NOT_A_MEMBER');
  return { teamId, role };
}

const isAdmin = (role: string) => role === 'owner' || role === 'admin';

function requireAdmin(role: string): void {
  if (!isAdmin(role)) throw fnError(403, 'Only team admins can do this', 'NOT_TEAM_ADMIN');
}

const ok = (data: unknown) => ({ body: { success: true, data } });

async function getTeam(ctx: FunctionContext, teamId: string) {
  const team = (
    await ctx.engine.query(`select id::text as id, name, owner_id::text as owner_id, settings, created_at from public.teams where id = $1::uuid`, [teamId])
  ).rows[0];
  const members = (
    await ctx.engine.query(
      `select m.user_id::text as user_id, m.role, m.status, p.display_name, p.email, m.joined_at
         from public.team_members m join public.user_profiles p on p.id = m.user_id
        where m.team_id = $1::uuid
        order by case m.role when 'owner' then 0 when 'admin' then 1 else 2 end, m.joined_at, p.email`,
      [teamId],
    )
  ).rows;
  const pending = (await ctx.engine.query(`select count(*)::int as n from public.team_invites where team_id = $1::uuid`, [teamId])).rows[0].n;
  return { team, members, pending_invites: pending };
}

export const manageTeam: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const action = body.action;
  const { teamId, role } = await teamOf(ctx, body);
  switch (action) {
    case 'get_team':
      return ok(await getTeam(ctx, teamId));
    case 'invite_member': {
      requireAdmin(role);
      const email = emailOf(body);
      const user = (await ctx.engine.query(`select id::text as id from auth.users where email = $1`, [email])).rows[0];
      if (user) {
        if (await roleIn(ctx, teamId, String(user.id))) throw fnError(409, 'This person is already a team member', 'ALREADY_MEMBER');
        await ctx.engine.query(`insert into public.team_members (team_id, user_id, role) values ($1::uuid, $2::uuid, 'member')`, [teamId, user.id]);
        return ok({ email, user_id: user.id, status: 'active' });
      }
      await ctx.engine.query(
        `insert into public.team_invites (team_id, email, invited_by) values ($1::uuid, $2, $3::uuid) on conflict do nothing`,
        [teamId, email, ctx.caller.userId],
      );
      return ok({ email, status: 'pending' });
    }
    case 'remove_member':
    case 'promote_to_admin':
    case 'demote_from_admin': {
      requireAdmin(role);
      const userId = requireString(body, 'user_id');
      const target = isUuid(userId) ? await roleIn(ctx, teamId, userId) : null;
      if (!target) throw fnError(404, 'Member not found in this team', 'MEMBER_NOT_FOUND');
      if (target === 'owner') throw fnError(403, 'The team owner cannot be changed here', 'OWNER_PROTECTED');
      if (action === 'remove_member') {
        await ctx.engine.query(`delete from public.team_members where team_id = $1::uuid and user_id = $2::uuid`, [teamId, userId]);
        return ok({ user_id: userId, removed: true });
      }
      const newRole = action === 'promote_to_admin' ? 'admin' : 'member';
      await ctx.engine.query(`update public.team_members set role = $3 where team_id = $1::uuid and user_id = $2::uuid`, [teamId, userId, newRole]);
      return ok({ user_id: userId, role: newRole });
    }
    case 'update_team': {
      requireAdmin(role);
      const name = typeof body.name === 'string' ? body.name.trim() : '';
      if ([...name].length < 1 || [...name].length > 100) throw fnError(400, 'Team name must be between 1 and 100 characters', 'INVALID_NAME');
      await ctx.engine.query(`update public.teams set name = $2, updated_at = now() where id = $1::uuid`, [teamId, name]);
      return ok({ id: teamId, name });
    }
    default:
      throw fnError(400, 'Unknown action', 'INVALID_ACTION');
  }
};

const teamBoardRow = `
  select tb.board_id, tb.team_id::text as team_id, tb.access_level, tb.shared_by::text as shared_by, tb.shared_at,
         tb.deleted_at, tb.deleted_by::text as deleted_by, tb.scheduled_permanent_delete_at,
         (select json_build_object('id', b.id, 'name', b.name, 'owner_id', b.user_id, 'settings', b.settings,
                                   'created_at', b.created_at, 'updated_at', b.updated_at)
            from public.boards b where b.id = tb.board_id) as board
    from public.team_boards tb`;

export const manageTeamBoards: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const { teamId, role } = await teamOf(ctx, body);
  if (body.action === 'list_team_boards') {
    const rows = (await ctx.engine.query(`${teamBoardRow} where tb.team_id = $1::uuid order by tb.shared_at, tb.board_id`, [teamId])).rows;
    return ok(rows);
  }
  const boardId = requireId(body, 'board_id');
  const row = (await ctx.engine.query(`${teamBoardRow} where tb.team_id = $1::uuid and tb.board_id = $2`, [teamId, boardId])).rows[0];
  const owner = (await ctx.engine.query(`select user_id::text as user_id from public.boards where id = $1`, [boardId])).rows[0]?.user_id;
  const ownsBoard = owner === ctx.caller.userId;
  switch (body.action) {
    case 'create_team_board': {
      if (owner === undefined) throw fnError(404, 'Board not found', 'BOARD_NOT_FOUND');
      if (!ownsBoard) throw fnError(403, 'Only the board owner can add it to the team', 'NOT_BOARD_OWNER');
      if (row && row.deleted_at === null) throw fnError(409, 'This board is already on the team', 'ALREADY_TEAM_BOARD');
      await ctx.engine.query(
        `insert into public.team_boards (board_id, team_id, shared_by) values ($1, $2::uuid, $3::uuid)
         on conflict (board_id, team_id) do update set deleted_at = null, deleted_by = null, scheduled_permanent_delete_at = null,
           shared_by = excluded.shared_by, shared_at = now()`,
        [boardId, teamId, ctx.caller.userId],
      );
      break;
    }
    case 'soft_delete_board':
    case 'restore_board':
    case 'hard_delete_board': {
      if (!row) throw fnError(404, 'Board not found in this team', 'NOT_TEAM_BOARD');
      if (body.action === 'hard_delete_board') {
        requireAdmin(role);
        if (row.deleted_at === null) throw fnError(409, 'Move the board to the trash first', 'NOT_IN_TRASH');
        await ctx.engine.query(`delete from public.team_boards where team_id = $1::uuid and board_id = $2`, [teamId, boardId]);
        return ok({ board_id: boardId, deleted: true });
      }
      if (!ownsBoard && !isAdmin(role)) throw fnError(403, 'Only the board owner or a team admin can do this', 'NOT_ALLOWED');
      if (body.action === 'soft_delete_board')
        await ctx.engine.query(
          `update public.team_boards set deleted_at = now(), deleted_by = $3::uuid, scheduled_permanent_delete_at = now() + interval '30 days'
            where team_id = $1::uuid and board_id = $2`,
          [teamId, boardId, ctx.caller.userId],
        );
      else
        await ctx.engine.query(
          `update public.team_boards set deleted_at = null, deleted_by = null, scheduled_permanent_delete_at = null where team_id = $1::uuid and board_id = $2`,
          [teamId, boardId],
        );
      break;
    }
    default:
      throw fnError(400, 'Unknown action', 'INVALID_ACTION');
  }
  return ok((await ctx.engine.query(`${teamBoardRow} where tb.team_id = $1::uuid and tb.board_id = $2`, [teamId, boardId])).rows[0] ?? null);
};
