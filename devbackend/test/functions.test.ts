import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { startTestBackend, type TestBackend } from './support/backend.ts';

// A known signing secret lets a test make a token of an earlier sign-in.
const jwtSecret = 'functions-test-signing-secret';
function resigned(token: string, change: Record<string, unknown>): string {
  const [head, body] = token.split('.');
  const claims = { ...JSON.parse(Buffer.from(body, 'base64url').toString()), ...change };
  const newBody = Buffer.from(JSON.stringify(claims)).toString('base64url');
  return `${head}.${newBody}.${createHmac('sha256', jwtSecret).update(`${head}.${newBody}`).digest('base64url')}`;
}

let b: TestBackend;
type User = { id: string; email: string; token: string };
let owner: User;
let admin: User;
let member: User;
let outsider: User;
let teamId: string;
before(async () => {
  b = await startTestBackend({ DEVBACKEND_JWT_SECRET: jwtSecret });
  owner = await b.user('fn-owner@example.com');
  admin = await b.user('fn-admin@example.com');
  member = await b.user('fn-member@example.com');
  outsider = await b.user('fn-outsider@example.com');
  teamId = (await b.control('POST', '/rows/teams', { name: 'Studio', owner_id: owner.id })).json[0].id;
  await b.control('POST', '/rows/team_members', [
    { team_id: teamId, user_id: owner.id, role: 'owner' },
    { team_id: teamId, user_id: admin.id, role: 'admin' },
    { team_id: teamId, user_id: member.id, role: 'member' },
  ]);
  await b.control('POST', '/rows/boards', [
    { id: 'fn-board', user_id: owner.id, name: 'Moodboard' },
    { id: 'fn-member-board', user_id: member.id, name: 'Member board' },
  ]);
});
after(() => b.stop());

const call = (name: string, user: User | undefined, body: unknown, method = 'POST') =>
  b.request(method, `/functions/v1/${name}`, { token: user?.token, body: method === 'GET' ? undefined : body });

describe('manage-team', () => {
  test('members read the team; admins change it; refusals carry an error text', async () => {
    const got = await call('manage-team', member, { action: 'get_team', team_id: teamId });
    assert.equal(got.status, 200, got.text);
    assert.equal(got.json.success, true);
    assert.equal(got.json.data.team.name, 'Studio');
    assert.equal(got.json.data.team.owner_id, owner.id);
    assert.deepEqual(got.json.data.members.map((m: { email: string; role: string }) => [m.email, m.role]), [
      ['fn-owner@example.com', 'owner'],
      ['fn-admin@example.com', 'admin'],
      ['fn-member@example.com', 'member'],
    ]);
    assert.equal(got.json.data.pending_invites, 0);

    const refusals = [
      { user: outsider, body: { action: 'get_team', team_id: teamId }, status: 403 },
      { user: member, body: { action: 'update_team', team_id: teamId, name: 'Mine' }, status: 403 },
      { user: admin, body: { action: 'remove_member', team_id: teamId, user_id: owner.id }, status: 403 },
      { user: admin, body: { action: 'update_team', team_id: teamId, name: '   ' }, status: 400 },
      { user: admin, body: { action: 'get_team', team_id: '00000000-0000-0000-0000-000000000000' }, status: 404 },
      { user: admin, body: { action: 'invite_member', team_id: teamId, email: member.email }, status: 409 },
    ];
    for (const r of refusals) {
      const res = await call('manage-team', r.user, r.body);
      assert.equal(res.status, r.status, `${JSON.stringify(r.body)}: ${res.text}`);
      assert.equal(typeof res.json.error, 'string');
    }

    assert.equal((await call('manage-team', admin, { action: 'promote_to_admin', team_id: teamId, user_id: member.id })).json.data.role, 'admin');
    assert.equal((await call('manage-team', admin, { action: 'demote_from_admin', team_id: teamId, user_id: member.id })).json.data.role, 'member');
    assert.equal((await call('manage-team', admin, { action: 'update_team', team_id: teamId, name: ' Studio Two ' })).json.data.name, 'Studio Two');
  });

  test('an invited address without an account joins when it signs up', async () => {
    const invited = await call('manage-team', admin, { action: 'invite_member', team_id: teamId, email: 'Later@Example.com' });
    assert.equal(invited.json.data.status, 'pending');
    assert.equal((await call('manage-team', admin, { action: 'get_team', team_id: teamId })).json.data.pending_invites, 1);
    const later = await b.user('later@example.com');
    const team = await b.request('GET', '/rest/v1/team_members?select=team_id&limit=1', { token: later.token });
    assert.deepEqual(team.json, [{ team_id: teamId }]);
    assert.equal((await call('manage-team', admin, { action: 'remove_member', team_id: teamId, user_id: later.id })).status, 200);
  });
});

