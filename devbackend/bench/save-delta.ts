// 8 clients save boards through save_board_delta for a fixed time against
// one running backend, beside a bare INSERT … ON CONFLICT loop with 8
// workers on the same engine kind in the same run. Prints saves/s and p95.
// The engine is the embedded one, or the PostgreSQL server named by
// DEVBACKEND_TEST_ADMIN_URL (each side in its own fresh database).
import { randomBytes } from 'node:crypto';
import { PGlite } from '@electric-sql/pglite';
import pg from 'pg';
import { startTestBackend } from '../test/support/backend.ts';

const seconds = Number(process.env.DEVBACKEND_BENCH_SECONDS ?? 30);
const clients = 8;

interface Figures {
  count: number;
  p95: number;
}

function summarise(latencies: number[], elapsedMs: number): Figures & { perSecond: number } {
  const sorted = [...latencies].sort((a, b) => a - b);
  const p95 = sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)] : NaN;
  return { count: sorted.length, p95, perSecond: (sorted.length * 1000) / elapsedMs };
}

async function runFor(workers: number, work: (worker: number, i: number) => Promise<void>) {
  const latencies: number[] = [];
  const start = performance.now();
  const end = start + seconds * 1000;
  await Promise.all(
    Array.from({ length: workers }, async (_, w) => {
      for (let i = 0; performance.now() < end; i++) {
        const t = performance.now();
        await work(w, i);
        latencies.push(performance.now() - t);
      }
    }),
  );
  return summarise(latencies, performance.now() - start);
}

const element = (i: number) => ({
  id: `el-${i % 50}`,
  element_type: 'note',
  x: i,
  y: i * 2,
  width: 200,
  height: 120,
  rotation: 0,
  z_index: i % 50,
  locked: false,
  data: { opacity: null, title: 'Note', content: `edit ${i}`, color: null },
});

async function saveDeltaLoop() {
  const backend = await startTestBackend();
  try {
    const users = await Promise.all(Array.from({ length: clients }, (_, c) => backend.user(`bench-${c}@example.com`)));
    const versions: number[] = [];
    for (const [c, u] of users.entries()) {
      const r = await backend.request('POST', '/rest/v1/rpc/upsert_board_atomic', {
        token: u.token,
        body: { p_board_id: `bench-board-${c}`, p_board_name: 'Bench', p_parent_id: null, p_settings: null, p_elements: [], p_allow_delete_all: false, p_is_template: null },
      });
      versions.push(Number(r.json));
    }
    const figures = await runFor(clients, async (c, i) => {
      const r = await backend.request('POST', '/rest/v1/rpc/save_board_delta', {
        token: users[c].token,
        body: {
          p_board_id: `bench-board-${c}`,
          p_board_name: 'Bench',
          p_parent_id: null,
          p_settings: {},
          p_changed_elements: [element(i)],
          p_removed_element_ids: [],
          p_expected_sync_version: versions[c],
        },
      });
      if (r.status !== 200) throw new Error(`save_board_delta answered ${r.status}: ${r.text}`);
      versions[c] = Number(r.json);
    });
    return { figures, engine: backend.engine };
  } finally {
    await backend.stop();
  }
}

const upsertSql = `insert into bench_rows (id, n, data) values ($1, $2, $3::jsonb)
  on conflict (id) do update set n = excluded.n, data = excluded.data`;
const createSql = `create table bench_rows (id text primary key, n integer not null, data jsonb not null)`;

async function bareLoop() {
  const adminUrl = process.env.DEVBACKEND_TEST_ADMIN_URL;
  const payload = (i: number) => JSON.stringify(element(i).data);
  if (!adminUrl) {
    const db = await PGlite.create();
    await db.exec(createSql);
    const figures = await runFor(clients, async (w, i) => {
      await db.query(upsertSql, [`w${w}-${i % 50}`, i, payload(i)]);
    });
    await db.close();
    return figures;
  }
  const name = `devbackend_bench_${randomBytes(6).toString('hex')}`;
  const admin = new pg.Client({ connectionString: adminUrl });
  await admin.connect();
  await admin.query(`create database ${name}`);
  const url = new URL(adminUrl);
  url.pathname = `/${name}`;
  const pool = new pg.Pool({ connectionString: url.toString(), max: clients });
  // Dropping the database at the end cuts connections the pool is still
  // closing; that is expected there and not a failure of the run.
  pool.on('error', () => undefined);
  try {
    await pool.query(createSql);
    return await runFor(clients, async (w, i) => {
      await pool.query(upsertSql, [`w${w}-${i % 50}`, i, payload(i)]);
    });
  } finally {
    await pool.end();
    await admin.query(`drop database ${name} with (force)`);
    await admin.end();
  }
}

const { figures: saves, engine } = await saveDeltaLoop();
const bare = await bareLoop();
const f = (n: number) => n.toFixed(1);
console.log(`save_board_delta through the backend (${engine}, ${clients} clients, ${seconds} s): ${f(saves.perSecond)} saves/s, p95 ${f(saves.p95)} ms (${saves.count} saves)`);
console.log(`  reference, bare INSERT … ON CONFLICT (${engine}, ${clients} workers, ${seconds} s): ${f(bare.perSecond)} rows/s, p95 ${f(bare.p95)} ms (${bare.count} rows)`);
