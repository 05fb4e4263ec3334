// The row filters a postgres-changes subscription may carry:
// "column=op.value" with eq, neq, lt, lte, gt, gte or in.(a,b,…).

export interface RowFilter {
  column: string;
  op: 'eq' | 'neq' | 'lt' | 'lte' | 'gt' | 'gte' | 'in';
  values: string[];
}

export function parseRowFilter(text: string | undefined): RowFilter | undefined | 'invalid' {
  if (text === undefined || text === null || text === '') return undefined;
  const m = /^([A-Za-z_][A-Za-z0-9_]*)=(eq|neq|lt|lte|gt|gte|in)\.(.*)$/s.exec(text);
  if (!m) return 'invalid';
  const [, column, op, rest] = m;
  if (op === 'in') {
    if (!rest.startsWith('(') || !rest.endsWith(')')) return 'invalid';
    return { column, op, values: rest.slice(1, -1).split(',').map((v) => v.trim().replace(/^"(.*)"$/, '$1')) };
  }
  return { column, op: op as RowFilter['op'], values: [rest] };
}

function compare(a: unknown, b: string): number {
  if (typeof a === 'number') return a - Number(b);
  return String(a) < b ? -1 : String(a) > b ? 1 : 0;
}

export function rowMatches(filter: RowFilter | undefined, row: Record<string, unknown> | null): boolean {
  if (!filter) return true;
  if (!row || !(filter.column in row)) return false;
  const v = row[filter.column];
  if (v === null || v === undefined) return false;
  const text = typeof v === 'object' ? JSON.stringify(v) : String(v);
  switch (filter.op) {
    case 'eq':
      return text === filter.values[0];
    case 'neq':
      return text !== filter.values[0];
    case 'in':
      return filter.values.includes(text);
    case 'lt':
      return compare(v, filter.values[0]) < 0;
    case 'lte':
      return compare(v, filter.values[0]) <= 0;
    case 'gt':
      return compare(v, filter.values[0]) > 0;
    case 'gte':
      return compare(v, filter.values[0]) >= 0;
  }
}