describe('manage-team-boards', () => {
  test('add, trash, restore and delete for good, with who may do what', async () => {
    const body = (action: string, board = 'fn-board') => ({ action, team_id: teamId, board_id: board });
    assert.equal((await call('manage-team-boards', member, body('create_team_board'))).status, 403, 'not the board owner');
    const added = await call('manage-team-boards', owner, body('create_team_board'));
    assert.equal(added.status, 200, added.text);
    assert.equal(added.json.data.board.name, 'Moodboard');
    assert.equal((await call('manage-team-boards', owner, body('create_team_board'))).status, 409);
    // A member of the team can now open and edit the board.
    const seen = await b.request('GET', '/rest/v1/boards?id=eq.fn-board&select=id', { token: member.token });
    assert.equal(seen.json.length, 1);

    const list = await call('manage-team-boards', member, { action: 'list_team_boards', team_id: teamId });
    assert.deepEqual(list.json.data.map((r: { board_id: string; shared_by: string }) => [r.board_id, r.shared_by]), [['fn-board', owner.id]]);

    assert.equal((await call('manage-team-boards', member, body('soft_delete_board'))).status, 403);
    const trashed = await call('manage-team-boards', admin, body('soft_delete_board'));
    assert.notEqual(trashed.json.data.deleted_at, null);
    assert.notEqual(trashed.json.data.scheduled_permanent_delete_at, null);
    assert.equal((await b.request('GET', '/rest/v1/boards?id=eq.fn-board&select=id', { token: member.token })).json.length, 0);
    assert.equal((await call('manage-team-boards', owner, body('restore_board'))).json.data.deleted_at, null);
    assert.equal((await call('manage-team-boards', admin, body('hard_delete_board'))).status, 409, 'only from the trash');
    await call('manage-team-boards', owner, body('soft_delete_board'));
    assert.equal((await call('manage-team-boards', member, body('hard_delete_board'))).status, 403);
    assert.equal((await call('manage-team-boards', admin, body('hard_delete_board'))).status, 200);
    assert.equal((await call('manage-team-boards', admin, body('restore_board'))).status, 404);
  });
});

