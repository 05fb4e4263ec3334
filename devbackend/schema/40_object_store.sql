-- The object store behind the signed and presigned addresses. Only the
-- server reaches it; it is not part of the data interface.
create schema storage;

create table storage.objects (
  path text primary key,
  board_id text,
  owner_id uuid,
  content_type text not null,
  size_bytes bigint not null,
  etag text not null,
  data bytea not null,
  created_at timestamptz not null default now()
);

-- A presigned upload waiting for its bytes: a single PUT (no upload id) or
-- the numbered parts of a multipart upload.
create table storage.uploads (
  upload_id text primary key,
  path text not null,
  board_id text not null,
  owner_id uuid not null,
  content_type text not null,
  size_bytes bigint not null,
  multipart boolean not null,
  created_at timestamptz not null default now()
);

create table storage.parts (
  upload_id text not null references storage.uploads(upload_id) on delete cascade,
  part_number integer not null,
  etag text not null,
  data bytea not null,
  primary key (upload_id, part_number)
);
