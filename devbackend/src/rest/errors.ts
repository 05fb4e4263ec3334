// The data interface's answers to refused requests, in the shape its clients
// read: {code, details, hint, message}.
import { HttpError } from '../http.ts';

export function restError(status: number, code: string, message: string, details: string | null = null, hint: string | null = null): HttpError {
  return new HttpError(status, { code, details, hint, message });
}

export const parseError = (message: string, details: string | null = null) => restError(400, 'PGRST100', message, details);

export const unknownTable = (table: string) =>
  restError(404, 'PGRST205', `Could not find the table 'public.${table}' in the schema cache`);

export const unknownColumn = (table: string, column: string) =>
  restError(400, '42703', `column ${table}.${column} does not exist`);

export const unknownWriteColumn = (table: string, column: string) =>
  restError(400, 'PGRST204', `Could not find the '${column}' column of '${table}' in the schema cache`);

export const invalidJson = () => restError(400, 'PGRST102', 'Empty or invalid json');

export function missingProcedure(name: string, argNames: string[]): HttpError {
  const args = [...argNames].sort();
  return restError(
    404,
    'PGRST202',
    `Could not find the function public.${name}(${args.join(', ')}) in the schema cache`,
    `Searched for the function public.${name} with parameters ${args.join(', ') || 'none'}, but no matches were found in the schema cache.`,
  );
}

interface PgError {
  code?: string;
  message?: string;
  detail?: string;
  hint?: string;
}

// Maps a database error to the status and body the data interface answers.
export function fromDatabaseError(e: unknown, authenticated: boolean): HttpError {
  const err = e as PgError;
  const code = err.code ?? '';
  const body = { code, details: err.detail ?? null, hint: err.hint ?? null, message: err.message ?? String(e) };
  let status = 500;
  const custom = /^PT(\d{3})$/.exec(code);
  if (custom) {
    status = Number(custom[1]);
  } else if (code === '42501') {
    status = authenticated ? 403 : 401;
  } else if (code === '23505' || code === '23503') {
    status = 409;
  } else if (code === '42883' || code === '42P01') {
    status = 404;
  } else if (code === 'P0001' || code.startsWith('22') || code.startsWith('23') || code === '42703' || code === '42804') {
    status = 400;
  } else if (code === '40001' || code === '40P01') {
    status = 409;
  }
  return new HttpError(status, body);
}
