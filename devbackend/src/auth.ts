// The auth server under /auth/v1: password, refresh-token and PKCE grants,
// sign-up, recovery, logout and the authorize redirect of the browser
// sign-in. Refresh tokens rotate: each one is good for one exchange, and a
// spent one presented again is refused and ends its session's refresh chain.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import type { Engine, Session } from './engine.ts';
import type { Settings } from './config.ts';
import { HttpError, isPlainObject, parseJson, sendEmpty, sendJson } from './http.ts';
import { signJwt, verifyJwt } from './jwt.ts';
import { bearerToken, checkApiKey } from './caller.ts';
import { checkPassword, hashPassword } from './passwords.ts';

export interface OAuthPlan {
  // The account the next browser sign-in signs in as, or the error it ends with.
  email?: string;
  error?: string;
  errorCode?: string;
  errorDescription?: string;
}

export interface AuthState {
  engine: Engine;
  settings: Settings;
  oauth: OAuthPlan;
}

const authError = (status: number, errorCode: string, msg: string) =>
  new HttpError(status, { code: status, error_code: errorCode, msg });

const badJson = () => authError(400, 'bad_json', 'Could not parse request body as JSON');

interface UserRow {
  id: string;
  email: string;
  email_confirmed_at: unknown;
  created_at: unknown;
  updated_at: unknown;
  raw_user_meta_data: unknown;
}

const iso = (v: unknown) => (v instanceof Date ? v.toISOString() : v == null ? null : String(v));

export function userObject(u: UserRow): Record<string, unknown> {
  return {
    id: u.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: u.email,
    email_confirmed_at: iso(u.email_confirmed_at),
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: u.raw_user_meta_data ?? {},
    created_at: iso(u.created_at),
    updated_at: iso(u.updated_at),
  };
}

const userColumnsOf = (a: string) =>
  `${a}.id::text as id, ${a}.email, ${a}.email_confirmed_at, ${a}.created_at, ${a}.updated_at, ${a}.raw_user_meta_data`;
const userColumns = 'id::text as id, email, email_confirmed_at, created_at, updated_at, raw_user_meta_data';

export async function createUser(
  db: Session,
  fields: { email: string; password?: string; id?: string; confirmed: boolean; displayName?: string },
): Promise<UserRow> {
  const r = await db.query(
    `insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
     values (coalesce($1::uuid, gen_random_uuid()), lower($2), $3, case when $4::boolean then now() end, $5::jsonb)
     returning ${userColumns}`,
    [fields.id ?? null, fields.email, fields.password ? hashPassword(fields.password) : null, fields.confirmed,
     JSON.stringify(fields.displayName ? { display_name: fields.displayName } : {})],
  );
  return r.rows[0] as unknown as UserRow;
}

async function findUserByEmail(db: Session, email: string): Promise<(UserRow & { encrypted_password: string | null }) | undefined> {
  const r = await db.query(`select ${userColumns}, encrypted_password from auth.users where email = lower($1)`, [email]);
  return r.rows[0] as unknown as (UserRow & { encrypted_password: string | null }) | undefined;
}

const newRefreshToken = () => randomBytes(18).toString('base64url');

async function issueTokens(state: AuthState, db: Session, user: UserRow, sessionId?: string): Promise<Record<string, unknown>> {
  const sid =
    sessionId ?? String((await db.query(`insert into auth.sessions (user_id) values ($1::uuid) returning id::text as id`, [user.id])).rows[0].id);
  const refresh = newRefreshToken();
  await db.query(`insert into auth.refresh_tokens (token, session_id, user_id) values ($1, $2::uuid, $3::uuid)`, [refresh, sid, user.id]);
  const now = Math.floor(Date.now() / 1000);
  const lifetime = state.settings.accessTokenSeconds;
  const access = signJwt(
    { sub: user.id, aud: 'authenticated', role: 'authenticated', email: user.email, session_id: sid, iat: now, exp: now + lifetime, is_anonymous: false },
    state.settings.jwtSecret,
  );
  return {
    access_token: access,
    token_type: 'bearer',
    expires_in: lifetime,
    expires_at: now + lifetime,
    refresh_token: refresh,
    user: userObject(user),
  };
}

// A session for a seeded account without its password (control interface).
export function signInDirectly(state: AuthState, email: string): Promise<Record<string, unknown>> {
  return state.engine.transaction(async (db) => {
    const user = await findUserByEmail(db, email);
    if (!user) throw new HttpError(404, { error: `No user ${email}` });
    return issueTokens(state, db, user);
  });
}

function emailLooksValid(email: unknown): email is string {
  return typeof email === 'string' && /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email) && email.length <= 254;
}

