// Reads the query forms of the data interface into a small tree. Names are
// kept as given here and checked against the catalog when SQL is built;
// values stay values and are only ever sent as parameters.
import { parseError } from './errors.ts';

export type Operator = 'eq' | 'neq' | 'gt' | 'gte' | 'lt' | 'lte' | 'like' | 'ilike' | 'is' | 'in';
const operators = new Set<string>(['eq', 'neq', 'gt', 'gte', 'lt', 'lte', 'like', 'ilike', 'is', 'in']);

export type Filter =
  | { kind: 'cond'; column: string; op: Operator; negate: boolean; value: string | string[] }
  | { kind: 'group'; join: 'and' | 'or'; negate: boolean; items: Filter[] };

export type SelectItem =
  | { kind: 'star' }
  | { kind: 'column'; name: string; alias?: string }
  | { kind: 'embed'; table: string; alias?: string; inner: boolean; items: SelectItem[] };

export interface OrderTerm {
  column: string;
  descending: boolean;
  nulls?: 'first' | 'last';
}

export interface ReadQuery {
  select: SelectItem[];
  filters: Filter[];
  order: OrderTerm[];
  limit?: number;
  offset?: number;
  onConflict?: string[];
  columns?: string[];
}

const identifier = /^[A-Za-z_][A-Za-z0-9_]*$/;

function checkName(name: string, what: string): string {
  if (!identifier.test(name)) throw parseError(`"failed to parse ${what} (${name})"`, `unexpected name "${name}"`);
  return name;
}

// Splits at commas that stand outside parentheses and double quotes.
export function splitTopLevel(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      current += c;
      if (c === '\\' && i + 1 < text.length) current += text[++i];
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === '(') depth++;
    else if (c === ')') {
      depth--;
      if (depth < 0) throw parseError('"failed to parse: unbalanced parentheses"');
    } else if (c === ',' && depth === 0) {
      out.push(current);
      current = '';
      continue;
    }
    current += c;
  }
  if (depth !== 0 || quoted) throw parseError('"failed to parse: unbalanced parentheses or quotes"');
  out.push(current);
  return out;
}

function unquote(v: string): string {
  if (v.length >= 2 && v.startsWith('"') && v.endsWith('"')) return v.slice(1, -1).replace(/\\(.)/g, '$1');
  return v;
}

export function parseSelect(text: string): SelectItem[] {
  if (text.trim() === '') return [{ kind: 'star' }];
  return splitTopLevel(text).map((raw) => {
    const item = raw.trim();
    if (item === '*') return { kind: 'star' } as const;
    const open = item.indexOf('(');
    let alias: string | undefined;
    let head = open >= 0 ? item.slice(0, open) : item;
    const colon = head.indexOf(':');
    if (colon >= 0 && head[colon + 1] !== ':') {
      alias = checkName(head.slice(0, colon), 'select');
      head = head.slice(colon + 1);
    }
    if (open >= 0) {
      if (!item.endsWith(')')) throw parseError(`"failed to parse select (${item})"`);
      let inner = false;
      let table = head;
      const bang = head.indexOf('!');
      if (bang >= 0) {
        const hint = head.slice(bang + 1);
        table = head.slice(0, bang);
        if (hint === 'inner') inner = true;
        else if (hint !== 'left') throw parseError(`"unsupported embedding hint (${hint})"`);
      }
      return { kind: 'embed', table: checkName(table, 'select'), alias, inner, items: parseSelect(item.slice(open + 1, -1)) } as const;
    }
    if (head.includes('::') || head.includes('->')) throw parseError(`"unsupported select form (${item})"`);
    return { kind: 'column', name: checkName(head, 'select'), alias } as const;
  });
}

