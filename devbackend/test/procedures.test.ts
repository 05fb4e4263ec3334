import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
let owner: { id: string; token: string };
let stranger: { id: string; token: string };
before(async () => {
  b = await startTestBackend();
  owner = await b.user('proc-owner@example.com');
  stranger = await b.user('proc-stranger@example.com');
});
after(() => b.stop());

const rpc = (name: string, token: string, body: unknown) => b.request('POST', `/rest/v1/rpc/${name}`, { token, body });
const el = (id: string, z = 0) => ({ id, element_type: 'note', x: 1, y: 2, width: 3, height: 4, rotation: 0, z_index: z, locked: false, data: { opacity: null, content: id } });
const upsert = (token: string, id: string, elements: unknown[], extra: Record<string, unknown> = {}) =>
  rpc('upsert_board_atomic', token, { p_board_id: id, p_board_name: id, p_parent_id: null, p_settings: null, p_elements: elements, p_allow_delete_all: false, p_is_template: null, ...extra });
const save = (token: string, id: string, expected: number, elements: unknown[], extra: Record<string, unknown> = {}) =>
  rpc('save_board_atomic', token, { p_board_id: id, p_board_name: id, p_parent_id: null, p_settings: {}, p_elements: elements, p_expected_sync_version: expected, ...extra });
const delta = (token: string, id: string, expected: number, changed: unknown[], removed: string[], extra: Record<string, unknown> = {}) =>
  rpc('save_board_delta', token, { p_board_id: id, p_board_name: id, p_parent_id: null, p_settings: {}, p_changed_elements: changed, p_removed_element_ids: removed, p_expected_sync_version: expected, ...extra });
const version = async (id: string) => (await b.request('GET', `/rest/v1/boards?id=eq.${id}&select=sync_version`, { token: owner.token })).json[0]?.sync_version;
const liveIds = async (id: string) =>
  (await b.request('GET', `/rest/v1/elements?board_id=eq.${id}&deleted_at=is.null&select=id&order=id`, { token: owner.token })).json.map((r: { id: string }) => r.id);

