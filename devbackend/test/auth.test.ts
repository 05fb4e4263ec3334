import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { startTestBackend, type TestBackend } from './support/backend.ts';

let b: TestBackend;
before(async () => {
  b = await startTestBackend();
});
after(() => b.stop());

const grant = (type: string, body: unknown) => b.request('POST', `/auth/v1/token?grant_type=${type}`, { body });

function claimsOf(jwt: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString());
}

describe('password grant', () => {
  test('answers a token answer with a three-part access token carrying exp', async () => {
    await b.control('POST', '/users', { email: 'pw@example.com', password: 'Good-Password-1' });
    const r = await grant('password', { email: 'pw@example.com', password: 'Good-Password-1' });
    assert.equal(r.status, 200);
    assert.equal(r.json.access_token.split('.').length, 3);
    assert.equal(typeof r.json.refresh_token, 'string');
    assert.equal(r.json.token_type, 'bearer');
    assert.ok(Number.isInteger(r.json.expires_in));
    assert.equal(r.json.user.email, 'pw@example.com');
    assert.equal(typeof r.json.user.created_at, 'string');
    const claims = claimsOf(r.json.access_token);
    assert.equal(claims.sub, r.json.user.id);
    assert.ok(Number(claims.exp) > Date.now() / 1000);
  });

  test('refuses a wrong password, an unknown address and a body that is not JSON', async () => {
    const wrong = await grant('password', { email: 'pw@example.com', password: 'nope' });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error_code, 'invalid_credentials');
    const unknown = await grant('password', { email: 'nobody@example.com', password: 'Good-Password-1' });
    assert.equal(unknown.json.error_code, 'invalid_credentials');
    const garbage = await b.request('POST', '/auth/v1/token?grant_type=password', { body: '{"email":', headers: { 'Content-Type': 'application/json' } });
    assert.equal(garbage.status, 400);
    assert.equal(garbage.json.error_code, 'bad_json');
  });

  test('needs the publishable key', async () => {
    const r = await b.request('POST', '/auth/v1/token?grant_type=password', { body: { email: 'pw@example.com', password: 'x' }, apikey: null });
    assert.equal(r.status, 401);
    const wrong = await b.request('POST', '/auth/v1/token?grant_type=password', { body: { email: 'pw@example.com', password: 'x' }, apikey: 'pk_wrong' });
    assert.equal(wrong.status, 401);
  });
});

describe('refresh-token grant', () => {
  test('rotates: each token is good once, a spent one is answered refresh_token_already_used and ends the chain', async () => {
    const u = await b.user('rotate@example.com');
    const first = await grant('refresh_token', { refresh_token: u.refreshToken });
    assert.equal(first.status, 200);
    assert.notEqual(first.json.refresh_token, u.refreshToken);

    const reused = await grant('refresh_token', { refresh_token: u.refreshToken });
    assert.equal(reused.status, 400);
    assert.equal(reused.json.error_code, 'refresh_token_already_used');

    // The reuse revoked the session's chain, so the newest token is refused too.
    const after = await grant('refresh_token', { refresh_token: first.json.refresh_token });
    assert.equal(after.status, 400);
    assert.equal(after.json.error_code, 'refresh_token_already_used');
  });

  test('an unknown token is refresh_token_not_found', async () => {
    const r = await grant('refresh_token', { refresh_token: 'never-issued' });
    assert.equal(r.status, 400);
    assert.equal(r.json.error_code, 'refresh_token_not_found');
  });

  test('a chain of refreshes keeps working while each new token is used', async () => {
    const u = await b.user('chain@example.com');
    let token = u.refreshToken;
    for (let i = 0; i < 3; i++) {
      const r = await grant('refresh_token', { refresh_token: token });
      assert.equal(r.status, 200, r.text);
      token = r.json.refresh_token;
    }
  });
});

describe('sign-up, recovery and logout', () => {
  test('sign-up opens a session; a second sign-up of the address is 422', async () => {
    const r = await b.request('POST', '/auth/v1/signup?redirect_to=http%3A%2F%2Flocalhost%3A5173%2Fsignin', {
      body: { email: 'new@example.com', password: 'Brand-New-Pass-1' },
    });
    assert.equal(r.status, 200);
    assert.equal(r.json.user.email, 'new@example.com');
    assert.equal(r.json.access_token.split('.').length, 3);
    const again = await b.request('POST', '/auth/v1/signup', { body: { email: 'new@example.com', password: 'Brand-New-Pass-1' } });
    assert.equal(again.status, 422);
    assert.equal(again.json.error_code, 'user_already_exists');
  });

  test('sign-up waiting for confirmation answers the bare user and signs nobody in', async () => {
    await b.control('PATCH', '/settings', { autoConfirmSignups: false });
    try {
      const r = await b.request('POST', '/auth/v1/signup', { body: { email: 'confirm@example.com', password: 'Brand-New-Pass-1' } });
      assert.equal(r.status, 200);
      assert.equal(r.json.email, 'confirm@example.com');
      assert.equal(r.json.access_token, undefined);
      const signIn = await grant('password', { email: 'confirm@example.com', password: 'Brand-New-Pass-1' });
      assert.equal(signIn.json.error_code, 'email_not_confirmed');
    } finally {
      await b.control('PATCH', '/settings', { autoConfirmSignups: true });
    }
  });

  test('recovery answers 200 for known and unknown addresses and records the request', async () => {
    for (const email of ['pw@example.com', 'ghost@example.com']) {
      const r = await b.request('POST', '/auth/v1/recover?redirect_to=http%3A%2F%2Flocalhost%3A5173%2Fauth%2Freset', { body: { email } });
      assert.equal(r.status, 200);
    }
    const recorded = await b.control('GET', '/recoveries');
    assert.deepEqual(recorded.json.map((r: { email: string }) => r.email).slice(-2), ['pw@example.com', 'ghost@example.com']);
  });

  test('logout ends the session: its refresh token and access token stop working', async () => {
    const u = await b.user('leaving@example.com');
    const out = await b.request('POST', '/auth/v1/logout', { token: u.token });
    assert.equal(out.status, 204);
    const refresh = await grant('refresh_token', { refresh_token: u.refreshToken });
    assert.equal(refresh.status, 400);
    const rest = await b.request('GET', '/rest/v1/boards?select=id', { token: u.token });
    assert.equal(rest.status, 401);
  });
});

