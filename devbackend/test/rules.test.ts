import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTestBackend, type TestBackend } from './support/backend.ts';

// The row rules as a table: who may read, write and delete a row of each
// table of one board that is shared with a viewer and an editor and is a
// team board of the owner's team.
let b: TestBackend;
type Actor = 'owner' | 'viewer' | 'editor' | 'teammate' | 'stranger';
const actors: Actor[] = ['viewer', 'editor', 'teammate', 'stranger', 'owner'];
const users = {} as Record<Actor | 'other', { id: string; email: string; token: string }>;
let teamId: string;

before(async () => {
  b = await startTestBackend();
  for (const name of [...actors, 'other'] as const) users[name] = await b.user(`rules-${name}@example.com`);
  const seed = async (table: string, rows: unknown) => {
    const r = await b.control('POST', `/rows/${table}`, rows);
    assert.equal(r.status, 201, `${table}: ${r.text}`);
    return r.json;
  };
  const boards = ['rules-board', 'rules-del'];
  await seed('boards', boards.map((id) => ({ id, user_id: users.owner.id, name: id })));
  teamId = (await seed('teams', { name: 'Rules team', owner_id: users.owner.id }))[0].id;
  await seed('team_members', [
    { team_id: teamId, user_id: users.owner.id, role: 'owner' },
    { team_id: teamId, user_id: users.teammate.id, role: 'member' },
  ]);
  for (const board of boards) {
    await seed('board_shares', [
      { board_id: board, shared_with_id: users.viewer.id, shared_with_email: users.viewer.email, access_level: 'view' },
      { board_id: board, shared_with_id: users.editor.id, shared_with_email: users.editor.email, access_level: 'edit' },
    ]);
    await seed('team_boards', { board_id: board, team_id: teamId, shared_by: users.owner.id });
  }
  await seed('board_shares', { board_id: 'rules-board', shared_with_id: users.other.id, shared_with_email: users.other.email, access_level: 'view' });
  const element = (id: string) => ({ id, board_id: 'rules-board', user_id: users.owner.id, element_type: 'note', x: 0, y: 0, width: 1, height: 1 });
  await seed('elements', [element('keep'), ...actors.map((a) => element(`del-${a}`))]);
  await seed('share_links', { board_id: 'rules-board', token: 'rules-token', expires_at: '2099-01-01T00:00:00+00:00', created_by: users.owner.id });
  await seed('images', { board_id: 'rules-board', storage_path: 'x/rules-board/pic.png', user_id: users.owner.id });
});
after(() => b.stop());

type Op = 'read' | 'write' | 'delete';

interface Row {
  table: string;
  filter: (actor: Actor) => string;
  patch?: Record<string, unknown>;
  expect: Record<Op, Actor[]>;
}

const everyoneButStranger: Actor[] = ['owner', 'viewer', 'editor', 'teammate'];
const writers: Actor[] = ['owner', 'editor', 'teammate'];
const team: Actor[] = ['owner', 'teammate'];

const table: Row[] = [
  { table: 'boards', filter: (_a) => 'id=eq.rules-board', patch: { name: 'renamed' }, expect: { read: everyoneButStranger, write: writers, delete: ['owner'] } },
  { table: 'elements', filter: (a) => `board_id=eq.rules-board&id=eq.del-${a}`, patch: { data: { touched: true } }, expect: { read: everyoneButStranger, write: writers, delete: writers } },
  { table: 'board_shares', filter: () => `shared_with_id=eq.${users.other.id}`, expect: { read: ['owner'], write: [], delete: ['owner'] } },
  { table: 'share_links', filter: () => 'token=eq.rules-token', patch: { access_level: 'edit' }, expect: { read: ['owner'], write: [], delete: ['owner'] } },
  { table: 'user_profiles', filter: () => `id=eq.${users.owner.id}&select=id,display_name`, patch: { display_name: 'Changed' }, expect: { read: everyoneButStranger, write: ['owner'], delete: [] } },
  { table: 'teams', filter: () => `id=eq.${teamId}`, patch: { name: 'Renamed team' }, expect: { read: team, write: [], delete: [] } },
  { table: 'team_members', filter: () => `team_id=eq.${teamId}&user_id=eq.${users.teammate.id}`, patch: { role: 'admin' }, expect: { read: team, write: [], delete: [] } },
  { table: 'images', filter: () => 'board_id=eq.rules-board', patch: { filename: 'renamed.png' }, expect: { read: everyoneButStranger, write: writers, delete: [] } },
];

