// get-signed-url and upload-to-wasabi: the two functions in front of the
// object store. A caller may download an object of a board it can read, and
// upload into a board it can write (or a board not in the cloud yet, whose
// first upload follows its images).
import { createHash, randomUUID } from 'node:crypto';
import { storagePathProblem } from '../objects.ts';
import { type BackendFunction, type FunctionContext, fnError, jsonObject, requireId, requireString } from './common.ts';

const uploadTypes: Record<string, string> = {
  'image/jpeg': 'jpg',
  'image/png': 'png',
  'image/webp': 'webp',
  'image/gif': 'gif',
  'image/bmp': 'bmp',
};

async function boardAccess(ctx: FunctionContext, boardId: string): Promise<'absent' | 'none' | 'read' | 'write'> {
  const r = await ctx.engine.query(
    `select exists (select 1 from public.boards where id = $1) as present, private.board_access($1, $2::uuid) as access`,
    [boardId, ctx.caller.userId],
  );
  const { present, access } = r.rows[0] as { present: boolean; access: string | null };
  if (!present) return 'absent';
  if (access === 'owner' || access === 'edit') return 'write';
  return access === 'view' ? 'read' : 'none';
}

export const getSignedUrl: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  const path = body.path;
  const problem = storagePathProblem(path);
  if (problem) throw fnError(400, `Invalid path: ${problem}`, 'INVALID_PATH');
  const expiresIn = body.expires_in === undefined ? 3600 : Number(body.expires_in);
  if (!Number.isInteger(expiresIn) || expiresIn < 1 || expiresIn > 7 * 24 * 3600)
    throw fnError(400, 'expires_in must be a whole number of seconds from 1 to 604800', 'INVALID_REQUEST');
  const r = await ctx.engine.query(`select board_id, owner_id::text as owner_id from storage.objects where path = $1`, [path]);
  const object = r.rows[0] as { board_id: string | null; owner_id: string | null } | undefined;
  if (!object) throw fnError(404, 'Object not found', 'NOT_FOUND');
  const mine = object.owner_id === ctx.caller.userId;
  if (!mine) {
    const access = object.board_id ? await boardAccess(ctx, object.board_id) : 'none';
    if (access === 'none' || access === 'absent') throw fnError(403, 'Access denied', 'FORBIDDEN');
  }
  return { body: { url: ctx.objects.signedGetUrl(path as string, expiresIn) } };
};

async function presign(ctx: FunctionContext, body: Record<string, unknown>) {
  const boardId = requireId(body, 'board_id');
  const contentType = requireString(body, 'content_type');
  const size = body.size_bytes;
  const ext = uploadTypes[contentType];
  if (!ext) throw fnError(400, `Unsupported content type: ${contentType}`, 'UNSUPPORTED_TYPE');
  if (typeof size !== 'number' || !Number.isInteger(size) || size < 1) throw fnError(400, 'size_bytes must be a positive whole number', 'INVALID_REQUEST');
  if (size > ctx.settings.maxObjectBytes) throw fnError(413, `File too large (max ${ctx.settings.maxObjectBytes} bytes)`, 'TOO_LARGE');
  const access = await boardAccess(ctx, boardId);
  if (access === 'none' || access === 'read') throw fnError(403, 'You cannot upload images to this board', 'FORBIDDEN');
  const uploadId = randomUUID();
  const path = `${ctx.caller.userId}/${boardId}/${randomUUID()}.${ext}`;
  const partBytes = Math.max(1, ctx.settings.multipartPartBytes);
  const multipart = size > partBytes;
  await ctx.engine.query(
    `insert into storage.uploads (upload_id, path, board_id, owner_id, content_type, size_bytes, multipart) values ($1, $2, $3, $4::uuid, $5, $6, $7)`,
    [uploadId, path, boardId, ctx.caller.userId, contentType, size, multipart],
  );
  if (!multipart) return { path, upload_url: ctx.objects.presignedPutUrl(uploadId, 1) };
  const sizes: number[] = [];
  for (let left = size; left > 0; left -= partBytes) sizes.push(Math.min(partBytes, left));
  return {
    path,
    upload_id: uploadId,
    part_urls: sizes.map((_, i) => ctx.objects.presignedPutUrl(uploadId, i + 1)),
    part_sizes: sizes,
  };
}