describe('sharing', () => {
  test('manage-board-shares: the owner lists, creates, updates and deletes shares', async () => {
    const create = await call('manage-board-shares', owner, { access_level: 'view', action: 'create', board_id: 'fn-board', email: ' FN-Outsider@example.com ' });
    assert.equal(create.status, 200, create.text);
    assert.equal(create.json.success, true);
    const share = create.json.data;
    assert.deepEqual([share.board_id, share.shared_with_id, share.shared_with_email, share.access_level], ['fn-board', outsider.id, outsider.email, 'view']);
    assert.equal((await b.request('GET', '/rest/v1/boards?id=eq.fn-board&select=id', { token: outsider.token })).json.length, 1);

    const shared = await b.request('GET', '/rest/v1/board_shares?select=id,board_id,access_level,created_at,boards(name,user_id,user_profiles(display_name,email))&order=created_at.desc', { token: outsider.token });
    assert.deepEqual(shared.json[0].boards, { name: 'Moodboard', user_id: owner.id, user_profiles: { display_name: null, email: owner.email } });

    assert.equal((await call('manage-board-shares', owner, { access_level: 'edit', action: 'update', share_id: share.id })).status, 200);
    const listed = await call('manage-board-shares', owner, { action: 'list', board_id: 'fn-board' });
    assert.deepEqual(listed.json.data.map((s: { access_level: string }) => s.access_level), ['edit']);

    const refusals = [
      { user: outsider, body: { action: 'list', board_id: 'fn-board' }, status: 403 },
      { user: owner, body: { access_level: 'view', action: 'create', board_id: 'fn-board', email: 'nobody@example.com' }, status: 404 },
      { user: owner, body: { access_level: 'view', action: 'create', board_id: 'fn-board', email: outsider.email }, status: 409 },
      { user: owner, body: { access_level: 'owner', action: 'create', board_id: 'fn-board', email: admin.email }, status: 400 },
      { user: owner, body: { access_level: 'view', action: 'create', board_id: 'fn-board', email: owner.email }, status: 400 },
      { user: owner, body: { access_level: 'view', action: 'update', share_id: 'not-a-share' }, status: 404 },
    ];
    for (const r of refusals) {
      const res = await call('manage-board-shares', r.user, r.body);
      assert.equal(res.status, r.status, `${JSON.stringify(r.body)}: ${res.text}`);
      assert.equal(typeof res.json.error, 'string');
    }
    assert.equal((await call('manage-board-shares', owner, { action: 'delete', share_id: share.id })).status, 200);
    assert.equal((await b.request('GET', '/rest/v1/boards?id=eq.fn-board&select=id', { token: outsider.token })).json.length, 0);
  });

  test('create-share-link answers the link; the table lists it newest first and deletes it', async () => {
    const link = await call('create-share-link', owner, { access_level: 'view', board_id: 'fn-board', expires_in_seconds: 604800, max_uses: null, password: 'secret' });
    assert.equal(link.status, 200, link.text);
    for (const key of ['id', 'token', 'url', 'access_level', 'expires_at', 'created_at']) assert.equal(typeof link.json[key], 'string', key);
    assert.ok(link.json.url.endsWith(`/s/${link.json.token}`));
    const second = await call('create-share-link', owner, { access_level: 'edit', board_id: 'fn-board', expires_in_seconds: 3600, max_uses: 5, password: null });
    const rows = await b.request('GET', '/rest/v1/share_links?board_id=eq.fn-board&select=*&order=created_at.desc', { token: owner.token });
    assert.deepEqual(rows.json.map((r: { id: string }) => r.id), [second.json.id, link.json.id]);
    assert.match(rows.json[1].password_hash, /^scrypt\$/);
    assert.equal(rows.json[0].password_hash, null);
    assert.equal(rows.json[0].max_uses, 5);
    assert.equal(rows.json[0].use_count, 0);
    // The outsider lost the board's share above, so the board is not there for them.
    assert.equal((await call('create-share-link', outsider, { access_level: 'view', board_id: 'fn-board', expires_in_seconds: 3600 })).status, 404);
    assert.equal((await call('create-share-link', member, { access_level: 'view', board_id: 'fn-member-board', expires_in_seconds: 3600 })).status, 200);
    assert.equal((await call('create-share-link', owner, { access_level: 'view', board_id: 'fn-member-board', expires_in_seconds: 3600 })).status, 404);
    assert.equal((await call('create-share-link', owner, { access_level: 'view', board_id: 'fn-board', expires_in_seconds: -5 })).status, 400);
    assert.equal((await b.request('DELETE', `/rest/v1/share_links?id=eq.${second.json.id}`, { token: outsider.token })).status, 204);
    assert.equal((await b.request('DELETE', `/rest/v1/share_links?id=eq.${second.json.id}`, { token: owner.token })).status, 204);
    assert.equal((await b.control('GET', `/rows/share_links?id=eq.${second.json.id}`)).json.length, 0);
  });
});

