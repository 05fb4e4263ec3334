// SQLite for reading version 2 boards: sql.js and its WebAssembly file, both
// assets of the page, fetched the first time a version 2 file is opened. The
// loaded library serves every later import; a load that fails is forgotten,
// so the next import tries again.
import type { SqlJsStatic } from "sql.js";

let loading: Promise<SqlJsStatic> | null = null;

async function load(): Promise<SqlJsStatic> {
  const [library, wasm] = await Promise.all([import("sql.js"), import("sql.js/dist/sql-wasm-browser.wasm?url")]);
  return library.default({ locateFile: () => wasm.default });
}

export function loadSqlJs(): Promise<SqlJsStatic> {
  loading ??= load().catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}