async function findUpload(ctx: FunctionContext, path: string, uploadId: unknown) {
  const r = await ctx.engine.query(
    `select upload_id, board_id, content_type, size_bytes, multipart from storage.uploads where path = $1 and owner_id = $2::uuid`,
    [path, ctx.caller.userId],
  );
  const upload = r.rows[0] as { upload_id: string; board_id: string; content_type: string; size_bytes: number; multipart: boolean } | undefined;
  if (!upload) throw fnError(404, 'Upload not found', 'NOT_FOUND');
  if (upload.multipart && uploadId !== upload.upload_id) throw fnError(404, 'Upload not found', 'NOT_FOUND');
  return upload;
}

async function complete(ctx: FunctionContext, body: Record<string, unknown>) {
  const path = requireString(body, 'path');
  if (storagePathProblem(path)) throw fnError(400, 'Invalid path', 'INVALID_PATH');
  const upload = await findUpload(ctx, path, body.upload_id);
  const stored = (
    await ctx.engine.query(`select part_number, etag, data from storage.parts where upload_id = $1 order by part_number`, [upload.upload_id])
  ).rows as { part_number: number; etag: string; data: Uint8Array }[];
  if (upload.multipart) {
    const parts = body.parts;
    if (!Array.isArray(parts) || parts.length !== stored.length)
      throw fnError(400, 'parts do not match the uploaded parts', 'INVALID_PARTS');
    parts.forEach((p, i) => {
      const s = stored[i];
      if (typeof p !== 'object' || p === null || p.part_number !== s.part_number || p.part_number !== i + 1 || p.etag !== s.etag)
        throw fnError(400, `part ${i + 1} does not match the uploaded part`, 'INVALID_PARTS');
    });
  } else if (stored.length !== 1) {
    throw fnError(400, 'The image has not been uploaded', 'NOT_UPLOADED');
  }
  const data = Buffer.concat(stored.map((s) => Buffer.from(s.data)));
  if (data.length !== Number(upload.size_bytes))
    throw fnError(400, `Uploaded ${data.length} bytes but ${upload.size_bytes} were announced`, 'SIZE_MISMATCH');
  const width = Number.isInteger(body.width) ? body.width : null;
  const height = Number.isInteger(body.height) ? body.height : null;
  const filename = typeof body.filename === 'string' ? body.filename : null;
  await ctx.engine.transaction(async (db) => {
    const etag = stored.length === 1 ? stored[0].etag : `"${stored.length}-parts"`;
    await db.query(
      `insert into storage.objects (path, board_id, owner_id, content_type, size_bytes, etag, data) values ($1, $2, $3::uuid, $4, $5, $6, $7)`,
      [path, upload.board_id, ctx.caller.userId, upload.content_type, data.length, etag, data],
    );
    await db.query(`delete from storage.uploads where upload_id = $1`, [upload.upload_id]);
    await db.query(
      `insert into public.images (board_id, storage_path, user_id, content_type, width, height, size_bytes, filename)
       values ($1, $2, $3::uuid, $4, $5, $6, $7, $8) on conflict do nothing`,
      [upload.board_id, path, ctx.caller.userId, upload.content_type, width, height, data.length, filename],
    );
  });
  return { path };
}

async function abort(ctx: FunctionContext, body: Record<string, unknown>) {
  const path = requireString(body, 'path');
  const upload = await findUpload(ctx, path, body.upload_id);
  await ctx.engine.query(`delete from storage.uploads where upload_id = $1`, [upload.upload_id]);
  return { success: true };
}

// Decodes a standard Base64 image sent inside a JSON body.
function imageBytes(body: Record<string, unknown>, key: string): Buffer {
  const text = body[key];
  if (typeof text !== 'string' || text === '' || !/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0)
    throw fnError(400, `${key} must be non-empty Base64`, 'INVALID_IMAGE');
  const bytes = Buffer.from(text, 'base64');
  if (bytes.length > ctxLimit) throw fnError(413, `${key} is too large`, 'TOO_LARGE');
  return bytes;
}
const ctxLimit = 16 * 1024 * 1024;