describe('publications', () => {
  const publish = (user: User, body: Record<string, unknown>) => call('publish-board', user, body);
  const rpc = (user: User, name: string, body: unknown) => b.request('POST', `/rest/v1/rpc/${name}`, { token: user.token, body });

  test('publish, rename, regenerate and unpublish, with the state and lists that follow', async () => {
    const none = await rpc(owner, 'board_publish_state', { p_board_id: 'fn-board' });
    assert.equal(none.status, 200, none.text);
    assert.deepEqual(none.json, [{ team_id: null, team_name: null, is_team_admin: false, slug: null, status: null, published_at: null, updated_at: null }]);

    const published = await publish(owner, { action: 'publish', board_id: 'fn-board', slug: 'mood-board' });
    assert.deepEqual(published.json, { slug: 'mood-board', status: 'published', oldAddressStillLive: false });
    const state = (await rpc(owner, 'board_publish_state', { p_board_id: 'fn-board' })).json[0];
    assert.equal(state.slug, 'mood-board');
    assert.equal(state.status, 'published');
    const mine = await rpc(owner, 'list_my_publications', {});
    assert.deepEqual(mine.json.map((p: { board_id: string; board_name: string; slug: string }) => [p.board_id, p.board_name, p.slug]), [['fn-board', 'Moodboard', 'mood-board']]);

    assert.deepEqual((await publish(owner, { action: 'regenerate', board_id: 'fn-board' })).json, { slug: 'mood-board', status: 'published', unchanged: true });
    await b.request('PATCH', '/rest/v1/boards?id=eq.fn-board', { token: owner.token, body: { name: 'Moodboard 2' } });
    assert.equal((await publish(owner, { action: 'regenerate', board_id: 'fn-board' })).json.unchanged, false);

    assert.equal((await publish(owner, { action: 'rename', board_id: 'fn-board', slug: 'new-home' })).json.slug, 'new-home');
    // The old address is retired: another board cannot take it yet.
    const taken = await publish(member, { action: 'publish', board_id: 'fn-member-board', slug: 'mood-board' });
    assert.equal(taken.status, 409);
    assert.equal(taken.json.code, 'PUBLISH_SLUG_RETIRED');
    const clash = await publish(member, { action: 'publish', board_id: 'fn-member-board', slug: 'new-home' });
    assert.equal(clash.json.code, 'PUBLISH_SLUG_TAKEN');

    const refusals = [
      { user: owner, body: { action: 'publish', board_id: 'fn-board', slug: 'No' }, status: 400, code: 'PUBLISH_SLUG_INVALID' },
      { user: owner, body: { action: 'publish', board_id: 'fn-board', slug: 'admin' }, status: 409, code: 'PUBLISH_SLUG_RESERVED' },
      { user: outsider, body: { action: 'publish', board_id: 'fn-board', slug: 'stolen' }, status: 404, code: 'BOARD_NOT_FOUND' },
      { user: member, body: { action: 'regenerate', board_id: 'fn-member-board' }, status: 404, code: 'PUBLICATION_NOT_FOUND' },
    ];
    for (const r of refusals) {
      const res = await publish(r.user, r.body);
      assert.equal(res.status, r.status, `${JSON.stringify(r.body)}: ${res.text}`);
      assert.equal(res.json.code, r.code);
      assert.equal(typeof res.json.error, 'string');
    }

    assert.equal((await publish(owner, { action: 'unpublish', board_id: 'fn-board' })).status, 200);
    assert.equal((await rpc(owner, 'board_publish_state', { p_board_id: 'fn-board' })).json[0].slug, null);
    assert.deepEqual((await rpc(owner, 'list_my_publications', {})).json, []);
  });

  test('team publications: admins list them, members are refused with a hint', async () => {
    await b.control('POST', '/rows/boards', { id: 'fn-team-pub', user_id: member.id, name: 'Team piece' });
    await b.control('POST', '/rows/team_boards', { board_id: 'fn-team-pub', team_id: teamId, shared_by: member.id });
    const byAdmin = await publish(admin, { action: 'publish', board_id: 'fn-team-pub', slug: 'team-piece' });
    assert.equal(byAdmin.status, 200, byAdmin.text);
    const state = (await rpc(admin, 'board_publish_state', { p_board_id: 'fn-team-pub' })).json[0];
    assert.equal(state.team_id, teamId);
    assert.equal(state.is_team_admin, true);
    const listed = await rpc(admin, 'list_team_publications', { p_team_id: teamId });
    assert.deepEqual(listed.json.map((p: { slug: string; team_id: string }) => [p.slug, p.team_id]), [['team-piece', teamId]]);
    const refused = await rpc(member, 'list_team_publications', { p_team_id: teamId });
    assert.equal(refused.status, 403);
    assert.equal(refused.json.message, 'not_team_admin');
    assert.equal(typeof refused.json.hint, 'string');
  });
});

