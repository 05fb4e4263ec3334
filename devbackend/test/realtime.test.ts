import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { createClient, type RealtimeChannel, type SupabaseClient } from '@supabase/supabase-js';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
const clients: SupabaseClient[] = [];
before(async () => {
  b = await startTestBackend();
});
after(async () => {
  for (const c of clients) await c.removeAllChannels();
  await b.stop();
});

function clientFor(token: string): SupabaseClient {
  const c = createClient(b.url, b.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as never },
  });
  c.realtime.setAuth(token);
  clients.push(c);
  return c;
}

function subscribed(channel: RealtimeChannel): Promise<void> {
  return new Promise((resolve, reject) =>
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(err ?? new Error(status));
    }),
  );
}

function waitFor<T>(list: T[], pred: (x: T) => boolean): Promise<T> {
  return new Promise((resolve) => {
    const tick = () => {
      const hit = list.find(pred);
      if (hit) resolve(hit);
      else setTimeout(tick, 20);
    };
    tick();
  });
}

function until(pred: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const tick = () => (pred() ? resolve() : setTimeout(tick, 20));
    tick();
  });
}

const createBoard = (token: string, id: string) =>
  b.request('POST', '/rest/v1/rpc/upsert_board_atomic', {
    token,
    body: { p_board_id: id, p_board_name: id, p_parent_id: null, p_settings: null, p_elements: [], p_allow_delete_all: false, p_is_template: null },
  });

