import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
let owner: { id: string; token: string };
before(async () => {
  b = await startTestBackend();
  owner = await b.user('rest-owner@example.com');
});
after(() => b.stop());

const get = (path: string, headers: Record<string, string> = {}) => b.request('GET', `/rest/v1${path}`, { token: owner.token, headers });

async function seedBoards(count: number, prefix: string): Promise<void> {
  const rows = Array.from({ length: count }, (_, i) => ({
    id: `${prefix}-${String(i).padStart(5, '0')}`,
    user_id: owner.id,
    name: `Board ${i}`,
  }));
  for (let i = 0; i < rows.length; i += 500) {
    const r = await b.control('POST', '/rows/boards', rows.slice(i, i + 500));
    assert.equal(r.status, 201, r.text);
  }
}

describe('paging with Range and an exact count', () => {
  before(() => seedBoards(2500, 'page'));

  test('pages, totals and the range past the end', async () => {
    const cases = [
      { range: '0-999', count: true, status: 206, contentRange: '0-999/2500', rows: 1000 },
      { range: '2000-2999', count: true, status: 206, contentRange: '2000-2499/2500', rows: 500 },
      { range: '2000-2999', count: false, status: 200, contentRange: '2000-2499/*', rows: 500 },
      { range: '2500-3499', count: false, status: 200, contentRange: '*/*', rows: 0 },
      { range: '0-4999', count: true, status: 200, contentRange: '0-2499/2500', rows: 2500 },
    ];
    for (const c of cases) {
      const r = await get('/boards?select=id&deleted_at=is.null&id=like.page-*&order=id', {
        'Range-Unit': 'items',
        Range: c.range,
        ...(c.count ? { Prefer: 'count=exact' } : {}),
      });
      assert.equal(r.status, c.status, `${c.range}: ${r.text.slice(0, 200)}`);
      assert.equal(r.headers.get('content-range'), c.contentRange, c.range);
      assert.equal(r.json.length, c.rows, c.range);
    }
    const first = await get('/boards?select=id&id=like.page-*&order=id', { Range: '0-2' });
    assert.deepEqual(first.json.map((x: { id: string }) => x.id), ['page-00000', 'page-00001', 'page-00002']);
  });

  test('a range that starts beyond the exact total is 416 with the total', async () => {
    const r = await get('/boards?select=id&id=like.page-*&order=id', { 'Range-Unit': 'items', Range: '3000-3999', Prefer: 'count=exact' });
    assert.equal(r.status, 416);
    assert.equal(r.json.code, 'PGRST103');
    assert.equal(r.headers.get('content-range'), '*/2500');
  });

  test('an empty listing with an exact count says */0', async () => {
    const r = await get('/boards?select=id&id=eq.none-such', { Range: '0-999', Prefer: 'count=exact' });
    assert.equal(r.status, 200);
    assert.equal(r.headers.get('content-range'), '*/0');
    assert.deepEqual(r.json, []);
  });
});

describe('filters, select and order', () => {
  before(async () => {
    const seeded = await b.control('POST', '/rows/boards', [
      { id: 'f-a', user_id: owner.id, name: 'Alpha', sort_key: 'a1', updated_at: '2026-01-01T00:00:00+00:00' },
      { id: 'f-b', user_id: owner.id, name: 'Beta', sort_key: null, updated_at: '2026-02-01T00:00:00+00:00', deleted_at: '2026-03-01T00:00:00+00:00' },
      { id: 'f-c', user_id: owner.id, name: 'Gamma', parent_id: 'f-a', sort_key: 'a0', updated_at: '2026-03-01T00:00:00+00:00' },
    ]);
    assert.equal(seeded.status, 201, seeded.text);
  });

  const ids = async (query: string) => {
    const r = await get(`/boards?select=id&id=like.f-*&${query}`);
    assert.equal(r.status, 200, `${query}: ${r.text}`);
    return r.json.map((x: { id: string }) => x.id);
  };

  test('operators as the clients use them', async () => {
    const cases: [string, string[]][] = [
      ['deleted_at=is.null&order=id', ['f-a', 'f-c']],
      ['deleted_at=not.is.null', ['f-b']],
      ['updated_at=gt.2026-01-15T00%3A00%3A00%2B00%3A00&order=id', ['f-b', 'f-c']],
      ['id=in.(f-a,f-c)&order=id.desc', ['f-c', 'f-a']],
      ['or=(sort_key.is.null,parent_id.eq.f-a)&order=id', ['f-b', 'f-c']],
      ['name=ilike.*MM*', ['f-c']],
      ['order=sort_key.asc.nullsfirst', ['f-b', 'f-c', 'f-a']],
      ['id=neq.f-a&deleted_at=is.null', ['f-c']],
      ['limit=1&order=updated_at.desc', ['f-c']],
    ];
    for (const [query, expected] of cases) assert.deepEqual(await ids(query), expected, query);
  });

  test('select with aliases and embedded rows along foreign keys', async () => {
    const r = await get('/boards?select=id,title:name,user_profiles(email)&id=eq.f-a');
    assert.deepEqual(r.json, [{ id: 'f-a', title: 'Alpha', user_profiles: { email: 'rest-owner@example.com' } }]);
    const many = await get('/user_profiles?select=id,boards(id)&id=eq.' + owner.id);
    assert.ok(many.json[0].boards.some((x: { id: string }) => x.id === 'f-a'));
  });

  test('timestamps come back as RFC 3339 texts in UTC', async () => {
    const r = await get('/boards?select=updated_at&id=eq.f-a');
    assert.match(r.json[0].updated_at, /^2026-01-01T00:00:00(\.0+)?\+00:00$/);
  });
});