describe('board writes', () => {
  test('upsert creates at version 1 and answers the version; again it replaces the elements', async () => {
    const created = await upsert(owner.token, 'p-up', [el('a'), el('b')]);
    assert.equal(created.status, 200, created.text);
    assert.equal(created.json, 1);
    assert.deepEqual(await liveIds('p-up'), ['a', 'b']);
    const again = await upsert(owner.token, 'p-up', [el('b'), el('c')]);
    assert.equal(again.json, 2);
    assert.deepEqual(await liveIds('p-up'), ['b', 'c']);
    // An empty list does not clear a board unless the caller allows it.
    assert.equal((await upsert(owner.token, 'p-up', [])).json, 3);
    assert.deepEqual(await liveIds('p-up'), ['b', 'c']);
    assert.equal((await upsert(owner.token, 'p-up', [], { p_allow_delete_all: true })).json, 4);
    assert.deepEqual(await liveIds('p-up'), []);
  });

  test('guarded saves move the version on and soft-delete what they leave out', async () => {
    await upsert(owner.token, 'p-save', [el('a'), el('b')]);
    const saved = await save(owner.token, 'p-save', 1, [el('b'), el('c')]);
    assert.equal(saved.status, 200, saved.text);
    assert.equal(await version('p-save'), 2);
    assert.deepEqual(await liveIds('p-save'), ['b', 'c']);
    const removedRow = (await b.control('GET', '/rows/elements?board_id=eq.p-save&id=eq.a&select=deleted_at')).json[0];
    assert.notEqual(removedRow.deleted_at, null);

    const d = await delta(owner.token, 'p-save', 2, [el('a', 5)], ['b']);
    assert.equal(d.status, 200, d.text);
    assert.equal(await version('p-save'), 3);
    assert.deepEqual(await liveIds('p-save'), ['a', 'c']);
    // A delta with nothing in it still counts as a save.
    assert.equal((await delta(owner.token, 'p-save', 3, [], [])).status, 200);
    assert.equal(await version('p-save'), 4);
  });

  test('refusals carry the bodies the clients classify, and change nothing', async () => {
    await upsert(owner.token, 'p-ref', [el('a')]);
    await upsert(owner.token, 'p-parent', []);
    await upsert(owner.token, 'p-child', [], { p_parent_id: 'p-parent' });
    const cases = [
      { name: 'stale version (full save)', call: () => save(owner.token, 'p-ref', 7, []), status: 409, message: 'sync_version_conflict', details: 'expected=7, actual=1' },
      { name: 'stale version (delta)', call: () => delta(owner.token, 'p-ref', 0, [], ['a']), status: 409, message: 'sync_version_conflict', details: 'expected=0, actual=1' },
      { name: 'someone else saves', call: () => save(stranger.token, 'p-ref', 1, []), status: 404, message: 'Board not found or access denied: p-ref' },
      { name: 'someone else saves a delta', call: () => delta(stranger.token, 'p-ref', 1, [], ['a']), status: 404, message: 'Board not found or access denied: p-ref' },
      { name: 'someone else upserts', call: () => upsert(stranger.token, 'p-ref', []), status: 404, message: 'Board not found or access denied: p-ref' },
      { name: 'no such board', call: () => save(owner.token, 'p-none', 1, []), status: 404, message: 'Board not found or access denied: p-none' },
      { name: 'missing parent', call: () => save(owner.token, 'p-ref', 1, [el('a')], { p_parent_id: 'p-nowhere' }), status: 400, message: 'invalid_parent_board' },
      { name: 'parent of its own parent', call: () => delta(owner.token, 'p-parent', 1, [], [], { p_parent_id: 'p-child' }), status: 400, message: 'board_parent_cycle' },
      { name: 'its own parent', call: () => upsert(owner.token, 'p-ref', [el('a')], { p_parent_id: 'p-ref' }), status: 400, message: 'board_parent_cycle' },
    ];
    for (const c of cases) {
      const r = await c.call();
      assert.equal(r.status, c.status, `${c.name}: ${r.text}`);
      assert.equal(r.json.message, c.message, c.name);
      if (c.details) assert.equal(r.json.details, c.details, c.name);
    }
    assert.equal(await version('p-ref'), 1);
    assert.deepEqual(await liveIds('p-ref'), ['a']);
  });

  test('set_board_sort_keys stores well-formed keys of own boards and answers their ids', async () => {
    await upsert(owner.token, 'p-sort-1', []);
    await upsert(owner.token, 'p-sort-2', []);
    await upsert(stranger.token, 'p-sort-theirs', []);
    const r = await rpc('set_board_sort_keys', owner.token, {
      p_items: [
        { id: 'p-sort-1', sort_key: 'a0' },
        { id: 'p-sort-2', sort_key: '0bad' },
        { id: 'p-sort-theirs', sort_key: 'a1' },
      ],
    });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(r.json, ['p-sort-1']);
    assert.equal((await b.control('GET', '/rows/boards?id=eq.p-sort-theirs&select=sort_key')).json[0].sort_key, null);
  });
});

describe('snapshots', () => {
  test('saves keep snapshots a reader can list and open; others see none', async () => {
    await b.control('PUT', '/snapshot-interval', { seconds: 0 });
    await upsert(owner.token, 'p-snap', [el('a')]);
    await save(owner.token, 'p-snap', 1, [el('a'), el('b')]);
    // A save that changes nothing adds no snapshot.
    await save(owner.token, 'p-snap', 2, [el('a'), el('b')]);
    const list = await rpc('list_board_snapshots', owner.token, { p_board_id: 'p-snap' });
    assert.equal(list.status, 200, list.text);
    assert.equal(list.json.length, 2);
    assert.deepEqual(list.json.map((s: { element_count: number }) => s.element_count), [2, 1]);
    for (const key of ['id', 'board_id', 'created_at', 'expires_at', 'content_hash']) assert.equal(typeof list.json[0][key], 'string', key);

    const one = await rpc('get_board_snapshot', owner.token, { p_snapshot_id: list.json[0].id });
    assert.equal(one.json.length, 1);
    const payload = one.json[0].payload;
    assert.equal(payload.version, 2);
    assert.deepEqual(payload.elements.map((e: { id: string; element_type: string }) => [e.id, e.element_type]), [['a', 'note'], ['b', 'note']]);
    assert.equal(typeof payload.elements[0].z_index, 'number');

    assert.deepEqual((await rpc('list_board_snapshots', stranger.token, { p_board_id: 'p-snap' })).json, []);
    assert.deepEqual((await rpc('get_board_snapshot', stranger.token, { p_snapshot_id: list.json[0].id })).json, []);
    assert.deepEqual((await rpc('get_board_snapshot', owner.token, { p_snapshot_id: 'not-a-snapshot' })).json, []);
  });
});