describe('postgres changes', () => {
  test('a subscriber gets the changes it may see and not the ones it may not', async () => {
    const owner = await b.user('rt-owner@example.com');
    const stranger = await b.user('rt-stranger@example.com');
    const ownerSeen: any[] = [];
    const strangerSeen: any[] = [];
    const ownerChannel = clientFor(owner.token)
      .channel(`plixta:desktop:boards:user:${owner.id}`)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'boards', filter: `user_id=eq.${owner.id}` }, (p) => ownerSeen.push(p));
    // The stranger asks for every board change; the row rules must keep the owner's out.
    const strangerChannel = clientFor(stranger.token)
      .channel('stranger-boards')
      .on('postgres_changes', { event: '*', schema: 'public', table: 'boards' }, (p) => strangerSeen.push(p));
    await Promise.all([subscribed(ownerChannel), subscribed(strangerChannel)]);

    assert.equal((await createBoard(owner.token, 'rt-private')).status, 200);
    const insert = await waitFor(ownerSeen, (p) => p.new?.id === 'rt-private');
    assert.equal(insert.eventType, 'INSERT');
    assert.equal(insert.table, 'boards');
    assert.equal(insert.new.user_id, owner.id);
    assert.equal(typeof insert.new.sync_version, 'number');

    // Changes reach one connection in commit order, so once the stranger has
    // its own later change, the owner's earlier one would have come first.
    assert.equal((await createBoard(stranger.token, 'rt-strangers-own')).status, 200);
    await waitFor(strangerSeen, (p) => p.new?.id === 'rt-strangers-own');
    assert.ok(!strangerSeen.some((p) => p.new?.id === 'rt-private'), JSON.stringify(strangerSeen));

    // Sharing the board lets the stranger see its next change.
    await b.control('POST', '/rows/board_shares', { board_id: 'rt-private', shared_with_id: stranger.id, shared_with_email: stranger.email, access_level: 'view' });
    const patched = await b.request('PATCH', '/rest/v1/boards?id=eq.rt-private', { token: owner.token, body: { zoom: 2 } });
    assert.equal(patched.status, 204);
    const update = await waitFor(strangerSeen, (p) => p.new?.id === 'rt-private');
    assert.equal(update.eventType, 'UPDATE');
    assert.equal(update.new.zoom, 2);
  });

  test('element changes filtered by board', async () => {
    const owner = await b.user('rt-elements@example.com');
    await createBoard(owner.token, 'rt-el-board');
    await createBoard(owner.token, 'rt-other-board');
    const seen: any[] = [];
    const ch = clientFor(owner.token)
      .channel(`plixta:desktop:elements:user:${owner.id}:board:rt-el-board`)
      .on('postgres_changes', { event: '*', schema: 'public', table: 'elements', filter: 'board_id=eq.rt-el-board' }, (p) => seen.push(p));
    await subscribed(ch);
    const row = (id: string) => ({ id, element_type: 'note', x: 0, y: 0, width: 1, height: 1, rotation: 0, z_index: 0, locked: false, data: {} });
    const save = (board: string, id: string) =>
      b.request('POST', '/rest/v1/rpc/save_board_delta', {
        token: owner.token,
        body: { p_board_id: board, p_board_name: board, p_parent_id: null, p_settings: {}, p_changed_elements: [row(id)], p_removed_element_ids: [], p_expected_sync_version: 1 },
      });
    assert.equal((await save('rt-other-board', 'elsewhere')).status, 200);
    assert.equal((await save('rt-el-board', 'here')).status, 200);
    const got = await waitFor(seen, (p) => p.new?.id === 'here');
    assert.equal(got.new.board_id, 'rt-el-board');
    assert.ok(!seen.some((p) => p.new?.id === 'elsewhere'));
  });

  test('once its token has run out a subscriber gets nothing until it sends a new one', async () => {
    const u = await b.user('rt-expiring@example.com');
    // exp is whole seconds, so a token lives between lifetime - 1 and lifetime
    // seconds: leave the join several seconds even on a loaded machine.
    await b.control('PATCH', '/settings', { accessTokenSeconds: 5 });
    const short = (await b.request('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: u.refreshToken } })).json;
    await b.control('PATCH', '/settings', { accessTokenSeconds: 3600 });
    const client = clientFor(short.access_token);
    const seen: any[] = [];
    const ch = client
      .channel('expiring', { config: { broadcast: { ack: true } } })
      .on('postgres_changes', { event: '*', schema: 'public', table: 'boards' }, (p) => seen.push(p));
    await subscribed(ch);
    const exp = JSON.parse(Buffer.from(short.access_token.split('.')[1], 'base64url').toString()).exp;
    await until(() => Date.now() / 1000 > exp);
    const fresh = (await b.request('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: short.refresh_token } })).json.access_token;
    assert.equal((await createBoard(fresh, 'rt-while-expired')).status, 200);
    await client.realtime.setAuth(fresh);
    // The new token travels on the socket without an answer; an acknowledged
    // broadcast behind it shows the server has it.
    assert.equal(await ch.send({ type: 'broadcast', event: 'sync-point', payload: {} }), 'ok');
    assert.equal((await createBoard(fresh, 'rt-after-renewal')).status, 200);
    await waitFor(seen, (p) => p.new?.id === 'rt-after-renewal');
    assert.ok(!seen.some((p) => p.new?.id === 'rt-while-expired'));
  });

  test('a join with a forged token is refused', async () => {
    const ch = clientFor('eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.forged').channel('forged');
    await assert.rejects(subscribed(ch.on('postgres_changes', { event: '*', schema: 'public', table: 'boards' }, () => undefined)));
  });
});

describe('presence and broadcast', () => {
  test('two clients see each other tracked and exchange broadcasts', async () => {
    const alice = await b.user('alice@example.com');
    const bob = await b.user('bob@example.com');
    const topic = 'board-presence:shared-board';
    const aliceEvents: any[] = [];
    const bobEvents: any[] = [];
    const a = clientFor(alice.token).channel(topic, { config: { presence: { key: alice.id }, broadcast: { self: false } } });
    const bb = clientFor(bob.token).channel(topic, { config: { presence: { key: bob.id }, broadcast: { self: false } } });
    a.on('broadcast', { event: 'cursor' }, (p) => aliceEvents.push(p));
    bb.on('broadcast', { event: 'cursor' }, (p) => bobEvents.push(p));
    a.on('presence', { event: 'sync' }, () => undefined);
    bb.on('presence', { event: 'sync' }, () => undefined);
    await Promise.all([subscribed(a), subscribed(bb)]);
    await a.track({ name: 'Alice' });
    await bb.track({ name: 'Bob' });
    await until(() => Object.keys(a.presenceState()).length === 2 && Object.keys(bb.presenceState()).length === 2);
    assert.equal((a.presenceState()[bob.id][0] as any).name, 'Bob');

    await a.send({ type: 'broadcast', event: 'cursor', payload: { x: 1, y: 2 } });
    const got = await waitFor(bobEvents, () => true);
    assert.deepEqual(got.payload, { x: 1, y: 2 });
    assert.equal(aliceEvents.length, 0);

    await bb.untrack();
    await until(() => Object.keys(a.presenceState()).length === 1);
  });
});
