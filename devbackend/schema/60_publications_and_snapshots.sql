-- Snapshots of boards, kept by the saves, and the read side of
-- publications. Snapshot payloads hold the board row and its live element
-- rows in the column names of the tables.

create function private.board_payload(p_board_id text) returns jsonb
language sql stable security definer set search_path = public as $$
  select jsonb_build_object(
    'version', 2,
    'board', (select to_jsonb(b) - 'user_id' from boards b where b.id = p_board_id),
    'elements', coalesce((select jsonb_agg(to_jsonb(e) order by e.z_index, e.id)
                            from elements e where e.board_id = p_board_id and e.deleted_at is null), '[]'::jsonb))
$$;

-- The content a snapshot or publication compares: the payload without
-- bookkeeping that changes on every save.
create function private.content_hash(p_payload jsonb) returns text
language sql immutable as $$
  select md5(jsonb_build_object(
    'board', (p_payload -> 'board') - 'sync_version' - 'updated_at' - 'created_at',
    'elements', coalesce((select jsonb_agg(e - 'sync_version' - 'updated_at' - 'created_at') from jsonb_array_elements(p_payload -> 'elements') e), '[]'::jsonb)
  )::text)
$$;

-- Takes a snapshot after a save when the content changed since the latest
-- one and that one is older than the configured interval.
create function private.take_snapshot(p_board_id text) returns void
language plpgsql security definer set search_path = public as $$
declare
  payload jsonb;
  hash text;
  latest record;
  interval_seconds integer := (select snapshot_interval_seconds from private.config limit 1);
begin
  select content_hash, created_at into latest from board_snapshots
   where board_id = p_board_id order by created_at desc limit 1;
  -- Most saves come within the interval: they cost this one lookup.
  if found and latest.created_at > now() - make_interval(secs => interval_seconds) then
    return;
  end if;
  payload := private.board_payload(p_board_id);
  hash := private.content_hash(payload);
  if found and latest.content_hash = hash then
    return;
  end if;
  insert into board_snapshots (board_id, content_hash, element_count, image_count, payload)
  values (p_board_id, hash, jsonb_array_length(payload -> 'elements'),
          (select count(*) from jsonb_array_elements(payload -> 'elements') e where e ->> 'element_type' = 'image'),
          payload);
end
$$;

create function public.list_board_snapshots(p_board_id text)
returns table (id uuid, board_id text, created_at timestamptz, expires_at timestamptz, content_hash text, element_count bigint, image_count bigint)
language sql stable as $$
  select s.id, s.board_id, s.created_at, s.expires_at, s.content_hash, s.element_count, s.image_count
    from public.board_snapshots s
   where s.board_id = p_board_id and s.expires_at > now()
   order by s.created_at desc
$$;

create function public.get_board_snapshot(p_snapshot_id text)
returns table (id uuid, board_id text, created_at timestamptz, expires_at timestamptz, payload jsonb)
language sql stable as $$
  select s.id, s.board_id, s.created_at, s.expires_at, s.payload
    from public.board_snapshots s
   where s.id::text = p_snapshot_id and s.expires_at > now()
$$;

-- The team a board is published for: the team it is a live team board of.
create function private.board_team(p_board_id text) returns uuid
language sql stable security definer set search_path = public as $$
  select team_id from team_boards where board_id = p_board_id and deleted_at is null order by shared_at limit 1
$$;

create function public.board_publish_state(p_board_id text)
returns table (team_id uuid, team_name text, is_team_admin boolean, slug text, status text, published_at timestamptz, updated_at timestamptz)
language plpgsql stable security definer set search_path = public as $$
declare
  team uuid;
begin
  if not private.can_read_board(p_board_id) then
    raise exception 'Board not found or access denied: %', p_board_id using errcode = 'PT404', hint = 'This board could not be found.';
  end if;
  team := private.board_team(p_board_id);
  return query
    select team, (select t.name from teams t where t.id = team),
           coalesce(private.team_role(team, auth.uid()) in ('owner', 'admin'), false),
           p.slug, p.status, p.published_at, p.updated_at
      from (select 1) one
      left join publications p on p.board_id = p_board_id and p.status <> 'unpublished';
end
$$;

create function private.publication_rows(p_where_team uuid, p_mine boolean)
returns table (board_id text, board_name text, publisher_name text, publisher_email text, team_id uuid, team_name text, slug text, status text, published_at timestamptz, updated_at timestamptz)
language sql stable security definer set search_path = public as $$
  select p.board_id, b.name, pr.display_name, pr.email, p.team_id, t.name, p.slug, p.status, p.published_at, p.updated_at
    from publications p
    join boards b on b.id = p.board_id
    left join user_profiles pr on pr.id = p.published_by
    left join teams t on t.id = p.team_id
   where p.status <> 'unpublished'
     and ((p_mine and (p.published_by = auth.uid() or b.user_id = auth.uid()))
          or (p_where_team is not null and p.team_id = p_where_team))
   order by p.published_at desc, p.board_id
$$;

create function public.list_my_publications()
returns table (board_id text, board_name text, publisher_name text, publisher_email text, team_id uuid, team_name text, slug text, status text, published_at timestamptz, updated_at timestamptz)
language sql stable as $$
  select * from private.publication_rows(null, true)
$$;

create function public.list_team_publications(p_team_id text)
returns table (board_id text, board_name text, publisher_name text, publisher_email text, team_id uuid, team_name text, slug text, status text, published_at timestamptz, updated_at timestamptz)
language plpgsql stable as $$
begin
  if private.team_role(p_team_id::uuid, auth.uid()) is distinct from 'owner'
     and private.team_role(p_team_id::uuid, auth.uid()) is distinct from 'admin' then
    raise exception 'not_team_admin' using errcode = '42501', hint = 'Only team admins can list the team''s published boards.';
  end if;
  return query select * from private.publication_rows(p_team_id::uuid, false);
end
$$;

revoke execute on function public.list_board_snapshots(text), public.get_board_snapshot(text), public.board_publish_state(text),
  public.list_my_publications(), public.list_team_publications(text) from public;
grant execute on function public.list_board_snapshots(text), public.get_board_snapshot(text), public.board_publish_state(text),
  public.list_my_publications(), public.list_team_publications(text) to authenticated, service_role;
