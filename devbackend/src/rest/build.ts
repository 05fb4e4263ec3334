// Turns a parsed request into parameterised SQL. Table and column names are
// taken from the catalog (the request only picks among them) and every value
// becomes a numbered parameter.
import type { Catalog, Table } from '../schema.ts';
import type { Filter, OrderTerm, ReadQuery, SelectItem } from './parse.ts';
import { restError, unknownColumn, unknownTable, unknownWriteColumn } from './errors.ts';

export class Params {
  readonly values: unknown[] = [];
  add(v: unknown): string {
    this.values.push(v);
    return `$${this.values.length}`;
  }
}

const quote = (name: string) => `"${name.replace(/"/g, '""')}"`;

// The catalog as one request sees it: columns a fault has taken away are gone.
export class SchemaView {
  constructor(
    readonly catalog: Catalog,
    private readonly missingColumns: ReadonlySet<string>,
  ) {}

  table(name: string): Table {
    const t = this.catalog.tables.get(name);
    if (!t) throw unknownTable(name);
    return t;
  }

  hasColumn(table: Table, column: string): boolean {
    return table.columns.has(column) && !this.missingColumns.has(`${table.name}.${column}`);
  }

  column(table: Table, column: string): string {
    if (!this.hasColumn(table, column)) throw unknownColumn(table.name, column);
    return quote(column);
  }

  writeColumn(table: Table, column: string): string {
    if (!this.hasColumn(table, column)) throw unknownWriteColumn(table.name, column);
    return quote(column);
  }

  visibleColumns(table: Table): string[] {
    return [...table.columns.keys()].filter((c) => this.hasColumn(table, c));
  }
}

interface Relation {
  // Columns on the embedded side and on the outer side that must be equal.
  pairs: [string, string][];
  many: boolean;
}

function findRelation(view: SchemaView, outer: Table, embedded: Table): Relation {
  const toOne = view.catalog.foreignKeys.filter((fk) => fk.table === outer.name && fk.refTable === embedded.name);
  const toMany = view.catalog.foreignKeys.filter((fk) => fk.table === embedded.name && fk.refTable === outer.name);
  const found = [
    ...toOne.map((fk) => ({ pairs: fk.refColumns.map((c, i) => [c, fk.columns[i]] as [string, string]), many: false })),
    ...toMany.map((fk) => ({ pairs: fk.columns.map((c, i) => [c, fk.refColumns[i]] as [string, string]), many: true })),
  ];
  if (found.length === 0)
    throw restError(400, 'PGRST200', `Could not find a relationship between '${outer.name}' and '${embedded.name}' in the schema cache`);
  if (found.length > 1)
    throw restError(300, 'PGRST201', `Could not embed because more than one relationship was found for '${outer.name}' and '${embedded.name}'`);
  return found[0];
}

class Aliases {
  private n = 0;
  next(): string {
    return `t${this.n++}`;
  }
}

function selectList(view: SchemaView, table: Table, alias: string, items: SelectItem[], params: Params, aliases: Aliases): string {
  const parts: string[] = [];
  for (const item of items) {
    if (item.kind === 'star') {
      for (const c of view.visibleColumns(table)) parts.push(`${alias}.${quote(c)}`);
    } else if (item.kind === 'column') {
      parts.push(`${alias}.${view.column(table, item.name)} as ${quote(item.alias ?? item.name)}`);
    } else {
      const embedded = view.table(item.table);
      const rel = findRelation(view, table, embedded);
      const inner = aliases.next();
      const join = rel.pairs.map(([e, o]) => `${inner}.${quote(e)} = ${alias}.${quote(o)}`).join(' and ');
      const sub = `select ${selectList(view, embedded, inner, item.items, params, aliases)} from public.${quote(embedded.name)} ${inner} where ${join}`;
      const name = quote(item.alias ?? item.table);
      parts.push(
        rel.many
          ? `(select coalesce(json_agg(row_to_json(__row)), '[]'::json) from (${sub}) __row) as ${name}`
          : `(select row_to_json(__row) from (${sub} limit 1) __row) as ${name}`,
      );
    }
  }
  if (parts.length === 0) throw restError(400, 'PGRST100', '"empty select list"');
  return parts.join(', ');
}