// Whether the actor's request reached the row: refusals (403/401) and empty
// answers both count as no.
async function attempt(actor: Actor, op: Op, row: Row): Promise<boolean> {
  const path = `/rest/v1/${row.table}?${row.filter(actor)}`;
  const token = users[actor].token;
  const headers = { Prefer: 'return=representation' };
  const r =
    op === 'read'
      ? await b.request('GET', path, { token })
      : op === 'write'
        ? await b.request('PATCH', path, { token, body: row.patch ?? { id: null }, headers })
        : await b.request('DELETE', path.replace('rules-board', row.table === 'boards' ? 'rules-del' : 'rules-board'), { token, headers });
  if (r.status === 403 || r.status === 401) return false;
  assert.ok(r.status < 300, `${actor} ${op} ${row.table}: ${r.status} ${r.text}`);
  return Array.isArray(r.json) && r.json.length > 0;
}

test('who may read, write and delete each table', async () => {
  const mismatches: string[] = [];
  for (const op of ['read', 'write', 'delete'] as Op[]) {
    for (const row of table) {
      if (op === 'write' && !row.patch) continue;
      // The owner goes last, so its successful deletes leave the rows for the others.
      for (const actor of actors) {
        const allowed = await attempt(actor, op, row);
        if (allowed !== row.expect[op].includes(actor)) mismatches.push(`${actor} ${op} ${row.table}: ${allowed ? 'allowed' : 'refused'}`);
      }
    }
  }
  assert.deepEqual(mismatches, []);
});

test('only the owner may soft-delete a board, with the answer the pending-delete step recognises', async () => {
  const r = await b.request('PATCH', '/rest/v1/boards?id=eq.rules-board', {
    token: users.editor.token,
    body: { deleted_at: new Date().toISOString() },
    headers: { Prefer: 'return=minimal' },
  });
  assert.equal(r.status, 403);
  assert.match(r.text, /Only the board owner may change boards\.deleted_at/);
  const own = await b.request('PATCH', '/rest/v1/boards?id=eq.rules-board', { token: users.owner.token, body: { deleted_at: new Date().toISOString() } });
  assert.equal(own.status, 204);
});

test('a user saves the preferences of their own profile only, and no column outside the granted ones', async () => {
  const prefs = { initialImageSize: { value: 'large', updatedAt: 5 } };
  const save = (actor: Actor, id: string, body: Record<string, unknown>) =>
    b.request('PATCH', `/rest/v1/user_profiles?id=eq.${id}&select=id`, { token: users[actor].token, body, headers: { Prefer: 'return=representation' } });
  const own = await save('viewer', users.viewer.id, { preferences: prefs });
  assert.equal(own.status, 200, own.text);
  assert.deepEqual(own.json, [{ id: users.viewer.id }]);
  const read = await b.request('GET', `/rest/v1/user_profiles?id=eq.${users.viewer.id}&select=preferences`, { token: users.viewer.token });
  assert.deepEqual(read.json, [{ preferences: prefs }]);

  // Another user's profile, even one the caller may read, is not reached.
  const foreign = await save('viewer', users.owner.id, { preferences: { hijacked: true } });
  assert.equal(foreign.status, 200, foreign.text);
  assert.deepEqual(foreign.json, []);
  for (const column of ['email', 'deletion_requested_at', 'id']) {
    const r = await save('viewer', users.viewer.id, { [column]: column === 'email' ? 'x@example.com' : null });
    assert.equal(r.status, 403, `${column}: ${r.text}`);
    assert.equal(r.json?.code, '42501', column);
  }
  const rows = await b.control('GET', `/rows/user_profiles?select=id,email,preferences&id=in.(${users.viewer.id},${users.owner.id})&order=email`);
  const byId = Object.fromEntries((rows.json as Array<{ id: string; email: string; preferences: unknown }>).map((r) => [r.id, r]));
  assert.equal(byId[users.viewer.id].email, users.viewer.email);
  assert.deepEqual(byId[users.viewer.id].preferences, prefs);
  assert.notDeepEqual(byId[users.owner.id].preferences, { hijacked: true });
});
