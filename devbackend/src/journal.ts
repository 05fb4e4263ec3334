// The request journal and the per-route faults of the control interface.
import type { IncomingMessage } from 'node:http';

export interface JournalEntry {
  seq: number;
  method: string;
  host: string;
  path: string;
  headers: Record<string, string>;
  body: string;
  bodyEncoding: 'utf8' | 'base64';
  // The body's whole length; bodies over 4 MiB are kept cut to that.
  bodyBytes: number;
  status?: number;
}

// Bounds of the journal: the newest entries are kept, bodies are cut.
const maxEntries = 10000;
const maxBodyBytes = 4 * 1024 * 1024;

export class Journal {
  private entries: JournalEntry[] = [];
  private seq = 0;

  record(req: IncomingMessage, body: Buffer): JournalEntry {
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(', ') : v;
    const kept = body.length > maxBodyBytes ? body.subarray(0, maxBodyBytes) : body;
    const text = kept.toString('utf8');
    const utf8 = Buffer.from(text, 'utf8').equals(kept);
    const entry: JournalEntry = {
      seq: ++this.seq,
      method: req.method ?? 'GET',
      host: req.headers.host ?? '',
      path: req.url ?? '/',
      headers,
      body: utf8 ? text : kept.toString('base64'),
      bodyEncoding: utf8 ? 'utf8' : 'base64',
      bodyBytes: body.length,
    };
    this.entries.push(entry);
    if (this.entries.length > maxEntries) this.entries.splice(0, this.entries.length - maxEntries);
    return entry;
  }

  list(since = 0): JournalEntry[] {
    return this.entries.filter((e) => e.seq > since);
  }

  clear(): void {
    this.entries = [];
  }
}

export interface Fault {
  id: number;
  method?: string;
  // Path without the query; a trailing "*" matches every path that starts so.
  path: string;
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  drop?: boolean;
  // How many requests it applies to; unlimited when absent.
  times?: number;
}

export class Faults {
  private faults: Fault[] = [];
  private nextId = 1;
  readonly missingProcedures = new Set<string>();
  readonly missingColumns = new Set<string>();

  add(f: Omit<Fault, 'id'>): Fault {
    const fault = { ...f, id: this.nextId++ };
    this.faults.push(fault);
    return fault;
  }

  // The first fault that applies to a request, counted as used.
  take(method: string, path: string): Fault | undefined {
    const f = this.faults.find(
      (x) =>
        (!x.method || x.method.toUpperCase() === method) &&
        (x.path.endsWith('*') ? path.startsWith(x.path.slice(0, -1)) : path === x.path) &&
        (x.times === undefined || x.times > 0),
    );
    if (f && f.times !== undefined) f.times--;
    return f;
  }

  list(): Fault[] {
    return this.faults;
  }

  clear(): void {
    this.faults = [];
    this.missingProcedures.clear();
    this.missingColumns.clear();
  }
}