describe('browser sign-in with PKCE', () => {
  const verifier = 'a-verifier-that-is-long-enough-to-count-0123456789abcdef';
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const authorizeUrl = (redirect: string) =>
    `/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(redirect)}&code_challenge=${challenge}&code_challenge_method=s256`;

  test('authorize redirects to the loopback address with a code that the pkce grant exchanges once', async () => {
    await b.control('POST', '/oauth', { email: 'browser@example.com' });
    const r = await b.request('GET', authorizeUrl('http://127.0.0.1:40123/callback?state=abc'), { apikey: null });
    assert.equal(r.status, 302);
    const location = new URL(r.headers.get('location')!);
    assert.equal(location.origin + location.pathname, 'http://127.0.0.1:40123/callback');
    assert.equal(location.searchParams.get('state'), 'abc');
    const code = location.searchParams.get('code')!;
    assert.ok(code);

    const wrong = await grant('pkce', { auth_code: code, code_verifier: 'not-the-verifier' });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error_code, 'bad_code_verifier');

    // A refused exchange used the code up as well: a new authorize is needed.
    const r2 = await b.request('GET', authorizeUrl('http://127.0.0.1:40123/callback?state=def'), { apikey: null });
    const code2 = new URL(r2.headers.get('location')!).searchParams.get('code')!;
    const ok = await grant('pkce', { auth_code: code2, code_verifier: verifier });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.user.email, 'browser@example.com');
    const twice = await grant('pkce', { auth_code: code2, code_verifier: verifier });
    assert.equal(twice.status, 404);
  });

  test('without a planned account it asks which account to sign in as, and goes on with the answer', async () => {
    await b.control('POST', '/oauth', {});
    const page = await b.request('GET', authorizeUrl('http://127.0.0.1:40123/callback?state="><script>'), { apikey: null });
    assert.equal(page.status, 200);
    assert.match(page.text, /name="login_hint"/);
    assert.ok(!page.text.includes('"><script>'), 'query values are escaped in the page');
    const answered = await b.request('GET', `${authorizeUrl('http://127.0.0.1:40123/callback?state=s')}&login_hint=${encodeURIComponent('typed@example.com')}`, { apikey: null });
    assert.equal(answered.status, 302);
    const code = new URL(answered.headers.get('location')!).searchParams.get('code')!;
    const session = await grant('pkce', { auth_code: code, code_verifier: verifier });
    assert.equal(session.json.user.email, 'typed@example.com');
  });

  test('a planned provider error is sent to the redirect address; a foreign redirect is refused', async () => {
    await b.control('POST', '/oauth', { error: 'access_denied', error_code: 'user_cancelled' });
    const r = await b.request('GET', authorizeUrl('http://127.0.0.1:40123/callback?state=s'), { apikey: null });
    assert.equal(r.status, 302);
    const location = new URL(r.headers.get('location')!);
    assert.equal(location.searchParams.get('error'), 'access_denied');
    assert.equal(location.searchParams.get('error_code'), 'user_cancelled');
    assert.equal(location.searchParams.get('code'), null);
    const foreign = await b.request('GET', authorizeUrl('https://elsewhere.example/callback'), { apikey: null });
    assert.equal(foreign.status, 400);
    await b.control('POST', '/oauth', {});
  });
});

describe('tokens at the data interface', () => {
  test('expired, forged and deleted-user tokens are 401 and change nothing', async () => {
    const u = await b.user('tokens@example.com');
    const [head, body] = u.token.split('.');
    const forged = `${head}.${body}.${createHmac('sha256', 'not-the-secret').update(`${head}.${body}`).digest('base64url')}`;
    const claims = claimsOf(u.token);
    const expiredBody = Buffer.from(JSON.stringify({ ...claims, exp: Math.floor(Date.now() / 1000) - 10 })).toString('base64url');
    const expired = `${head}.${expiredBody}.${u.token.split('.')[2]}`;

    await b.control('PATCH', '/settings', { accessTokenSeconds: 1 });
    const shortLived = (await b.request('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: u.refreshToken } })).json.access_token;
    await b.control('PATCH', '/settings', { accessTokenSeconds: 3600 });
    // Wait until the short-lived token is past its expiry.
    while (Number(claimsOf(shortLived).exp) >= Date.now() / 1000) await new Promise((r) => setTimeout(r, 100));

    const write = (token: string) =>
      b.request('POST', '/rest/v1/rpc/upsert_board_atomic', {
        token,
        body: { p_board_id: 'tok-board', p_board_name: 'x', p_parent_id: null, p_settings: null, p_elements: [], p_allow_delete_all: false, p_is_template: null },
      });
    for (const bad of [forged, expired, shortLived, 'not-a-jwt']) {
      const r = await write(bad);
      assert.equal(r.status, 401, r.text);
    }
    const fresh = await b.user('deleted@example.com');
    await b.control('DELETE', `/users/${fresh.id}`);
    assert.equal((await write(fresh.token)).status, 401);
    assert.equal((await b.control('GET', '/rows/boards?id=eq.tok-board')).json.length, 0);
  });
});
