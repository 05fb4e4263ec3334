// Realtime over a websocket at /realtime/v1/websocket, speaking what the
// realtime client library speaks: channel join and leave, heartbeats,
// access-token updates, postgres changes (each subscriber gets only the
// rows its row rules let it read), presence and broadcast.
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { randomUUID } from 'node:crypto';
import { WebSocketServer, type WebSocket } from 'ws';
import type { Engine } from '../engine.ts';
import type { Settings } from '../config.ts';
import type { Catalog } from '../schema.ts';
import { type Caller, anonCaller, runAs } from '../caller.ts';
import { verifyJwt } from '../jwt.ts';
import { type Message, type Version, decode, encode } from './protocol.ts';
import { type RowFilter, parseRowFilter, rowMatches } from './filter.ts';

interface Binding {
  id: number;
  event: string;
  schema: string;
  table: string;
  filterText?: string;
  filter?: RowFilter;
}

interface Channel {
  conn: Connection;
  topic: string;
  joinRef: string | null;
  caller: Caller;
  bindings: Binding[];
  broadcastSelf: boolean;
  broadcastAck: boolean;
  presenceKey: string;
  presenceMeta?: Record<string, unknown>;
}

interface Connection {
  socket: WebSocket;
  version: Version;
  channels: Map<string, Channel>;
}

interface Change {
  id: number;
  table_name: string;
  change_type: 'INSERT' | 'UPDATE' | 'DELETE';
  record: Record<string, unknown> | null;
  old_record: Record<string, unknown> | null;
  committed_at: unknown;
}

const quote = (name: string) => `"${name.replace(/"/g, '""')}"`;

export class Realtime {
  private readonly wss = new WebSocketServer({ noServer: true });
  private readonly topics = new Map<string, Set<Channel>>();
  private columns = new Map<string, { name: string; type: string }[]>();
  private flushing: Promise<void> = Promise.resolve();
  private waiting?: Promise<void>;
  private nextBindingId = 1;

  constructor(
    private readonly engine: Engine,
    private readonly settings: Settings,
    private readonly catalog: Catalog,
  ) {}

