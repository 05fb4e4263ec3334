// The object store: objects kept in the database, reached only through
// addresses this server signs: time-limited GET addresses for downloads and
// presigned PUT addresses for uploads, on the object store's own host name.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createHash, createHmac, timingSafeEqual } from 'node:crypto';
import type { Engine } from './engine.ts';
import type { Settings } from './config.ts';
import { sendEmpty } from './http.ts';

// Storage paths are relative, "/"-separated, made of plain segments.
export function storagePathProblem(path: unknown): string | undefined {
  if (typeof path !== 'string' || path === '') return 'path is required';
  if (path.length > 1024) return 'path is too long';
  if (path.startsWith('/') || path.includes('\\') || path.includes('//')) return 'path must be relative';
  if (/[\u0000-\u001f\u007f%?#]/.test(path)) return 'path holds characters that are not allowed';
  for (const segment of path.split('/')) {
    if (segment === '.' || segment === '..' || segment === '') return 'path segments may not be empty, "." or ".."';
  }
  return undefined;
}

function sign(secret: string, parts: string[]): string {
  return createHmac('sha256', secret).update(parts.join('\n')).digest('base64url');
}

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

const encodePath = (path: string) => path.split('/').map(encodeURIComponent).join('/');

export class ObjectStore {
  constructor(
    private readonly engine: Engine,
    private readonly settings: Settings,
  ) {}

  private base(): string {
    return `http://${this.settings.objectHost}:${this.settings.port}`;
  }

  signedGetUrl(path: string, expiresIn: number): string {
    const expires = Math.floor(Date.now() / 1000) + expiresIn;
    const sig = sign(this.settings.urlSigningSecret, ['GET', path, String(expires)]);
    return `${this.base()}/object/${encodePath(path)}?expires=${expires}&signature=${sig}`;
  }

  presignedPutUrl(uploadId: string, part: number, expiresIn = 3600): string {
    const expires = Math.floor(Date.now() / 1000) + expiresIn;
    const sig = sign(this.settings.urlSigningSecret, ['PUT', uploadId, String(part), String(expires)]);
    return `${this.base()}/upload/${uploadId}/${part}?expires=${expires}&signature=${sig}`;
  }

  isObjectHost(req: IncomingMessage): boolean {
    const host = (req.headers.host ?? '').toLowerCase();
    return host === this.settings.objectHost || host === `${this.settings.objectHost}:${this.settings.port}`;
  }

  // Serves one request to the object store's host name.
  async handle(req: IncomingMessage, res: ServerResponse, url: URL, body: Buffer): Promise<void> {
    const now = Math.floor(Date.now() / 1000);
    const expires = Number(url.searchParams.get('expires'));
    const signature = url.searchParams.get('signature') ?? '';
    const refuse = (status: number, code: string, message: string) => {
      const text = `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`;
      res.writeHead(status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(text) });
      res.end(text);
    };
    const get = /^\/object\/(.+)$/.exec(url.pathname);
    if (get && (req.method === 'GET' || req.method === 'HEAD')) {
      let path: string;
      try {
        path = decodeURIComponent(get[1]);
      } catch {
        return refuse(400, 'InvalidURI', 'Could not parse the object path');
      }
      if (!Number.isInteger(expires) || !sameText(signature, sign(this.settings.urlSigningSecret, ['GET', path, String(expires)])))
        return refuse(403, 'SignatureDoesNotMatch', 'The request signature does not match');
      if (expires < now) return refuse(403, 'AccessDenied', 'Request has expired');
      const r = await this.engine.query(`select content_type, etag, data from storage.objects where path = $1`, [path]);
      const row = r.rows[0];
      if (!row) return refuse(404, 'NoSuchKey', 'The specified key does not exist.');
      const data = Buffer.from(row.data as Uint8Array);
      res.writeHead(200, { 'Content-Type': String(row.content_type), 'Content-Length': data.length, ETag: String(row.etag) });
      res.end(req.method === 'HEAD' ? undefined : data);
      return;
    }
    const put = /^\/upload\/([A-Za-z0-9-]+)\/(\d+)$/.exec(url.pathname);
    if (put && req.method === 'PUT') {
      const [, uploadId, partText] = put;
      const part = Number(partText);
      if (!Number.isInteger(expires) || !sameText(signature, sign(this.settings.urlSigningSecret, ['PUT', uploadId, partText, String(expires)])))
        return refuse(403, 'SignatureDoesNotMatch', 'The request signature does not match');
      if (expires < now) return refuse(403, 'AccessDenied', 'Request has expired');
      const upload = (await this.engine.query(`select size_bytes, multipart from storage.uploads where upload_id = $1`, [uploadId])).rows[0];
      if (!upload) return refuse(404, 'NoSuchUpload', 'The specified upload does not exist.');
      if (body.length > Number(upload.size_bytes))
        return refuse(413, 'EntityTooLarge', 'Your proposed upload exceeds the announced size');
      if (!upload.multipart && part !== 1) return refuse(400, 'InvalidArgument', 'Single uploads have one part');
      const etag = `"${createHash('md5').update(body).digest('hex')}"`;
      await this.engine.query(
        `insert into storage.parts (upload_id, part_number, etag, data) values ($1, $2, $3, $4)
         on conflict (upload_id, part_number) do update set etag = excluded.etag, data = excluded.data`,
        [uploadId, part, etag, body],
      );
      return sendEmpty(res, 200, { ETag: etag });
    }
    return refuse(405, 'MethodNotAllowed', 'The specified method is not allowed against this resource.');
  }
}
