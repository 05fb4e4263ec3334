import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
let user: { id: string; token: string };
before(async () => {
  b = await startTestBackend();
  user = await b.user('control@example.com');
});
after(() => b.stop());

describe('control interface', () => {
  test('needs its secret', async () => {
    const r = await fetch(`${b.url}/control/v1/journal`, { headers: { 'x-control-secret': 'guess' } });
    assert.equal(r.status, 401);
    const none = await fetch(`${b.url}/control/v1/reset`, { method: 'POST' });
    assert.equal(none.status, 401);
  });

  test('the journal holds every request in order with method, path and query, headers and body', async () => {
    await b.control('DELETE', '/journal');
    await b.request('GET', '/rest/v1/boards?select=id&order=id', { token: user.token, headers: { Range: '0-9' } });
    await b.request('POST', '/rest/v1/rpc/set_board_sort_keys', { token: user.token, body: { p_items: [] } });
    const journal = (await b.control('GET', '/journal')).json;
    assert.deepEqual(journal.map((e: { method: string; path: string }) => [e.method, e.path]), [
      ['GET', '/rest/v1/boards?select=id&order=id'],
      ['POST', '/rest/v1/rpc/set_board_sort_keys'],
    ]);
    assert.equal(journal[0].headers.range, '0-9');
    assert.equal(journal[0].headers.authorization, `Bearer ${user.token}`);
    assert.equal(journal[0].status, 200);
    assert.deepEqual(JSON.parse(journal[1].body), { p_items: [] });
    assert.ok(journal[1].seq > journal[0].seq);
    const since = (await b.control('GET', `/journal?since=${journal[0].seq}`)).json;
    assert.equal(since.length, 1);
  });

  test('a status fault answers its body for as many requests as asked, then the route works again', async () => {
    await b.control('POST', '/faults', { method: 'POST', path: '/rest/v1/rpc/*', status: 503, body: { message: 'try later' }, times: 2 });
    const call = () => b.request('POST', '/rest/v1/rpc/set_board_sort_keys', { token: user.token, body: { p_items: [] } });
    for (let i = 0; i < 2; i++) {
      const r = await call();
      assert.equal(r.status, 503);
      assert.deepEqual(r.json, { message: 'try later' });
    }
    assert.equal((await call()).status, 200);
    await b.control('DELETE', '/faults');
  });

  test('a dropped connection gets no answer; a delayed one still gets its answer', async () => {
    await b.control('POST', '/faults', { path: '/auth/v1/token', drop: true, times: 1 });
    await assert.rejects(b.request('POST', '/auth/v1/token?grant_type=password', { body: { email: 'control@example.com', password: 'x' } }));
    await b.control('POST', '/faults', { path: '/rest/v1/boards', delayMs: 200, times: 1 });
    const delayed = await b.request('GET', '/rest/v1/boards?select=id', { token: user.token });
    assert.equal(delayed.status, 200);
    await b.control('DELETE', '/faults');
  });

  test('faults reach object-store addresses too', async () => {
    await b.control('POST', '/faults', { method: 'PUT', path: '/upload/*', status: 500, body: 'storage down' });
    await b.control('POST', '/rows/boards', { id: 'ctl-board', user_id: user.id, name: 'x' });
    const plan = await b.request('POST', '/functions/v1/upload-to-wasabi', {
      token: user.token,
      body: { board_id: 'ctl-board', content_type: 'image/png', mode: 'presign', size_bytes: 3 },
    });
    const u = new URL(plan.json.upload_url);
    const { request } = await import('node:http');
    const status = await new Promise<number>((resolve, reject) => {
      const req = request({ host: '127.0.0.1', port: u.port, method: 'PUT', path: u.pathname + u.search, headers: { Host: u.host } }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      });
      req.on('error', reject);
      req.end(Buffer.from([1, 2, 3]));
    });
    assert.equal(status, 500);
    await b.control('DELETE', '/faults');
  });

  test('reset empties accounts, rows, objects and the journal', async () => {
    await b.control('POST', '/rows/boards', { id: 'ctl-before-reset', user_id: user.id, name: 'x' });
    assert.equal((await b.control('POST', '/reset')).status, 200);
    assert.deepEqual((await b.control('GET', '/rows/boards?select=id')).json, []);
    assert.deepEqual((await b.control('GET', '/journal')).json, []);
    const signIn = await b.request('POST', '/auth/v1/token?grant_type=password', { body: { email: 'control@example.com', password: 'Correct-Horse-9' } });
    assert.equal(signIn.status, 400);
  });
});
