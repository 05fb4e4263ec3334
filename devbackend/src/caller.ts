// Who is calling: the publishable key checks the project, the bearer token
// names the user. Requests then run as that user inside one transaction, the
// claims set for the transaction and the role switched, so the row rules of
// the database decide.
import type { IncomingMessage } from 'node:http';
import type { Engine, Session } from './engine.ts';
import { HttpError, headerValue } from './http.ts';
import { type Claims, verifyJwt } from './jwt.ts';
import type { Settings } from './config.ts';

export type Role = 'anon' | 'authenticated' | 'service_role';

export interface Caller {
  role: Role;
  claims: Record<string, unknown>;
  userId?: string;
}

export const anonCaller: Caller = { role: 'anon', claims: { role: 'anon' } };
export const serviceCaller: Caller = { role: 'service_role', claims: { role: 'service_role' } };

// The REST gateway's refusals of a token; the auth server words them its own way.
export type TokenRefusal = 'malformed' | 'signature' | 'expired' | 'user_gone';

export function checkApiKey(req: IncomingMessage, settings: Settings): 'anon' | 'service' {
  const key = headerValue(req, 'apikey') ?? new URL(req.url ?? '/', 'http://x').searchParams.get('apikey') ?? undefined;
  if (!key) {
    throw new HttpError(401, {
      message: 'No API key found in request',
      hint: 'No `apikey` request header or url param was found.',
    });
  }
  if (key === settings.anonKey) return 'anon';
  if (key === settings.serviceKey) return 'service';
  throw new HttpError(401, { message: 'Invalid API key', hint: 'Double check the publishable key of this backend.' });
}

export function bearerToken(req: IncomingMessage): string | undefined {
  const h = headerValue(req, 'authorization');
  if (!h) return undefined;
  const m = /^Bearer\s+(.+)$/i.exec(h.trim());
  return m ? m[1].trim() : undefined;
}

// Resolves the caller of a request, or the refusal of its token.
export async function resolveCaller(
  req: IncomingMessage,
  settings: Settings,
  engine: Engine,
): Promise<Caller | { refused: TokenRefusal }> {
  const keyKind = checkApiKey(req, settings);
  const token = bearerToken(req);
  if (!token || token === settings.anonKey) return keyKind === 'service' ? serviceCaller : anonCaller;
  if (token === settings.serviceKey) return serviceCaller;
  const check = verifyJwt(token, settings.jwtSecret);
  if (!check.ok) return { refused: check.reason };
  const claims: Claims = check.claims;
  if (claims.role !== 'authenticated') return { refused: 'signature' };
  const live = await engine.query(
    `select 1 from auth.users u join auth.sessions s on s.user_id = u.id where u.id = $1::uuid and s.id = $2::uuid`,
    [claims.sub, claims.session_id ?? null],
  );
  if (live.rows.length === 0) return { refused: 'user_gone' };
  return { role: 'authenticated', claims, userId: claims.sub };
}

// Runs work inside one transaction as the caller.
export function runAs<T>(engine: Engine, caller: Caller, work: (tx: Session) => Promise<T>): Promise<T> {
  return engine.transaction(async (tx) => {
    // set_config('role', …, true) is SET LOCAL ROLE; the role is one of the
    // fixed set above, never a request's text.
    await tx.query(
      `select set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true), set_config('role', $3, true)`,
      [JSON.stringify(caller.claims), caller.userId ?? '', caller.role],
    );
    return work(tx);
  });
}