// Stores derived pictures of a stored image beside it: publication
// renditions and cloud thumbnails.
async function storeDerived(ctx: FunctionContext, boardId: string, path: string, suffix: string, contentType: string, bytes: Buffer): Promise<string> {
  const target = `${path}.${suffix}`;
  await ctx.engine.query(
    `insert into storage.objects (path, board_id, owner_id, content_type, size_bytes, etag, data) values ($1, $2, $3::uuid, $4, $5, $6, $7)
     on conflict (path) do update set content_type = excluded.content_type, size_bytes = excluded.size_bytes, etag = excluded.etag, data = excluded.data`,
    [target, boardId, ctx.caller.userId, contentType, bytes.length, `"${createHash('md5').update(bytes).digest('hex')}"`, bytes],
  );
  return target;
}

async function attachTarget(ctx: FunctionContext, body: Record<string, unknown>): Promise<{ boardId: string; path: string }> {
  const boardId = requireId(body, 'board_id');
  const path = requireString(body, 'path');
  if (storagePathProblem(path)) throw fnError(400, 'Invalid path', 'INVALID_PATH');
  const access = await boardAccess(ctx, boardId);
  if (access !== 'write') throw fnError(access === 'absent' ? 404 : 403, 'You cannot change images of this board', 'FORBIDDEN');
  const object = await ctx.engine.query(`select 1 from storage.objects where path = $1`, [path]);
  if (object.rows.length === 0) throw fnError(404, 'Image not found', 'NOT_FOUND');
  return { boardId, path };
}

async function attachRenditions(ctx: FunctionContext, body: Record<string, unknown>) {
  const { boardId, path } = await attachTarget(ctx, body);
  const medium = await storeDerived(ctx, boardId, path, 'm.webp', 'image/webp', imageBytes(body, 'medium'));
  const large = await storeDerived(ctx, boardId, path, 'l.webp', 'image/webp', imageBytes(body, 'large'));
  await ctx.engine.query(
    `insert into public.images (board_id, storage_path, user_id, publication_medium_path, publication_large_path) values ($1, $2, $3::uuid, $4, $5)
     on conflict (board_id, storage_path) do update set publication_medium_path = excluded.publication_medium_path, publication_large_path = excluded.publication_large_path`,
    [boardId, path, ctx.caller.userId, medium, large],
  );
  return { publication_medium_path: medium, publication_large_path: large };
}

async function attachThumbnail(ctx: FunctionContext, body: Record<string, unknown>) {
  const { boardId, path } = await attachTarget(ctx, body);
  const type = body.thumbnail_content_type ?? 'image/webp';
  if (typeof type !== 'string' || !uploadTypes[type]) throw fnError(400, 'Unsupported thumbnail type', 'UNSUPPORTED_TYPE');
  const thumbnail = await storeDerived(ctx, boardId, path, `thumb.${uploadTypes[type]}`, type, imageBytes(body, 'thumbnail'));
  await ctx.engine.query(
    `insert into public.images (board_id, storage_path, user_id, thumbnail_path) values ($1, $2, $3::uuid, $4)
     on conflict (board_id, storage_path) do update set thumbnail_path = excluded.thumbnail_path`,
    [boardId, path, ctx.caller.userId, thumbnail],
  );
  return { thumbnail_path: thumbnail };
}

export const uploadToObjectStore: BackendFunction = async (ctx, req) => {
  const body = jsonObject(req);
  switch (body.mode) {
    case 'presign':
      return { body: await presign(ctx, body) };
    case 'complete':
      return { body: await complete(ctx, body) };
    case 'abort':
      return { body: await abort(ctx, body) };
    case 'attach_publication_renditions':
      return { body: await attachRenditions(ctx, body) };
    case 'attach_thumbnail':
      return { body: await attachThumbnail(ctx, body) };
    default:
      throw fnError(400, 'Unknown mode', 'INVALID_MODE');
  }
};