describe('account functions', () => {
  test('deletion status, request by password and cancellation', async () => {
    const user = await b.user('leaving-soon@example.com', 'Right-Password-1');
    const status = await call('delete-my-data', user, undefined, 'GET');
    assert.deepEqual(status.json, { hasPendingDeletion: false, confirmation: { method: 'password', providers: [] } });
    const wrong = await call('delete-my-data', user, { password: 'Wrong-Password-1' });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.code, 'INVALID_PASSWORD');
    const ok = await call('delete-my-data', user, { password: 'Right-Password-1' });
    assert.equal(ok.status, 200, ok.text);
    for (const key of ['id', 'requestedAt', 'cooloffEndsAt', 'scheduledHardDeleteAt']) assert.equal(typeof ok.json.request[key], 'string', key);
    assert.equal((await call('delete-my-data', user, { password: 'Right-Password-1' })).status, 409);
    assert.equal((await call('delete-my-data', user, undefined, 'GET')).json.hasPendingDeletion, true);
    assert.equal((await call('cancel-deletion', user, { requestId: '00000000-0000-0000-0000-000000000000' })).status, 404);
    assert.equal((await call('cancel-deletion', user, { requestId: ok.json.request.id })).status, 200);
    assert.equal((await call('delete-my-data', user, undefined, 'GET')).json.hasPendingDeletion, false);
  });

  test('an account without a password confirms by a fresh sign-in, else REAUTH_REQUIRED', async () => {
    await b.control('POST', '/users', { email: 'no-password@example.com' });
    const fresh = (await b.control('POST', '/sessions', { email: 'no-password@example.com' })).json.access_token;
    const status = await b.request('GET', '/functions/v1/delete-my-data', { token: fresh });
    assert.deepEqual(status.json.confirmation, { method: 'reauth', providers: ['google'] });
    const stale = resigned(fresh, { iat: Math.floor(Date.now() / 1000) - 3600 });
    const refused = await b.request('POST', '/functions/v1/delete-my-data', { token: stale, body: {} });
    assert.equal(refused.status, 401);
    assert.equal(refused.json.code, 'REAUTH_REQUIRED');
    const ok = await b.request('POST', '/functions/v1/delete-my-data', { token: fresh, body: {} });
    assert.equal(ok.status, 200, ok.text);
  });

  test('export-my-data answers the account data once per day', async () => {
    const user = await b.user('exporter@example.com');
    await b.control('POST', '/rows/boards', { id: 'fn-export', user_id: user.id, name: 'Exported' });
    const first = await call('export-my-data', user, {});
    assert.equal(first.status, 200, first.text);
    assert.deepEqual(first.json.boards.map((x: { id: string }) => x.id), ['fn-export']);
    assert.equal(first.json.profile.email, 'exporter@example.com');
    assert.equal((await call('export-my-data', user, {})).status, 429);
  });
});

describe('submit-feedback', () => {
  test('takes a report without a session and refuses malformed ones', async () => {
    const report = { category: 'bug', message: 'It broke -> badly <3', website: '', email: 'me@example.com', mayContact: true };
    const ok = await b.request('POST', '/functions/v1/submit-feedback', { apikey: null, body: report });
    assert.equal(ok.status, 200, ok.text);
    assert.deepEqual(ok.json, { success: true });
    const stored = await b.control('GET', '/feedback');
    assert.equal(stored.json.at(-1).report.message, 'It broke -> badly <3');
    for (const bad of [{ ...report, message: '  ' }, { ...report, message: 'x'.repeat(4001) }, { ...report, category: 'rant' }, { ...report, email: 'nope' }]) {
      const r = await b.request('POST', '/functions/v1/submit-feedback', { apikey: null, body: bad });
      assert.equal(r.status, 400);
      assert.equal(typeof r.json.error, 'string');
    }
    const garbage = await b.request('POST', '/functions/v1/submit-feedback', { apikey: null, body: '{', headers: { 'Content-Type': 'application/json' } });
    assert.equal(garbage.status, 400);
  });
});
