-- The tables of the data interface. Board and element ids are the clients'
-- own identifiers (letters, digits, "_" and "-"), so they are text.

create table public.user_profiles (
  id uuid primary key references auth.users(id) on delete cascade,
  email text,
  display_name text,
  avatar_url text,
  preferences jsonb,
  -- Kept by the account functions; not readable through the data interface.
  deletion_requested_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.teams (
  id uuid primary key default gen_random_uuid(),
  name text not null check (char_length(name) between 1 and 100),
  owner_id uuid references public.user_profiles(id) on delete set null,
  settings jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.team_members (
  team_id uuid not null references public.teams(id) on delete cascade,
  user_id uuid not null references public.user_profiles(id) on delete cascade,
  role text not null default 'member' check (role in ('owner', 'admin', 'member')),
  status text not null default 'active' check (status in ('active', 'pending')),
  joined_at timestamptz not null default now(),
  primary key (team_id, user_id)
);

-- Invitations of addresses that have no account yet; the account joins the
-- team when it is created.
create table public.team_invites (
  team_id uuid not null references public.teams(id) on delete cascade,
  email text not null,
  invited_by uuid references public.user_profiles(id) on delete set null,
  created_at timestamptz not null default now(),
  primary key (team_id, email)
);

create table public.boards (
  id text primary key check (id ~ '^[A-Za-z0-9_-]+$'),
  user_id uuid not null default auth.uid() references public.user_profiles(id) on delete cascade,
  name text not null,
  parent_id text,
  settings jsonb not null default '{}'::jsonb,
  zoom double precision,
  pan_x double precision,
  pan_y double precision,
  sort_key text,
  is_template boolean not null default false,
  sync_version integer not null default 1,
  thumbnail_path text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz
);
create index boards_user_idx on public.boards (user_id);
create index boards_updated_idx on public.boards (updated_at);

create table public.elements (
  id text not null check (id ~ '^[A-Za-z0-9_-]+$'),
  board_id text not null references public.boards(id) on delete cascade,
  user_id uuid references public.user_profiles(id) on delete set null,
  element_type text not null check (element_type in ('image', 'note', 'todo', 'swatch', 'column', 'link', 'connector')),
  x double precision,
  y double precision,
  width double precision,
  height double precision,
  rotation double precision not null default 0,
  z_index integer not null default 0,
  locked boolean not null default false,
  data jsonb not null default '{}'::jsonb,
  sync_version bigint not null default 1,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  primary key (board_id, id)
);

create table public.board_shares (
  id uuid primary key default gen_random_uuid(),
  board_id text not null references public.boards(id) on delete cascade,
  shared_with_id uuid not null references public.user_profiles(id) on delete cascade,
  shared_with_email text not null,
  access_level text not null default 'view' check (access_level in ('view', 'edit')),
  created_by uuid references public.user_profiles(id) on delete set null,
  created_at timestamptz not null default now(),
  unique (board_id, shared_with_id)
);

create table public.share_links (
  id uuid primary key default gen_random_uuid(),
  board_id text not null references public.boards(id) on delete cascade,
  token text not null unique,
  access_level text not null default 'view' check (access_level in ('view', 'edit')),
  expires_at timestamptz not null,
  password_hash text,
  max_uses bigint,
  use_count bigint not null default 0,
  created_by uuid not null references public.user_profiles(id) on delete cascade,
  created_at timestamptz not null default now()
);

create table public.team_boards (
  board_id text not null references public.boards(id) on delete cascade,
  team_id uuid not null references public.teams(id) on delete cascade,
  access_level text not null default 'edit' check (access_level in ('view', 'edit')),
  shared_by uuid references public.user_profiles(id) on delete set null,
  shared_at timestamptz not null default now(),
  deleted_at timestamptz,
  deleted_by uuid references public.user_profiles(id) on delete set null,
  scheduled_permanent_delete_at timestamptz,
  primary key (board_id, team_id)
);

-- Images may be stored before their board's first upload creates the board
-- row, so board_id is not a foreign key here.
create table public.images (
  board_id text not null,
  storage_path text not null,
  user_id uuid references public.user_profiles(id) on delete set null,
  content_type text,
  width integer,
  height integer,
  size_bytes bigint,
  filename text,
  thumbnail_path text,
  publication_medium_path text,
  publication_large_path text,
  created_at timestamptz not null default now(),
  deleted_at timestamptz,
  primary key (board_id, storage_path)
);

-- Every new account gets its profile row.
create function private.new_user_profile() returns trigger
language plpgsql security definer as $$
begin
  insert into public.user_profiles (id, email, display_name)
  values (new.id, new.email, nullif(new.raw_user_meta_data ->> 'display_name', ''));
  return new;
end
$$;
create trigger on_auth_user_created after insert on auth.users
  for each row execute function private.new_user_profile();

create table public.publications (
  board_id text primary key references public.boards(id) on delete cascade,
  slug text not null unique,
  status text not null default 'published' check (status in ('published', 'suspended', 'unpublished')),
  team_id uuid references public.teams(id) on delete set null,
  published_by uuid references public.user_profiles(id) on delete set null,
  content jsonb not null,
  content_hash text not null,
  published_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Addresses a publication left; another board may take one only after a while.
create table public.retired_slugs (
  slug text primary key,
  board_id text not null,
  retired_at timestamptz not null default now()
);

create table public.board_snapshots (
  id uuid primary key default gen_random_uuid(),
  board_id text not null references public.boards(id) on delete cascade,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '30 days',
  content_hash text not null,
  element_count bigint not null,
  image_count bigint not null,
  payload jsonb not null
);
create index board_snapshots_board_idx on public.board_snapshots (board_id, created_at desc);

-- What the account functions keep: deletion requests, data exports and
-- feedback reports. Not reachable through the data interface.
create table private.account_deletions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null unique references auth.users(id) on delete cascade,
  requested_at timestamptz not null default now(),
  cooloff_ends_at timestamptz not null default now() + interval '30 days',
  scheduled_hard_delete_at timestamptz not null default now() + interval '90 days'
);

create table private.data_exports (
  user_id uuid primary key references auth.users(id) on delete cascade,
  exported_at timestamptz not null default now()
);

create table private.feedback (
  id bigserial primary key,
  report jsonb not null,
  received_at timestamptz not null default now()
);

create table private.config (
  snapshot_interval_seconds integer not null default 600
);
insert into private.config default values;

-- An invited address that signs up joins the teams it was invited to.
create function private.accept_team_invites() returns trigger
language plpgsql security definer as $$
begin
  insert into public.team_members (team_id, user_id, role)
  select i.team_id, new.id, 'member' from public.team_invites i where i.email = lower(new.email)
  on conflict do nothing;
  delete from public.team_invites where email = lower(new.email);
  return new;
end
$$;
create trigger on_auth_user_created_invites after insert on auth.users
  for each row execute function private.accept_team_invites();