// "op.value" or "not.op.value" for a known column.
function parseOperation(column: string, text: string): Filter {
  let negate = false;
  let rest = text;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw parseError(`"failed to parse filter (${text})"`);
  const op = rest.slice(0, dot);
  const value = rest.slice(dot + 1);
  if (!operators.has(op)) throw parseError(`"unsupported filter operator (${op})"`);
  if (op === 'in') {
    if (!value.startsWith('(') || !value.endsWith(')')) throw parseError(`"failed to parse filter (${text})"`);
    const inner = value.slice(1, -1);
    const items = inner === '' ? [] : splitTopLevel(inner).map((v) => unquote(v.trim()));
    return { kind: 'cond', column: checkName(column, 'filter'), op: 'in', negate, value: items };
  }
  if (op === 'is' && !['null', 'true', 'false', 'unknown', 'not_null'].includes(value.toLowerCase()))
    throw parseError(`"failed to parse filter (${text})"`, `is accepts null, true, false or unknown`);
  return { kind: 'cond', column: checkName(column, 'filter'), op: op as Operator, negate, value: unquote(value) };
}

// "(a.eq.1,and(b.is.null,c.gt.2))" after or= / and=.
function parseGroup(join: 'and' | 'or', negate: boolean, text: string): Filter {
  if (!text.startsWith('(') || !text.endsWith(')')) throw parseError(`"failed to parse logic tree (${text})"`);
  const items = splitTopLevel(text.slice(1, -1)).map((raw) => {
    const item = raw.trim();
    const nested = /^(not\.)?(and|or)(\(.*\))$/s.exec(item);
    if (nested) return parseGroup(nested[2] as 'and' | 'or', Boolean(nested[1]), nested[3]);
    const dot = item.indexOf('.');
    if (dot < 0) throw parseError(`"failed to parse logic tree (${item})"`);
    return parseOperation(item.slice(0, dot), item.slice(dot + 1));
  });
  return { kind: 'group', join, negate, items };
}

function parseOrder(text: string): OrderTerm[] {
  return text.split(',').map((term) => {
    const parts = term.trim().split('.');
    const column = checkName(parts[0], 'order');
    const t: OrderTerm = { column, descending: false };
    for (const p of parts.slice(1)) {
      if (p === 'asc') t.descending = false;
      else if (p === 'desc') t.descending = true;
      else if (p === 'nullsfirst') t.nulls = 'first';
      else if (p === 'nullslast') t.nulls = 'last';
      else throw parseError(`"failed to parse order (${term})"`);
    }
    return t;
  });
}

function parseCount(name: string, v: string): number {
  if (!/^\d+$/.test(v)) throw parseError(`"failed to parse ${name} (${v})"`);
  return Number(v);
}

export function parseQuery(params: URLSearchParams): ReadQuery {
  const q: ReadQuery = { select: [{ kind: 'star' }], filters: [], order: [] };
  const seen = new Set<string>();
  for (const [key, value] of params) {
    if (['select', 'order', 'limit', 'offset', 'on_conflict', 'columns'].includes(key)) {
      if (seen.has(key)) throw parseError(`"${key} given twice"`);
      seen.add(key);
    }
    switch (key) {
      case 'select':
        q.select = parseSelect(value);
        break;
      case 'order':
        q.order = parseOrder(value);
        break;
      case 'limit':
        q.limit = parseCount('limit', value);
        break;
      case 'offset':
        q.offset = parseCount('offset', value);
        break;
      case 'on_conflict':
        q.onConflict = value.split(',').map((c) => checkName(c.trim(), 'on_conflict'));
        break;
      case 'columns':
        q.columns = value.split(',').map((c) => checkName(c.trim(), 'columns'));
        break;
      case 'apikey':
        break;
      case 'or':
      case 'and':
        q.filters.push(parseGroup(key, false, value));
        break;
      case 'not.or':
      case 'not.and':
        q.filters.push(parseGroup(key.slice(4) as 'and' | 'or', true, value));
        break;
      default:
        if (key.includes('.')) throw parseError(`"unsupported filter on embedded or nested name (${key})"`);
        q.filters.push(parseOperation(key, value));
    }
  }
  return q;
}
