import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
let owner: { id: string; token: string };
let stranger: { id: string; token: string };
before(async () => {
  b = await startTestBackend();
  owner = await b.user('images@example.com');
  stranger = await b.user('stranger@example.com');
  await b.control('POST', '/rows/boards', { id: 'img-board', user_id: owner.id, name: 'Pictures' });
});
after(() => b.stop());

const fn = (name: string, token: string, body: unknown) => b.request('POST', `/functions/v1/${name}`, { token, body });
const png = (size: number) => Buffer.from(Array.from({ length: size }, (_, i) => (i * 7) % 256));

// A presigned address names the object store's host, which resolves to
// loopback (as libcurl resolves every name under .localhost); node's resolver
// does not, so the request goes to 127.0.0.1 with that Host.
function toStore(method: string, url: string, body?: Buffer, headers: Record<string, string> = {}) {
  const u = new URL(url);
  assert.ok(u.hostname.endsWith('.localhost'), u.hostname);
  return new Promise<{ status: number; headers: Map<string, string>; bytes: Buffer }>((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port: u.port, method, path: u.pathname + u.search, headers: { ...headers, Host: u.host, 'Content-Length': body?.length ?? 0 } },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () =>
          resolve({
            status: res.statusCode ?? 0,
            headers: new Map(Object.entries(res.headers).map(([k, v]) => [k, String(v)])),
            bytes: Buffer.concat(chunks),
          }),
        );
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

describe('presigned upload then signed download', () => {
  test('single PUT: presign, put, complete, then download the same bytes', async () => {
    const image = png(3000);
    const plan = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/png', mode: 'presign', size_bytes: image.length });
    assert.equal(plan.status, 200, plan.text);
    assert.ok(plan.json.upload_url);
    assert.equal(plan.json.upload_id, undefined);
    const put = await toStore('PUT', plan.json.upload_url, image, { 'Content-Type': 'image/png' });
    assert.equal(put.status, 200);
    assert.match(put.headers.get('etag') ?? '', /^".+"$/);
    const done = await fn('upload-to-wasabi', owner.token, {
      board_id: 'img-board', content_type: 'image/png', filename: 'a.png', height: 10, mode: 'complete', path: plan.json.path, width: 20,
    });
    assert.equal(done.status, 200, done.text);
    assert.equal(done.json.path, plan.json.path);

    const signed = await fn('get-signed-url', owner.token, { expires_in: 3600, path: done.json.path });
    assert.equal(signed.status, 200, signed.text);
    const got = await toStore('GET', signed.json.url);
    assert.equal(got.status, 200);
    assert.equal(got.headers.get('content-type'), 'image/png');
    assert.ok(got.bytes.equals(image));

    const row = await b.control('GET', `/rows/images?select=storage_path,width,height&board_id=eq.img-board`);
    assert.deepEqual(row.json, [{ storage_path: done.json.path, width: 20, height: 10 }]);
  });

  test('multipart: parts with ETags in order, completion checks them', async () => {
    await b.control('PATCH', '/settings', { multipartPartBytes: 1000 });
    try {
      const image = png(2500);
      const plan = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/webp', mode: 'presign', size_bytes: image.length });
      assert.deepEqual(plan.json.part_sizes, [1000, 1000, 500]);
      assert.equal(plan.json.part_urls.length, 3);
      const parts = [];
      let offset = 0;
      for (const [i, url] of plan.json.part_urls.entries()) {
        const size = plan.json.part_sizes[i];
        const put = await toStore('PUT', url, image.subarray(offset, offset + size));
        offset += size;
        assert.equal(put.status, 200);
        parts.push({ etag: put.headers.get('etag')!, part_number: i + 1 });
      }
      const complete = (p: unknown) =>
        fn('upload-to-wasabi', owner.token, {
          board_id: 'img-board', content_type: 'image/webp', filename: 'b.webp', height: 1, mode: 'complete', parts: p, path: plan.json.path, upload_id: plan.json.upload_id, width: 1,
        });
      const wrong = await complete([parts[1], parts[0], parts[2]]);
      assert.equal(wrong.status, 400);
      const done = await complete(parts);
      assert.equal(done.status, 200, done.text);
      const signed = await fn('get-signed-url', owner.token, { expires_in: 60, path: done.json.path });
      assert.ok((await toStore('GET', signed.json.url)).bytes.equals(image));
    } finally {
      await b.control('PATCH', '/settings', { multipartPartBytes: 5 * 1024 * 1024 });
    }
  });

  test('abort drops an open multipart upload', async () => {
    await b.control('PATCH', '/settings', { multipartPartBytes: 10 });
    const plan = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/gif', mode: 'presign', size_bytes: 25 });
    await b.control('PATCH', '/settings', { multipartPartBytes: 5 * 1024 * 1024 });
    const aborted = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', mode: 'abort', path: plan.json.path, upload_id: plan.json.upload_id });
    assert.equal(aborted.status, 200);
    const put = await toStore('PUT', plan.json.part_urls[0], png(10));
    assert.equal(put.status, 404);
  });
});

describe('refusals of the object store and its functions', () => {
  let path: string;
  before(async () => {
    const image = png(100);
    const plan = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/jpeg', mode: 'presign', size_bytes: 100 });
    await toStore('PUT', plan.json.upload_url, image);
    path = (await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/jpeg', filename: 'c.jpg', height: 1, mode: 'complete', path: plan.json.path, width: 1 })).json.path;
  });

  test('path tricks are refused before any lookup', async () => {
    for (const bad of ['../etc/passwd', '/abs/path.png', 'a//b.png', 'a/./b.png', 'a\\b.png', 'a/%2e%2e/b', '', 'a/b\u0000.png']) {
      const r = await fn('get-signed-url', owner.token, { expires_in: 60, path: bad });
      assert.equal(r.status, 400, `${JSON.stringify(bad)}: ${r.text}`);
      assert.equal(r.json.code, 'INVALID_PATH');
    }
  });

  test('a stranger gets no signed address; no token is 401', async () => {
    assert.equal((await fn('get-signed-url', stranger.token, { expires_in: 60, path })).status, 403);
    assert.equal((await b.request('POST', '/functions/v1/get-signed-url', { body: { path } })).status, 401);
    assert.equal((await fn('get-signed-url', 'forged.token.here', { path })).status, 401);
  });

  test('a tampered or expired signature is 403', async () => {
    const signed = (await fn('get-signed-url', owner.token, { expires_in: 60, path })).json.url as string;
    const tampered = signed.replace(/signature=./, (m) => (m.endsWith('A') ? m.slice(0, -1) + 'B' : m.slice(0, -1) + 'A'));
    assert.equal((await toStore('GET', tampered)).status, 403);
    const otherObject = signed.replace(/\/object\/[^?]+/, '/object/someone%2Felse.png');
    assert.equal((await toStore('GET', otherObject)).status, 403);
    const u = new URL(signed);
    u.searchParams.set('expires', '1');
    assert.equal((await toStore('GET', u.toString())).status, 403);
  });

  test('uploads into a board the caller cannot write, of other types or over the limit are refused', async () => {
    const cases = [
      { token: stranger.token, body: { board_id: 'img-board', content_type: 'image/png', mode: 'presign', size_bytes: 10 }, status: 403 },
      { token: owner.token, body: { board_id: 'img-board', content_type: 'image/svg+xml', mode: 'presign', size_bytes: 10 }, status: 400 },
      { token: owner.token, body: { board_id: '../x', content_type: 'image/png', mode: 'presign', size_bytes: 10 }, status: 400 },
      { token: owner.token, body: { board_id: 'img-board', content_type: 'image/png', mode: 'presign', size_bytes: 1e12 }, status: 413 },
      { token: owner.token, body: { board_id: 'img-board', mode: 'sideways' }, status: 400 },
    ];
    for (const c of cases) assert.equal((await fn('upload-to-wasabi', c.token, c.body)).status, c.status, JSON.stringify(c.body));
  });

  test('a PUT larger than announced is refused and completion then fails', async () => {
    const plan = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/png', mode: 'presign', size_bytes: 10 });
    assert.equal((await toStore('PUT', plan.json.upload_url, png(11))).status, 413);
    const done = await fn('upload-to-wasabi', owner.token, { board_id: 'img-board', content_type: 'image/png', filename: 'd.png', height: 1, mode: 'complete', path: plan.json.path, width: 1 });
    assert.equal(done.status, 400);
    const objects = (await b.control('GET', '/objects')).json.map((o: { path: string }) => o.path);
    assert.ok(!objects.includes(plan.json.path));
  });
});