async function passwordGrant(state: AuthState, body: Record<string, unknown>) {
  const { email, password } = body;
  if (typeof email !== 'string' || typeof password !== 'string')
    throw authError(400, 'validation_failed', 'missing email or phone');
  return state.engine.transaction(async (db) => {
    const user = await findUserByEmail(db, email);
    if (!user || !checkPassword(password, user.encrypted_password)) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
    if (!user.email_confirmed_at) throw authError(400, 'email_not_confirmed', 'Email not confirmed');
    return issueTokens(state, db, user);
  });
}

async function refreshGrant(state: AuthState, body: Record<string, unknown>) {
  const token = body.refresh_token;
  if (typeof token !== 'string' || token === '') throw authError(400, 'validation_failed', 'refresh_token required');
  const outcome = await state.engine.transaction(async (db) => {
    const r = await db.query(
      `select t.session_id::text as session_id, t.revoked, ${userColumnsOf('u')}
         from auth.refresh_tokens t join auth.users u on u.id = t.user_id
        where t.token = $1 for update of t`,
      [token],
    );
    const row = r.rows[0] as unknown as (UserRow & { session_id: string; revoked: boolean }) | undefined;
    if (!row) return { refused: authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found') };
    if (row.revoked) {
      // A spent token came back: nobody may refresh this session any more.
      await db.query(`update auth.refresh_tokens set revoked = true where session_id = $1::uuid`, [row.session_id]);
      return { refused: authError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used') };
    }
    await db.query(`update auth.refresh_tokens set revoked = true where token = $1`, [token]);
    return { tokens: await issueTokens(state, db, row, row.session_id) };
  });
  if ('refused' in outcome) throw outcome.refused;
  return outcome.tokens;
}

const challengeOf = (verifier: string) => createHash('sha256').update(verifier).digest('base64url');

async function pkceGrant(state: AuthState, body: Record<string, unknown>) {
  const { auth_code: code, code_verifier: verifier } = body;
  if (typeof code !== 'string' || typeof verifier !== 'string')
    throw authError(400, 'validation_failed', 'invalid request: both auth code and code verifier should be non-empty');
  const outcome = await state.engine.transaction(async (db) => {
    const r = await db.query(
      `delete from auth.flow_state where auth_code = $1 returning user_id::text as user_id, code_challenge, code_challenge_method`,
      [code],
    );
    const flow = r.rows[0] as { user_id: string; code_challenge: string; code_challenge_method: string } | undefined;
    if (!flow) return { refused: authError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found') };
    const expected = flow.code_challenge_method === 'plain' ? verifier : challengeOf(verifier);
    if (expected !== flow.code_challenge)
      return { refused: authError(400, 'bad_code_verifier', 'code challenge does not match previously saved code verifier') };
    const user = (await db.query(`select ${userColumns} from auth.users where id = $1::uuid`, [flow.user_id])).rows[0] as unknown as UserRow;
    return { tokens: await issueTokens(state, db, user) };
  });
  if ('refused' in outcome) throw outcome.refused;
  return outcome.tokens;
}

async function signUp(state: AuthState, body: Record<string, unknown>) {
  const { email, password } = body;
  if (!emailLooksValid(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
  if (typeof password !== 'string' || password.length < 6)
    throw authError(422, 'weak_password', 'Password should be at least 6 characters.');
  return state.engine.transaction(async (db) => {
    if (await findUserByEmail(db, email)) throw authError(422, 'user_already_exists', 'User already registered');
    const user = await createUser(db, { email, password, confirmed: state.settings.autoConfirmSignups });
    if (!state.settings.autoConfirmSignups) return userObject(user);
    return issueTokens(state, db, user);
  });
}

async function logout(state: AuthState, req: IncomingMessage, scope: string) {
  const token = bearerToken(req);
  if (!token) throw authError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  const check = verifyJwt(token, state.settings.jwtSecret);
  if (!check.ok) throw authError(403, 'bad_jwt', `invalid JWT: unable to parse or verify signature, token is ${check.reason === 'expired' ? 'expired' : 'invalid'}`);
  const { sub, session_id: sid } = check.claims;
  if (scope === 'local') await state.engine.query(`delete from auth.sessions where id = $1::uuid`, [sid ?? null]);
  else if (scope === 'others') await state.engine.query(`delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid`, [sub, sid ?? null]);
  else await state.engine.query(`delete from auth.sessions where user_id = $1::uuid`, [sub]);
}

// Redirect targets the backend sends a browser to: the loopback listener of
// the desktop sign-in and the web app.
function redirectAllowed(state: AuthState, target: string): boolean {
  let url: URL;
  try {
    url = new URL(target);
  } catch {
    return false;
  }
  if (url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost' || url.hostname === '[::1]')) return true;
  try {
    return url.origin === new URL(state.settings.frontendUrl).origin;
  } catch {
    return false;
  }
}

function withQuery(target: string, pairs: Record<string, string>): string {
  const url = new URL(target);
  for (const [k, v] of Object.entries(pairs)) url.searchParams.append(k, v);
  return url.toString();
}

const escapeHtml = (t: string) =>
  t.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);

// Stands in for the provider's sign-in: a form that asks which account to
// sign in as and comes back here with it.
function chooseAccountPage(params: URLSearchParams, res: ServerResponse): void {
  const hidden = [...params]
    .filter(([k]) => k !== 'login_hint')
    .map(([k, v]) => `<input type="hidden" name="${escapeHtml(k)}" value="${escapeHtml(v)}">`)
    .join('');
  const html = `<!doctype html><meta charset="utf-8"><title>Sign in</title>
<form method="get" action="/auth/v1/authorize">${hidden}
<label>Sign in as (e-mail) <input name="login_hint" type="email" required autofocus></label>
<button type="submit">Continue</button></form>`;
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html), 'Cache-Control': 'no-store' });
  res.end(html);
}

async function authorize(state: AuthState, params: URLSearchParams, res: ServerResponse): Promise<void> {
  const provider = params.get('provider');
  const redirectTo = params.get('redirect_to') ?? '';
  const challenge = params.get('code_challenge');
  const method = (params.get('code_challenge_method') ?? 's256').toLowerCase();
  if (provider !== 'google') throw authError(400, 'validation_failed', 'Unsupported provider: provider is not enabled');
  if (!redirectAllowed(state, redirectTo)) throw authError(400, 'validation_failed', 'redirect_to is not an allowed address');
  if (!challenge || (method !== 's256' && method !== 'plain'))
    throw authError(400, 'validation_failed', 'PKCE flow requires code_challenge and code_challenge_method');
  const plan = state.oauth;
  if (plan.error || plan.errorCode || plan.errorDescription) {
    const pairs: Record<string, string> = {};
    if (plan.error) pairs.error = plan.error;
    if (plan.errorCode) pairs.error_code = plan.errorCode;
    if (plan.errorDescription) pairs.error_description = plan.errorDescription;
    res.writeHead(302, { Location: withQuery(redirectTo, pairs), 'Content-Length': 0 });
    res.end();
    return;
  }
  const email = plan.email ?? params.get('login_hint');
  if (!email) return chooseAccountPage(params, res);
  const code = randomUUID();
  await state.engine.transaction(async (db) => {
    const user = (await findUserByEmail(db, email)) ?? (await createUser(db, { email, confirmed: true }));
    await db.query(`insert into auth.flow_state (auth_code, user_id, code_challenge, code_challenge_method) values ($1, $2::uuid, $3, $4)`, [
      code, user.id, challenge, method,
    ]);
  });
  res.writeHead(302, { Location: withQuery(redirectTo, { code }), 'Content-Length': 0 });
  res.end();
}

export async function handleAuth(
  state: AuthState,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  params: URLSearchParams,
  body: Buffer,
): Promise<void> {
  const method = req.method ?? 'GET';
  if (path === '/authorize' && method === 'GET') return authorize(state, params, res);
  checkApiKey(req, state.settings);
  const json = () => {
    const v = parseJson(body, badJson);
    if (!isPlainObject(v)) throw badJson();
    return v;
  };
  if (path === '/token' && method === 'POST') {
    const grant = params.get('grant_type');
    if (grant === 'password') return sendJson(res, 200, await passwordGrant(state, json()));
    if (grant === 'refresh_token') return sendJson(res, 200, await refreshGrant(state, json()));
    if (grant === 'pkce') return sendJson(res, 200, await pkceGrant(state, json()));
    throw authError(400, 'unsupported_grant_type', 'unsupported_grant_type');
  }
  if (path === '/signup' && method === 'POST') return sendJson(res, 200, await signUp(state, json()));
  if (path === '/recover' && method === 'POST') {
    const { email } = json();
    if (!emailLooksValid(email)) throw authError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    await state.engine.query(`insert into auth.recovery_requests (email, redirect_to) values (lower($1), $2)`, [email, params.get('redirect_to')]);
    return sendJson(res, 200, {});
  }
  if (path === '/logout' && method === 'POST') {
    await logout(state, req, params.get('scope') ?? 'global');
    return sendEmpty(res, 204);
  }
  if (path === '/user' && method === 'GET') {
    const token = bearerToken(req);
    const check = token ? verifyJwt(token, state.settings.jwtSecret) : undefined;
    if (!check?.ok) throw authError(403, 'bad_jwt', 'invalid JWT: unable to parse or verify signature');
    const r = await state.engine.query(`select ${userColumns} from auth.users where id = $1::uuid`, [check.claims.sub]);
    if (r.rows.length === 0) throw authError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    return sendJson(res, 200, userObject(r.rows[0] as unknown as UserRow));
  }
  throw authError(404, 'not_found', 'Not found');
}
