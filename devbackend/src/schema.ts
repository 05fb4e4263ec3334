// Applies the SQL files of schema/ at start and reads back what the data
// interface may name: tables, their columns and keys, the links between
// tables and the remote procedures. Every identifier that reaches SQL text
// comes from this catalog, never from a request.
import { readFileSync, readdirSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Engine } from './engine.ts';

const schemaDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'schema');

export interface Column {
  name: string;
  type: string;
  hasDefault: boolean;
}

export interface ForeignKey {
  table: string;
  columns: string[];
  refTable: string;
  refColumns: string[];
}

export interface Table {
  name: string;
  columns: Map<string, Column>;
  primaryKey: string[];
}

export interface ProcedureArg {
  name: string;
  type: string;
}

export interface Procedure {
  name: string;
  args: ProcedureArg[];
  requiredArgs: number;
  returnsSet: boolean;
  returnType: string;
}

export interface Catalog {
  tables: Map<string, Table>;
  foreignKeys: ForeignKey[];
  procedures: Map<string, Procedure>;
}

function schemaFiles(): { name: string; sql: string }[] {
  return readdirSync(schemaDir)
    .filter((f) => f.endsWith('.sql'))
    .sort()
    .map((f) => ({ name: f, sql: readFileSync(join(schemaDir, f), 'utf8') }));
}

export async function applySchema(engine: Engine): Promise<void> {
  const files = schemaFiles();
  const digest = createHash('sha256');
  for (const f of files) digest.update(f.name).update('\0').update(f.sql).update('\0');
  const hash = digest.digest('hex');
  const marker = await engine.query(
    `select 1 from information_schema.tables where table_schema = 'devbackend' and table_name = 'schema_state'`,
  );
  if (marker.rows.length > 0) {
    const state = await engine.query(`select hash from devbackend.schema_state`);
    if (state.rows[0]?.hash === hash) return;
    throw new Error(
      'The database holds another version of the devbackend schema; start with an empty database.',
    );
  }
  for (const f of files) {
    try {
      await engine.exec(f.sql);
    } catch (e) {
      throw new Error(`Failed to apply schema/${f.name}: ${(e as Error).message}`);
    }
  }
  await engine.exec(`create schema devbackend; create table devbackend.schema_state (hash text not null);`);
  await engine.query(`insert into devbackend.schema_state (hash) values ($1)`, [hash]);
}

export async function loadCatalog(engine: Engine): Promise<Catalog> {
  const tables = new Map<string, Table>();
  const cols = await engine.query(
    `select table_name, column_name, data_type, column_default is not null or is_identity = 'YES' as has_default
       from information_schema.columns
      where table_schema = 'public'
      order by table_name, ordinal_position`,
  );
  for (const r of cols.rows) {
    const t = String(r.table_name);
    if (!tables.has(t)) tables.set(t, { name: t, columns: new Map(), primaryKey: [] });
    tables.get(t)!.columns.set(String(r.column_name), {
      name: String(r.column_name),
      type: String(r.data_type),
      hasDefault: Boolean(r.has_default),
    });
  }
  const keys = await engine.query(
    `select c.conrelid::regclass::text as tbl, c.contype,
            (select array_agg(a.attname::text order by k.ord) from unnest(c.conkey) with ordinality k(attnum, ord)
               join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.attnum) as cols,
            c.confrelid::regclass::text as ref_tbl,
            (select array_agg(a.attname::text order by k.ord) from unnest(c.confkey) with ordinality k(attnum, ord)
               join pg_attribute a on a.attrelid = c.confrelid and a.attnum = k.attnum) as ref_cols
       from pg_constraint c join pg_namespace n on n.oid = c.connamespace
      where n.nspname = 'public' and c.contype in ('p', 'f')`,
  );
  const foreignKeys: ForeignKey[] = [];
  const bare = (name: string) => name.replace(/^public\./, '');
  for (const r of keys.rows) {
    const t = tables.get(bare(String(r.tbl)));
    if (!t) continue;
    const columns = r.cols as string[];
    if (r.contype === 'p') t.primaryKey = columns;
    else if (tables.has(bare(String(r.ref_tbl))))
      foreignKeys.push({ table: t.name, columns, refTable: bare(String(r.ref_tbl)), refColumns: r.ref_cols as string[] });
  }
  const procs = await engine.query(
    `select p.proname, p.proargnames, p.pronargs, p.pronargdefaults, p.proretset,
            format_type(p.prorettype, null) as rettype,
            array(select format_type(t, null) from unnest(p.proargtypes) t) as argtypes
       from pg_proc p join pg_namespace n on n.oid = p.pronamespace
      where n.nspname = 'public' and p.prokind = 'f'`,
  );
  const procedures = new Map<string, Procedure>();
  for (const r of procs.rows) {
    const names = (r.proargnames as string[] | null) ?? [];
    const types = r.argtypes as string[];
    const n = Number(r.pronargs);
    procedures.set(String(r.proname), {
      name: String(r.proname),
      args: types.slice(0, n).map((type, i) => ({ name: names[i] ?? `$${i + 1}`, type })),
      requiredArgs: n - Number(r.pronargdefaults),
      returnsSet: Boolean(r.proretset),
      returnType: String(r.rettype),
    });
  }
  return { tables, foreignKeys, procedures };
}