describe('refused requests change nothing', () => {
  const cases: { name: string; method: string; path: string; body?: unknown; raw?: string; status: number; code: string }[] = [
    { name: 'unknown table', method: 'GET', path: '/nonesuch?select=*', status: 404, code: 'PGRST205' },
    { name: 'unknown column in select', method: 'GET', path: '/boards?select=id,colour', status: 400, code: '42703' },
    { name: 'unknown column in a filter', method: 'GET', path: '/boards?colour=eq.red', status: 400, code: '42703' },
    { name: 'unknown column in order', method: 'GET', path: '/boards?order=colour', status: 400, code: '42703' },
    { name: 'filter on a column the caller may not see', method: 'GET', path: '/user_profiles?select=id&deletion_requested_at=is.null', status: 403, code: '42501' },
    { name: 'unsupported operator', method: 'GET', path: '/boards?name=match.x', status: 400, code: 'PGRST100' },
    { name: 'unsupported select form', method: 'GET', path: '/boards?select=data->>x', status: 400, code: 'PGRST100' },
    { name: 'malformed JSON body', method: 'POST', path: '/boards', raw: '{"id":', status: 400, code: 'PGRST102' },
    { name: 'unknown column in a write', method: 'PATCH', path: '/boards?id=eq.f-a', body: { colour: 'red' }, status: 400, code: 'PGRST204' },
    { name: 'identifier trick in a column name', method: 'GET', path: '/boards?select=id%22%3Bdrop%20table%20boards%3B--', status: 400, code: 'PGRST100' },
    { name: 'unknown procedure', method: 'POST', path: '/rpc/drop_everything', body: {}, status: 404, code: 'PGRST202' },
    { name: 'procedure with an unknown argument', method: 'POST', path: '/rpc/set_board_sort_keys', body: { p_items: [], p_extra: 1 }, status: 404, code: 'PGRST202' },
  ];

  test('each gets its status and code', async () => {
    const before = (await b.control('GET', '/rows/boards?select=id,name,updated_at&id=like.f-*&order=id')).json;
    for (const c of cases) {
      const r = await b.request(c.method, `/rest/v1${c.path}`, {
        token: owner.token,
        body: c.raw ?? c.body,
        headers: c.raw ? { 'Content-Type': 'application/json' } : {},
      });
      assert.equal(r.status, c.status, `${c.name}: ${r.text}`);
      assert.equal(r.json?.code, c.code, c.name);
    }
    assert.deepEqual((await b.control('GET', '/rows/boards?select=id,name,updated_at&id=like.f-*&order=id')).json, before);
  });

  test('a body over the size limit is 413 and writes nothing', async () => {
    await b.control('PATCH', '/settings', { maxBodyBytes: 4096 });
    try {
      const r = await b.request('PATCH', '/rest/v1/boards?id=eq.f-a', { token: owner.token, body: { name: 'x'.repeat(5000) } });
      assert.equal(r.status, 413);
    } finally {
      await b.control('PATCH', '/settings', { maxBodyBytes: 64 * 1024 * 1024 });
    }
    assert.equal((await get('/boards?select=name&id=eq.f-a')).json[0].name, 'Alpha');
  });

  test('anonymous callers see no rows and may not write', async () => {
    const r = await b.request('GET', '/rest/v1/boards?select=id');
    assert.equal(r.status, 401);
    assert.equal(r.json.code, '42501');
  });
});