// Conditions of !inner embeds: the outer row needs a related row.
function innerConditions(view: SchemaView, table: Table, alias: string, items: SelectItem[], aliases: Aliases): string[] {
  const out: string[] = [];
  for (const item of items) {
    if (item.kind !== 'embed' || !item.inner) continue;
    const embedded = view.table(item.table);
    const rel = findRelation(view, table, embedded);
    const inner = aliases.next();
    const join = rel.pairs.map(([e, o]) => `${inner}.${quote(e)} = ${alias}.${quote(o)}`).join(' and ');
    out.push(`exists (select 1 from public.${quote(embedded.name)} ${inner} where ${join})`);
  }
  return out;
}

function condition(view: SchemaView, table: Table, alias: string, f: Filter, params: Params): string {
  if (f.kind === 'group') {
    if (f.items.length === 0) return f.negate ? 'false' : 'true';
    const body = `(${f.items.map((i) => condition(view, table, alias, i, params)).join(f.join === 'and' ? ' and ' : ' or ')})`;
    return f.negate ? `not ${body}` : body;
  }
  const col = `${alias}.${view.column(table, f.column)}`;
  let expr: string;
  switch (f.op) {
    case 'eq':
      expr = `${col} = ${params.add(f.value)}`;
      break;
    case 'neq':
      expr = `${col} <> ${params.add(f.value)}`;
      break;
    case 'gt':
      expr = `${col} > ${params.add(f.value)}`;
      break;
    case 'gte':
      expr = `${col} >= ${params.add(f.value)}`;
      break;
    case 'lt':
      expr = `${col} < ${params.add(f.value)}`;
      break;
    case 'lte':
      expr = `${col} <= ${params.add(f.value)}`;
      break;
    case 'like':
    case 'ilike':
      expr = `${col}::text ${f.op} ${params.add(String(f.value).replace(/\*/g, '%'))}`;
      break;
    case 'in': {
      const values = f.value as string[];
      expr = values.length === 0 ? 'false' : `${col} in (${values.map((v) => params.add(v)).join(', ')})`;
      break;
    }
    case 'is': {
      const v = String(f.value).toLowerCase();
      expr = v === 'not_null' ? `${col} is not null` : `${col} is ${v}`;
      break;
    }
  }
  return f.negate ? `not (${expr})` : expr;
}

function whereClause(view: SchemaView, table: Table, alias: string, q: ReadQuery, params: Params, extra: string[] = []): string {
  const conds = [...q.filters.map((f) => condition(view, table, alias, f, params)), ...extra];
  return conds.length ? ` where ${conds.join(' and ')}` : '';
}

function orderClause(view: SchemaView, table: Table, alias: string, order: OrderTerm[]): string {
  if (order.length === 0) return '';
  return ` order by ${order
    .map((o) => `${alias}.${view.column(table, o.column)} ${o.descending ? 'desc' : 'asc'}${o.nulls ? ` nulls ${o.nulls}` : ''}`)
    .join(', ')}`;
}

export interface Built {
  sql: string;
  params: unknown[];
}

export function buildRead(view: SchemaView, tableName: string, q: ReadQuery, page: { offset: number; limit?: number }): { rows: Built; count: Built } {
  const table = view.table(tableName);
  const aliases = new Aliases();
  const root = aliases.next();
  const params = new Params();
  const list = selectList(view, table, root, q.select, params, aliases);
  const where = whereClause(view, table, root, q, params, innerConditions(view, table, root, q.select, aliases));
  const order = orderClause(view, table, root, q.order);
  const limit = page.limit !== undefined ? ` limit ${params.add(page.limit)}` : '';
  const offset = page.offset ? ` offset ${params.add(page.offset)}` : '';
  const rowsSql = `select coalesce(json_agg(row_to_json(__row)), '[]'::json)::text as body, count(*)::int as n from (select ${list} from public.${quote(table.name)} ${root}${where}${order}${limit}${offset}) __row`;

  const countParams = new Params();
  const countAliases = new Aliases();
  const countRoot = countAliases.next();
  const countWhere = whereClause(view, table, countRoot, q, countParams, innerConditions(view, table, countRoot, q.select, countAliases));
  return {
    rows: { sql: rowsSql, params: params.values },
    count: { sql: `select count(*)::bigint as total from public.${quote(table.name)} ${countRoot}${countWhere}`, params: countParams.values },
  };
}

// Wraps a writing statement with RETURNING so the answer shows the rows in
// the requested select form.
// The columns a select list reads from its own table: RETURNING names only
// these, so column rights the caller lacks elsewhere in the row do not matter.
function neededColumns(view: SchemaView, table: Table, items: SelectItem[]): string[] {
  const out = new Set<string>();
  for (const item of items) {
    if (item.kind === 'star') view.visibleColumns(table).forEach((c) => out.add(c));
    else if (item.kind === 'column') out.add(item.name);
    else findRelation(view, table, view.table(item.table)).pairs.forEach(([, outer]) => out.add(outer));
  }
  return [...out];
}

