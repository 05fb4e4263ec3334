// The Postgres engine underneath: the embedded one by default, a PostgreSQL
// server when a connection address is given. Callers see one small interface:
// plain queries and transactions, always with parameters kept apart from the
// SQL text.
import { PGlite } from '@electric-sql/pglite';
import pg from 'pg';

export interface QueryResult {
  rows: Record<string, unknown>[];
  rowCount: number;
}

export interface Session {
  query(sql: string, params?: unknown[]): Promise<QueryResult>;
}

export interface Engine extends Session {
  readonly kind: 'pglite' | 'postgres';
  transaction<T>(work: (tx: Session) => Promise<T>): Promise<T>;
  exec(script: string): Promise<void>;
  close(): Promise<void>;
}

class EmbeddedEngine implements Engine {
  readonly kind = 'pglite' as const;
  constructor(private readonly db: PGlite) {}

  async query(sql: string, params: unknown[] = []): Promise<QueryResult> {
    const r = await this.db.query<Record<string, unknown>>(sql, params);
    return { rows: r.rows, rowCount: r.affectedRows ?? r.rows.length };
  }

  transaction<T>(work: (tx: Session) => Promise<T>): Promise<T> {
    return this.db.transaction(async (tx) =>
      work({
        query: async (sql, params = []) => {
          const r = await tx.query<Record<string, unknown>>(sql, params);
          return { rows: r.rows, rowCount: r.affectedRows ?? r.rows.length };
        },
      }),
    );
  }

  async exec(script: string): Promise<void> {
    await this.db.exec(script);
  }

  async close(): Promise<void> {
    await this.db.close();
  }
}

// Numbers come back as JS numbers where they fit, as PGlite gives them.
pg.types.setTypeParser(20, (v) => {
  const n = Number(v);
  return Number.isSafeInteger(n) ? n : v;
});
pg.types.setTypeParser(1700, (v) => Number(v));

class ServerEngine implements Engine {
  readonly kind = 'postgres' as const;
  constructor(private readonly pool: pg.Pool) {}

  async query(sql: string, params: unknown[] = []): Promise<QueryResult> {
    const r = await this.pool.query(sql, params);
    return { rows: r.rows, rowCount: r.rowCount ?? r.rows.length };
  }

  async transaction<T>(work: (tx: Session) => Promise<T>): Promise<T> {
    const client = await this.pool.connect();
    try {
      await client.query('begin');
      const result = await work({
        query: async (sql, params = []) => {
          const r = await client.query(sql, params);
          return { rows: r.rows, rowCount: r.rowCount ?? r.rows.length };
        },
      });
      await client.query('commit');
      return result;
    } catch (e) {
      await client.query('rollback').catch(() => undefined);
      throw e;
    } finally {
      client.release();
    }
  }

  async exec(script: string): Promise<void> {
    await this.pool.query(script);
  }

  async close(): Promise<void> {
    await this.pool.end();
  }
}

export async function openEngine(databaseUrl: string | undefined): Promise<Engine> {
  if (databaseUrl) {
    // Every connection speaks UTC, so time stamps read back as "+00:00".
    const pool = new pg.Pool({ connectionString: databaseUrl, max: 16, options: '-c timezone=UTC' });
    await pool.query('select 1');
    return new ServerEngine(pool);
  }
  return new EmbeddedEngine(await PGlite.create());
}