describe('writes and Prefer', () => {
  test('insert with merge-duplicates returns the rows; minimal answers no body; PATCH and DELETE follow the filter', async () => {
    const row = { id: 'w-1', user_id: owner.id, name: 'Written' };
    const created = await b.request('POST', '/rest/v1/boards', { token: owner.token, body: row, headers: { Prefer: 'resolution=merge-duplicates,return=representation' } });
    assert.equal(created.status, 201, created.text);
    assert.equal(created.json[0].name, 'Written');
    const again = await b.request('POST', '/rest/v1/boards', { token: owner.token, body: { ...row, name: 'Rewritten' }, headers: { Prefer: 'resolution=merge-duplicates' } });
    assert.equal(again.status, 201);
    assert.equal(again.text, '');
    const patched = await b.request('PATCH', '/rest/v1/boards?id=eq.w-1&select=id,name', { token: owner.token, body: { name: 'Patched' }, headers: { Prefer: 'return=representation' } });
    assert.deepEqual(patched.json, [{ id: 'w-1', name: 'Patched' }]);
    const none = await b.request('PATCH', '/rest/v1/boards?id=eq.no-such&select=id', { token: owner.token, body: { name: 'x' }, headers: { Prefer: 'return=representation' } });
    assert.deepEqual(none.json, []);
    const deleted = await b.request('DELETE', '/rest/v1/boards?id=eq.w-1', { token: owner.token });
    assert.equal(deleted.status, 204);
    assert.equal((await get('/boards?id=eq.w-1')).json.length, 0);
  });

  test('the three-request board upload: board row, soft delete of the live elements, element rows, restore', async () => {
    const token = owner.token;
    const boardRow = { id: 'legacy-1', name: 'Legacy', user_id: owner.id, sync_version: 2, updated_at: '2026-05-01T00:00:00+00:00', parent_id: null, zoom: 1.5 };
    const board = await b.request('POST', '/rest/v1/boards', { token, body: boardRow, headers: { Prefer: 'resolution=merge-duplicates,return=representation' } });
    assert.equal(board.status, 201, board.text);
    const row = (id: string) => ({ id, board_id: 'legacy-1', user_id: owner.id, element_type: 'note', x: 0, y: 0, width: 1, height: 1, rotation: 0, z_index: 0, locked: false, data: {}, deleted_at: null });
    assert.equal((await b.request('POST', '/rest/v1/elements', { token, body: [row('a'), row('b')], headers: { Prefer: 'resolution=merge-duplicates' } })).status, 201);
    const mark = '2026-05-01T10:00:00.123456Z';
    const soft = await b.request('PATCH', '/rest/v1/elements?board_id=eq.legacy-1&deleted_at=is.null', { token, body: { deleted_at: mark } });
    assert.equal(soft.status, 204);
    const restored = await b.request('PATCH', `/rest/v1/elements?board_id=eq.legacy-1&deleted_at=eq.${mark}`, { token, body: { deleted_at: null }, headers: { Prefer: 'return=representation' } });
    assert.equal(restored.json.length, 2);
    assert.equal((await b.request('POST', '/rest/v1/elements', { token, body: [row('b'), row('c')], headers: { Prefer: 'resolution=merge-duplicates' } })).status, 201);
    const live = await get('/elements?board_id=eq.legacy-1&deleted_at=is.null&select=id&order=id');
    assert.deepEqual(live.json.map((r: { id: string }) => r.id), ['a', 'b', 'c']);
  });

  test('a duplicate insert without resolution is 409', async () => {
    const row = { id: 'w-2', user_id: owner.id, name: 'Once' };
    assert.equal((await b.request('POST', '/rest/v1/boards', { token: owner.token, body: row })).status, 201);
    const dup = await b.request('POST', '/rest/v1/boards', { token: owner.token, body: row });
    assert.equal(dup.status, 409);
    assert.equal(dup.json.code, '23505');
  });
});

describe('schema faults', () => {
  test('a missing column is refused the way a database without it answers', async () => {
    await b.control('POST', '/faults', { missingColumn: 'boards.sort_key' });
    const list = await get('/boards?select=id,name,sort_key&deleted_at=is.null&order=id');
    assert.equal(list.status, 400);
    assert.match(list.text.toLowerCase(), /sort_key/);
    assert.match(list.text, /42703|does not exist/);
    const patch = await b.request('PATCH', '/rest/v1/boards?id=eq.f-a', { token: owner.token, body: { zoom: 1, sort_key: 'a5' } });
    assert.equal(patch.status, 400);
    assert.match(patch.text.toLowerCase(), /pgrst204.*sort_key|sort_key.*pgrst204/s);
    const without = await get('/boards?select=id,name&id=eq.f-a');
    assert.equal(without.status, 200);
    await b.control('DELETE', '/faults');
  });

  test('a missing procedure answers PGRST202 naming it', async () => {
    await b.control('POST', '/faults', { missingProcedure: 'upsert_board_atomic' });
    const r = await b.request('POST', '/rest/v1/rpc/upsert_board_atomic', { token: owner.token, body: { p_board_id: 'x' } });
    assert.equal(r.status, 404);
    assert.equal(r.json.code, 'PGRST202');
    assert.match(r.json.message, /upsert_board_atomic/);
    await b.control('DELETE', '/faults');
  });
});