  async start(): Promise<void> {
    const r = await this.engine.query(
      `select table_name, column_name, udt_name from information_schema.columns where table_schema = 'public' order by table_name, ordinal_position`,
    );
    for (const row of r.rows) {
      const t = String(row.table_name);
      if (!this.columns.has(t)) this.columns.set(t, []);
      this.columns.get(t)!.push({ name: String(row.column_name), type: String(row.udt_name) });
    }
    // Changes from before this start have no subscriber to go to.
    await this.engine.query(`delete from realtime.changes`);
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname !== '/realtime/v1/websocket' || url.searchParams.get('apikey') !== this.settings.anonKey) {
      socket.write('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
      socket.destroy();
      return;
    }
    const version: Version = url.searchParams.get('vsn') === '1.0.0' ? '1.0.0' : '2.0.0';
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const conn: Connection = { socket: ws, version, channels: new Map() };
      ws.on('message', (data, isBinary) => {
        let msg: Message | undefined;
        try {
          msg = decode(data as Buffer, isBinary, version);
        } catch {
          msg = undefined;
        }
        if (msg) this.receive(conn, msg).catch((e) => process.stderr.write(`devbackend realtime: ${(e as Error).stack ?? e}\n`));
      });
      ws.on('close', () => {
        for (const ch of conn.channels.values()) this.removeChannel(ch);
        conn.channels.clear();
      });
    });
  }

  private send(conn: Connection, m: Message): void {
    if (conn.socket.readyState === conn.socket.OPEN) conn.socket.send(encode(m, conn.version));
  }

  private reply(conn: Connection, m: Message, status: 'ok' | 'error', response: unknown): void {
    this.send(conn, { joinRef: m.joinRef, ref: m.ref, topic: m.topic, event: 'phx_reply', payload: { status, response } });
  }

  private callerOf(token: unknown): Caller | 'invalid' {
    if (typeof token !== 'string' || token === '' || token === this.settings.anonKey) return anonCaller;
    const check = verifyJwt(token, this.settings.jwtSecret);
    if (!check.ok) return 'invalid';
    return { role: 'authenticated', claims: check.claims, userId: check.claims.sub };
  }

  private async receive(conn: Connection, m: Message): Promise<void> {
    if (m.topic === 'phoenix' && m.event === 'heartbeat') return this.reply(conn, m, 'ok', {});
    if (m.event === 'phx_join') return this.join(conn, m);
    const ch = conn.channels.get(m.topic);
    if (!ch) {
      if (m.ref) this.reply(conn, m, 'error', { reason: 'unmatched topic' });
      return;
    }
    switch (m.event) {
      case 'phx_leave':
        this.removeChannel(ch);
        conn.channels.delete(m.topic);
        this.reply(conn, m, 'ok', {});
        this.send(conn, { joinRef: ch.joinRef, ref: m.ref, topic: m.topic, event: 'phx_close', payload: {} });
        return;
      case 'access_token': {
        const caller = this.callerOf(m.payload?.access_token);
        if (caller === 'invalid') {
          ch.caller = anonCaller;
          this.send(conn, { joinRef: ch.joinRef, ref: null, topic: m.topic, event: 'system', payload: { status: 'error', extension: 'system', message: 'Invalid token', channel: m.topic } });
        } else {
          ch.caller = caller;
        }
        if (m.ref) this.reply(conn, m, 'ok', {});
        return;
      }
      case 'broadcast':
        return this.broadcast(ch, m);
      case 'presence':
        return this.presence(ch, m);
      default:
        if (m.ref) this.reply(conn, m, 'error', { reason: `unsupported event ${m.event}` });
    }
  }

  private join(conn: Connection, m: Message): void {
    const config = m.payload?.config ?? {};
    const caller = this.callerOf(m.payload?.access_token);
    if (caller === 'invalid') return this.reply(conn, m, 'error', { reason: 'Invalid token' });
    const bindings: Binding[] = [];
    for (const pc of Array.isArray(config.postgres_changes) ? config.postgres_changes : []) {
      const filter = parseRowFilter(pc.filter);
      const table = String(pc.table ?? '');
      if (filter === 'invalid') return this.reply(conn, m, 'error', { reason: `Invalid filter: ${pc.filter}` });
      if ((pc.schema ?? 'public') !== 'public' || !this.columns.has(table))
        return this.reply(conn, m, 'error', { reason: `Unknown table: ${pc.schema}.${table}` });
      bindings.push({ id: this.nextBindingId++, event: String(pc.event ?? '*'), schema: 'public', table, filterText: pc.filter, filter });
    }
    const existing = conn.channels.get(m.topic);
    if (existing) this.removeChannel(existing);
    const ch: Channel = {
      conn,
      topic: m.topic,
      joinRef: m.joinRef ?? m.ref,
      caller,
      bindings,
      broadcastSelf: Boolean(config.broadcast?.self),
      broadcastAck: Boolean(config.broadcast?.ack),
      presenceKey: typeof config.presence?.key === 'string' && config.presence.key !== '' ? config.presence.key : randomUUID(),
    };
    conn.channels.set(m.topic, ch);
    if (!this.topics.has(m.topic)) this.topics.set(m.topic, new Set());
    this.topics.get(m.topic)!.add(ch);
    this.reply(conn, m, 'ok', {
      postgres_changes: bindings.map((b) => ({ id: b.id, event: b.event, schema: b.schema, table: b.table, ...(b.filterText ? { filter: b.filterText } : {}) })),
    });
    if (bindings.length > 0)
      this.send(conn, { joinRef: ch.joinRef, ref: null, topic: m.topic, event: 'system', payload: { status: 'ok', extension: 'postgres_changes', message: 'Subscribed to PostgreSQL', channel: m.topic.replace(/^realtime:/, '') } });
    if (config.presence?.enabled) this.send(conn, { joinRef: ch.joinRef, ref: null, topic: m.topic, event: 'presence_state', payload: this.presenceState(m.topic) });
  }

  private presenceState(topic: string): Record<string, { metas: unknown[] }> {
    const state: Record<string, { metas: unknown[] }> = {};
    for (const c of this.topics.get(topic) ?? []) {
      if (!c.presenceMeta) continue;
      (state[c.presenceKey] ??= { metas: [] }).metas.push(c.presenceMeta);
    }
    return state;
  }

  private toTopic(topic: string, event: string, payload: unknown, except?: Channel): void {
    for (const c of this.topics.get(topic) ?? []) {
      if (c === except) continue;
      this.send(c.conn, { joinRef: null, ref: null, topic, event, payload });
    }
  }

  private presence(ch: Channel, m: Message): void {
    const kind = m.payload?.event;
    const leaves = ch.presenceMeta ? { [ch.presenceKey]: { metas: [ch.presenceMeta] } } : {};
    if (kind === 'track') {
      ch.presenceMeta = { ...(m.payload?.payload ?? {}), phx_ref: randomUUID() };
      this.toTopic(ch.topic, 'presence_diff', { joins: { [ch.presenceKey]: { metas: [ch.presenceMeta] } }, leaves });
    } else if (kind === 'untrack') {
      ch.presenceMeta = undefined;
      this.toTopic(ch.topic, 'presence_diff', { joins: {}, leaves });
    }
    if (m.ref) this.reply(ch.conn, m, 'ok', {});
  }

  private broadcast(ch: Channel, m: Message): void {
    this.toTopic(ch.topic, 'broadcast', m.payload, ch.broadcastSelf ? undefined : ch);
    if (m.ref && ch.broadcastAck) this.reply(ch.conn, m, 'ok', {});
  }

  private removeChannel(ch: Channel): void {
    const set = this.topics.get(ch.topic);
    set?.delete(ch);
    if (ch.presenceMeta) this.toTopic(ch.topic, 'presence_diff', { joins: {}, leaves: { [ch.presenceKey]: { metas: [ch.presenceMeta] } } });
    if (set && set.size === 0) this.topics.delete(ch.topic);
  }

  // Sends the row changes committed so far to the subscribers that may see
  // them. Runs one after another; callers that come while a run waits to
  // start share that run, which will see their commits too.
  flush(): Promise<void> {
    if (this.waiting) return this.waiting;
    const run = this.flushing
      .then(() => {
        this.waiting = undefined;
        return this.deliver();
      })
      .catch((e) => {
        process.stderr.write(`devbackend realtime: ${(e as Error).stack ?? e}\n`);
      });
    this.waiting = run;
    this.flushing = run;
    return run;
  }

  private async deliver(): Promise<void> {
    // Take every committed entry at once: with concurrent writers a lower id
    // can commit after a higher one, so reading "after the last id" would
    // skip it.
    const r = await this.engine.query(
      `delete from realtime.changes returning id::bigint as id, table_name, change_type, record, old_record, committed_at`,
    );
    if (r.rows.length === 0) return;
    const changes = (r.rows as unknown as Change[]).sort((a, b) => Number(a.id) - Number(b.id));
    const subscribers = [...this.topics.values()].flatMap((s) => [...s]).filter((c) => c.bindings.length > 0);
    if (subscribers.length === 0) return;
    for (const change of changes) {
      for (const ch of subscribers) {
        const ids = ch.bindings
          .filter((b) => b.table === change.table_name && (b.event === '*' || b.event.toUpperCase() === change.change_type))
          .filter((b) => rowMatches(b.filter, change.change_type === 'DELETE' ? change.old_record : change.record))
          .map((b) => b.id);
        if (ids.length === 0 || !(await this.maySee(ch.caller, change))) continue;
        this.send(ch.conn, {
          joinRef: ch.joinRef,
          ref: null,
          topic: ch.topic,
          event: 'postgres_changes',
          payload: {
            ids,
            data: {
              schema: 'public',
              table: change.table_name,
              commit_timestamp: change.committed_at instanceof Date ? change.committed_at.toISOString() : String(change.committed_at),
              type: change.change_type,
              columns: this.columns.get(change.table_name) ?? [],
              record: change.record ?? {},
              old_record: change.old_record ?? {},
              errors: null,
            },
          },
        });
      }
    }
  }

  // A new or changed row is sent when the subscriber can read it now; a
  // deleted one when the subscriber could read the board it belonged to.
  private async maySee(caller: Caller, change: Change): Promise<boolean> {
    // A token that has run out sees nothing until the client sends a new one.
    if (!caller.userId || Number(caller.claims.exp) <= Date.now() / 1000) return false;
    const table = this.catalog.tables.get(change.table_name);
    if (!table) return false;
    if (change.change_type === 'DELETE') {
      const old = change.old_record ?? {};
      if (change.table_name === 'boards') return old.user_id === caller.userId;
      const board = old.board_id;
      if (typeof board !== 'string') return false;
      const r = await this.engine.query(`select private.board_access($1, $2::uuid) is not null as ok`, [board, caller.userId]);
      return Boolean(r.rows[0].ok);
    }
    const row = change.record ?? {};
    const conds = table.primaryKey.map((c, i) => `${quote(c)} = $${i + 1}`).join(' and ');
    const r = await runAs(this.engine, caller, (tx) =>
      tx.query(`select 1 from public.${quote(table.name)} where ${conds}`, table.primaryKey.map((c) => row[c] as unknown)),
    ).catch(() => ({ rows: [] }));
    return r.rows.length > 0;
  }

  reset(): void {
    // The change feed was emptied with everything else; nothing to forget here.
  }

  close(): void {
    for (const client of this.wss.clients) client.terminate();
    this.wss.close();
  }
}