function representation(view: SchemaView, table: Table, statement: string, q: ReadQuery, params: Params): string {
  const aliases = new Aliases();
  aliases.next();
  const list = selectList(view, table, 'w', q.select, params, aliases);
  const returning = neededColumns(view, table, q.select).map((c) => `t0.${view.column(table, c)}`).join(', ');
  return `with w as (${statement} returning ${returning}) select coalesce(json_agg(row_to_json(__row)), '[]'::json)::text as body, count(*)::int as n from (select ${list} from w) __row`;
}

export interface WriteOptions {
  returnRows: boolean;
  resolution?: 'merge' | 'ignore';
}

export function buildInsert(view: SchemaView, tableName: string, rows: Record<string, unknown>[], q: ReadQuery, opts: WriteOptions): Built {
  const table = view.table(tableName);
  const params = new Params();
  const first = rows[0] ?? {};
  const keys = q.columns ?? Object.keys(first);
  if (!q.columns) {
    for (const r of rows) {
      const k = Object.keys(r);
      if (k.length !== keys.length || k.some((c) => !keys.includes(c)))
        throw restError(400, 'PGRST102', 'All object keys must match');
    }
  }
  const cols = keys.map((c) => view.writeColumn(table, c));
  const payload = params.add(JSON.stringify(rows));
  let statement =
    cols.length === 0
      ? `insert into public.${quote(table.name)} as t0 default values`
      : `insert into public.${quote(table.name)} as t0 (${cols.join(', ')}) select ${cols.join(', ')} from json_populate_recordset(null::public.${quote(table.name)}, ${payload}::json)`;
  if (opts.resolution) {
    const target = (q.onConflict ?? table.primaryKey).map((c) => view.column(table, c));
    if (target.length === 0) throw restError(400, 'PGRST100', `"table ${table.name} has no key to resolve duplicates on"`);
    const updates = cols.filter((c) => !target.includes(c));
    statement +=
      opts.resolution === 'ignore' || updates.length === 0
        ? ` on conflict (${target.join(', ')}) do nothing`
        : ` on conflict (${target.join(', ')}) do update set ${updates.map((c) => `${c} = excluded.${c}`).join(', ')}`;
  }
  if (!opts.returnRows) return { sql: statement, params: params.values };
  return { sql: representation(view, table, statement, q, params), params: params.values };
}

export function buildUpdate(view: SchemaView, tableName: string, patch: Record<string, unknown>, q: ReadQuery, opts: WriteOptions): Built | undefined {
  const table = view.table(tableName);
  const params = new Params();
  const cols = Object.keys(patch).map((c) => view.writeColumn(table, c));
  if (cols.length === 0) return undefined;
  const payload = params.add(JSON.stringify(patch));
  const where = whereClause(view, table, 't0', q, params);
  const statement = `update public.${quote(table.name)} as t0 set ${cols.map((c) => `${c} = r.${c}`).join(', ')} from json_populate_record(null::public.${quote(table.name)}, ${payload}::json) r${where}`;
  if (!opts.returnRows) return { sql: statement, params: params.values };
  return { sql: representation(view, table, statement, q, params), params: params.values };
}

export function buildDelete(view: SchemaView, tableName: string, q: ReadQuery, opts: WriteOptions): Built {
  const table = view.table(tableName);
  const params = new Params();
  const where = whereClause(view, table, 't0', q, params);
  const statement = `delete from public.${quote(table.name)} as t0${where}`;
  if (!opts.returnRows) return { sql: statement, params: params.values };
  return { sql: representation(view, table, statement, q, params), params: params.values };
}

// A remote procedure call with named arguments, each cast to its declared type.
export function buildCall(
  name: string,
  args: { name: string; type: string; value: unknown }[],
  returnsSet: boolean,
): Built {
  const params = new Params();
  const list = args
    .map((a) => {
      const json = a.type === 'json' || a.type === 'jsonb';
      const v = a.value === null || a.value === undefined ? null : json ? JSON.stringify(a.value) : typeof a.value === 'object' ? JSON.stringify(a.value) : String(a.value);
      return `${quote(a.name)} => ${params.add(v)}::${a.type}`;
    })
    .join(', ');
  const call = `public.${quote(name)}(${list})`;
  return {
    sql: returnsSet
      ? `select coalesce(json_agg(r), '[]'::json)::text as body from ${call} r`
      : `select to_json(${call})::text as body`,
    params: params.values,
  };
}
