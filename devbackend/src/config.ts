// Settings of one running backend. Secrets come from the environment when
// given, else they are generated fresh at start: nothing is built in.
import { randomBytes } from 'node:crypto';

export interface Settings {
  port: number;
  databaseUrl?: string;
  jwtSecret: string;
  anonKey: string;
  serviceKey: string;
  controlSecret: string;
  urlSigningSecret: string;
  // Host name of the object store; it must end in a suffix the client trusts.
  objectHost: string;
  // Public address of the web app, for share-link and publication addresses.
  frontendUrl: string;
  accessTokenSeconds: number;
  maxBodyBytes: number;
  maxObjectBytes: number;
  multipartPartBytes: number;
  autoConfirmSignups: boolean;
}

const random = (bytes: number) => randomBytes(bytes).toString('base64url');

function envNumber(name: string, fallback: number): number {
  const v = process.env[name];
  if (v === undefined || v.trim() === '') return fallback;
  const n = Number(v);
  if (!Number.isFinite(n) || n < 0) throw new Error(`${name} must be a non-negative number`);
  return n;
}

export function loadSettings(port: number): Settings {
  const env = process.env;
  return {
    port,
    databaseUrl: env.DATABASE_URL || undefined,
    jwtSecret: env.DEVBACKEND_JWT_SECRET || random(32),
    anonKey: env.DEVBACKEND_ANON_KEY || `pk_local_${random(24)}`,
    serviceKey: env.DEVBACKEND_SERVICE_KEY || `sk_local_${random(24)}`,
    controlSecret: env.DEVBACKEND_CONTROL_SECRET || random(24),
    urlSigningSecret: random(32),
    objectHost: env.DEVBACKEND_OBJECT_HOST || 'objects.plixta.localhost',
    frontendUrl: env.PLIXTA_FRONTEND_URL || 'http://localhost:5173',
    accessTokenSeconds: envNumber('DEVBACKEND_ACCESS_TOKEN_SECONDS', 3600),
    maxBodyBytes: envNumber('DEVBACKEND_MAX_BODY_BYTES', 64 * 1024 * 1024),
    maxObjectBytes: envNumber('DEVBACKEND_MAX_OBJECT_BYTES', 64 * 1024 * 1024),
    multipartPartBytes: envNumber('DEVBACKEND_MULTIPART_PART_BYTES', 5 * 1024 * 1024),
    autoConfirmSignups: env.DEVBACKEND_CONFIRM_SIGNUPS !== '1',
  };
}
