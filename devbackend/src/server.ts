// Puts the pieces together on one loopback port: the auth server, the data
// interface, the backend functions, the object store (by host name), the
// realtime websocket and the control interface.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Engine } from './engine.ts';
import type { Settings } from './config.ts';
import { applySchema, loadCatalog, type Catalog } from './schema.ts';
import { BodyTooLarge, HttpError, readBody, sendJson } from './http.ts';
import { anonCaller, resolveCaller, type Caller } from './caller.ts';
import { Faults, Journal } from './journal.ts';
import { type AuthState, handleAuth } from './auth.ts';
import { handleRest } from './rest/handler.ts';
import { handleFunction, isOpenFunction } from './functions/index.ts';
import { ObjectStore } from './objects.ts';
import { handleControl } from './control.ts';
import { Realtime } from './realtime/server.ts';

const corsHeaders = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'authorization, apikey, content-type, x-client-info, prefer, range, range-unit',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
  'Access-Control-Expose-Headers': 'content-range',
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface Backend {
  server: Server;
  settings: Settings;
  engine: Engine;
  catalog: Catalog;
  close(): Promise<void>;
}

export async function startBackend(settings: Settings, engine: Engine): Promise<Backend> {
  await engine.exec(`set timezone = 'UTC'`).catch(() => undefined);
  await applySchema(engine);
  const catalog = await loadCatalog(engine);
  const journal = new Journal();
  const faults = new Faults();
  const objects = new ObjectStore(engine, settings);
  const auth: AuthState = { engine, settings, oauth: {} };
  const realtime = new Realtime(engine, settings, catalog);
  await realtime.start();

  const tokenRefusal = (reason: string, path: string): HttpError => {
    if (path.startsWith('/functions/v1')) return new HttpError(401, { code: 401, message: 'Invalid JWT' });
    if (reason === 'expired') return new HttpError(401, { code: 'PGRST303', details: null, hint: null, message: 'JWT expired' });
    if (reason === 'user_gone') return new HttpError(401, { code: 'PGRST301', details: null, hint: null, message: 'JWT session or user no longer exists' });
    return new HttpError(401, { code: 'PGRST301', details: null, hint: null, message: 'JWT could not be verified' });
  };

  async function callerOf(req: IncomingMessage, path: string): Promise<Caller> {
    const c = await resolveCaller(req, settings, engine);
    if ('refused' in c) throw tokenRefusal(c.refused, path);
    return c;
  }

  async function route(req: IncomingMessage, res: ServerResponse, url: URL, body: Buffer): Promise<void> {
    const path = url.pathname;
    const params = url.searchParams;
    let m: RegExpExecArray | null;
    if ((m = /^\/rest\/v1(\/.*)$/.exec(path))) {
      const caller = await callerOf(req, path);
      return handleRest(
        { engine, catalog, missingColumns: faults.missingColumns, missingProcedures: faults.missingProcedures },
        caller, req, res, m[1], params, body,
      );
    }
    if ((m = /^\/auth\/v1(\/.*)$/.exec(path))) return handleAuth(auth, req, res, m[1], params, body);
    if ((m = /^\/functions\/v1\/([A-Za-z0-9_-]+)$/.exec(path))) {
      const caller = isOpenFunction(m[1]) ? anonCaller : await callerOf(req, path);
      return handleFunction({ engine, settings, objects }, caller, req, res, m[1], body);
    }
    if ((m = /^\/control\/v1(\/.*)$/.exec(path)))
      return handleControl(
        { engine, settings, catalog, journal, faults, auth, afterWrite: () => realtime.flush(), onReset: () => realtime.reset() },
        req, res, m[1], params, body,
      );
    throw new HttpError(404, { message: 'no route matched with those values' });
  }

  async function serve(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const onObjectHost = objects.isObjectHost(req);
    const isControl = !onObjectHost && url.pathname.startsWith('/control/');
    // Browsers may call the client-facing interface, not the control interface.
    const cors = !onObjectHost && !isControl;
    if (cors) for (const [k, v] of Object.entries(corsHeaders)) res.setHeader(k, v);
    if (req.method === 'OPTIONS' && cors) {
      res.writeHead(204, { 'Content-Length': 0 });
      res.end();
      return;
    }
    let body: Buffer;
    try {
      body = await readBody(req, onObjectHost ? settings.maxObjectBytes : settings.maxBodyBytes);
    } catch (e) {
      if (!(e instanceof BodyTooLarge)) throw e;
      if (!isControl) journal.record(req, Buffer.alloc(0)).status = 413;
      res.setHeader('Connection', 'close');
      return sendJson(res, 413, { code: '413', message: 'Payload too large' });
    }
    const entry = isControl ? undefined : journal.record(req, body);
    res.on('finish', () => {
      if (entry) entry.status = res.statusCode;
    });
    if (!isControl) {
      const fault = faults.take(req.method ?? 'GET', url.pathname);
      if (fault) {
        if (fault.delayMs) await sleep(fault.delayMs);
        if (fault.drop) {
          req.socket.destroy();
          return;
        }
        if (fault.status !== undefined) {
          const text = fault.body === undefined ? '' : typeof fault.body === 'string' ? fault.body : JSON.stringify(fault.body);
          res.writeHead(fault.status, {
            ...(typeof fault.body === 'string' ? { 'Content-Type': 'text/plain' } : text ? { 'Content-Type': 'application/json' } : {}),
            'Content-Length': Buffer.byteLength(text),
            ...(fault.headers ?? {}),
          });
          res.end(text);
          return;
        }
      }
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      // Row changes reach realtime subscribers before the write is answered,
      // so a client that has its answer knows the change has been sent.
      const end = res.end.bind(res) as (...args: unknown[]) => ServerResponse;
      res.end = ((...args: unknown[]) => {
        void realtime.flush().then(() => end(...args));
        return res;
      }) as typeof res.end;
    }
    if (onObjectHost) await objects.handle(req, res, url, body);
    else await route(req, res, url, body);
  }

  const server = createServer((req, res) => {
    serve(req, res).catch((e) => {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (e instanceof HttpError) return sendJson(res, e.status, e.body, e.headers);
      process.stderr.write(`devbackend: ${req.method} ${req.url}: ${(e as Error).stack ?? e}\n`);
      sendJson(res, 500, { code: '500', message: (e as Error).message ?? String(e) });
    });
  });
  // A client that reuses a kept-alive connection at the moment the server's
  // idle timer closes it gets a reset instead of an answer; on a loaded
  // machine the two processes' clocks drift enough for that to happen inside
  // Node's 5 s default. Clients close idle connections well before this.
  server.keepAliveTimeout = 65_000;
  server.headersTimeout = 70_000;
  server.on('upgrade', (req, socket, head) => realtime.upgrade(req, socket, head));
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(settings.port, '127.0.0.1', () => resolve());
  });
  const address = server.address();
  if (address && typeof address === 'object') settings.port = address.port;

  return {
    server,
    settings,
    engine,
    catalog,
    async close() {
      realtime.close();
      server.closeAllConnections();
      await new Promise<void>((r) => server.close(() => r()));
      await engine.close();
    },
  };
}
