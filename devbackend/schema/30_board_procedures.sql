-- Board writes as remote procedures. They run with the caller's rights, so
-- the row rules of boards and elements decide what a caller may change.
-- Refusals are errors whose message the clients read:
--   "Board not found or access denied: <id>"      (404)
--   "sync_version_conflict", detail "expected=E, actual=A"   (409)
--   "invalid_parent_board" / "board_parent_cycle" (400)

create function private.check_board_parent(p_board_id text, p_parent_id text) returns void
language plpgsql as $$
declare
  cursor_id text := p_parent_id;
  steps integer := 0;
begin
  if p_parent_id is null then
    return;
  end if;
  if p_parent_id = p_board_id then
    raise exception 'board_parent_cycle' using detail = format('board %s cannot be its own parent', p_board_id);
  end if;
  if not exists (select 1 from public.boards where id = p_parent_id and deleted_at is null) then
    raise exception 'invalid_parent_board' using detail = format('parent %s does not exist or is not visible', p_parent_id);
  end if;
  while cursor_id is not null and steps < 10000 loop
    select parent_id into cursor_id from public.boards where id = cursor_id;
    if cursor_id = p_board_id then
      raise exception 'board_parent_cycle' using detail = format('parent %s lies below board %s', p_parent_id, p_board_id);
    end if;
    steps := steps + 1;
  end loop;
end
$$;

create function private.not_found(p_board_id text) returns void
language plpgsql as $$
begin
  raise exception 'Board not found or access denied: %', p_board_id using errcode = 'PT404';
end
$$;

-- Locks the board row for the caller and checks the version it expects.
create function private.lock_board_for_write(p_board_id text, p_expected integer) returns integer
language plpgsql as $$
declare
  current_version integer;
begin
  select sync_version into current_version from public.boards where id = p_board_id for update;
  if not found or not private.can_write_board(p_board_id) then
    perform private.not_found(p_board_id);
  end if;
  if p_expected is null or current_version <> p_expected then
    raise exception 'sync_version_conflict'
      using errcode = 'PT409', detail = format('expected=%s, actual=%s', coalesce(p_expected::text, 'null'), current_version);
  end if;
  return current_version;
end
$$;

-- Inserts or revives the given element rows of one board.
create function private.upsert_elements(p_board_id text, p_elements jsonb) returns void
language plpgsql as $$
begin
  if p_elements is null or jsonb_typeof(p_elements) <> 'array' then
    raise exception 'elements must be a JSON array' using errcode = '22023';
  end if;
  insert into public.elements as e (id, board_id, element_type, x, y, width, height, rotation, z_index, locked, data, deleted_at)
  select r.id, p_board_id, r.element_type, r.x, r.y, r.width, r.height, coalesce(r.rotation, 0),
         coalesce(r.z_index, 0), coalesce(r.locked, false), coalesce(r.data, '{}'::jsonb), null
  from jsonb_to_recordset(p_elements) as r(id text, element_type text, x double precision, y double precision,
       width double precision, height double precision, rotation double precision, z_index integer,
       locked boolean, data jsonb)
  on conflict (board_id, id) do update set
    element_type = excluded.element_type, x = excluded.x, y = excluded.y, width = excluded.width,
    height = excluded.height, rotation = excluded.rotation, z_index = excluded.z_index,
    locked = excluded.locked, data = excluded.data, deleted_at = null,
    sync_version = e.sync_version + 1;
end
$$;

-- The header of a guarded save: name, parent and, unless the caller sent
-- none, settings; the version moves on by one.
create function private.save_board_header(p_board_id text, p_board_name text, p_parent_id text, p_settings jsonb) returns integer
language plpgsql as $$
declare
  new_version integer;
begin
  update public.boards set
    name = p_board_name, parent_id = p_parent_id,
    settings = case when p_settings is null or p_settings = '{}'::jsonb then settings else p_settings end,
    sync_version = sync_version + 1
  where id = p_board_id
  returning sync_version into new_version;
  return new_version;
end
$$;

create function public.upsert_board_atomic(
  p_board_id text, p_board_name text, p_parent_id text, p_settings jsonb,
  p_elements jsonb, p_allow_delete_all boolean default false, p_is_template boolean default null
) returns integer
language plpgsql as $$
declare
  new_version integer;
begin
  perform private.check_board_parent(p_board_id, p_parent_id);
  if private.board_exists(p_board_id) then
    if not private.can_write_board(p_board_id) then
      perform private.not_found(p_board_id);
    end if;
    perform 1 from public.boards where id = p_board_id for update;
    update public.boards set
      name = p_board_name, parent_id = p_parent_id,
      settings = coalesce(p_settings, settings),
      is_template = coalesce(p_is_template, is_template),
      deleted_at = null,
      sync_version = sync_version + 1
    where id = p_board_id
    returning sync_version into new_version;
    if new_version is null then
      perform private.not_found(p_board_id);
    end if;
    -- An empty element list only clears the board when the caller says so.
    if jsonb_array_length(coalesce(p_elements, '[]'::jsonb)) > 0 or coalesce(p_allow_delete_all, false) then
      update public.elements set deleted_at = now(), sync_version = sync_version + 1
      where board_id = p_board_id and deleted_at is null
        and id not in (select r ->> 'id' from jsonb_array_elements(p_elements) r);
    end if;
  else
    insert into public.boards (id, user_id, name, parent_id, settings, is_template, sync_version)
    values (p_board_id, auth.uid(), p_board_name, p_parent_id, coalesce(p_settings, '{}'::jsonb),
            coalesce(p_is_template, false), 1)
    returning sync_version into new_version;
  end if;
  perform private.upsert_elements(p_board_id, coalesce(p_elements, '[]'::jsonb));
  perform private.take_snapshot(p_board_id);
  return new_version;
end
$$;

create function public.save_board_atomic(
  p_board_id text, p_board_name text, p_parent_id text, p_settings jsonb,
  p_elements jsonb, p_expected_sync_version integer
) returns integer
language plpgsql as $$
declare
  new_version integer;
begin
  perform private.lock_board_for_write(p_board_id, p_expected_sync_version);
  perform private.check_board_parent(p_board_id, p_parent_id);
  new_version := private.save_board_header(p_board_id, p_board_name, p_parent_id, p_settings);
  update public.elements set deleted_at = now(), sync_version = sync_version + 1
  where board_id = p_board_id and deleted_at is null
    and id not in (select r ->> 'id' from jsonb_array_elements(coalesce(p_elements, '[]'::jsonb)) r);
  perform private.upsert_elements(p_board_id, coalesce(p_elements, '[]'::jsonb));
  perform private.take_snapshot(p_board_id);
  return new_version;
end
$$;

create function public.save_board_delta(
  p_board_id text, p_board_name text, p_parent_id text, p_settings jsonb,
  p_changed_elements jsonb, p_removed_element_ids jsonb, p_expected_sync_version integer
) returns integer
language plpgsql as $$
declare
  new_version integer;
begin
  perform private.lock_board_for_write(p_board_id, p_expected_sync_version);
  perform private.check_board_parent(p_board_id, p_parent_id);
  if p_removed_element_ids is not null and jsonb_typeof(p_removed_element_ids) <> 'array' then
    raise exception 'p_removed_element_ids must be a JSON array' using errcode = '22023';
  end if;
  new_version := private.save_board_header(p_board_id, p_board_name, p_parent_id, p_settings);
  update public.elements set deleted_at = now(), sync_version = sync_version + 1
  where board_id = p_board_id and deleted_at is null
    and id in (select jsonb_array_elements_text(coalesce(p_removed_element_ids, '[]'::jsonb)));
  perform private.upsert_elements(p_board_id, coalesce(p_changed_elements, '[]'::jsonb));
  perform private.take_snapshot(p_board_id);
  return new_version;
end
$$;

-- Stores each well-formed key of a board the caller owns; answers the ids
-- whose key was stored.
create function public.set_board_sort_keys(p_items jsonb) returns jsonb
language plpgsql as $$
declare
  stored jsonb := '[]'::jsonb;
  item jsonb;
  changed text;
begin
  if p_items is null or jsonb_typeof(p_items) <> 'array' then
    raise exception 'p_items must be a JSON array' using errcode = '22023';
  end if;
  for item in select * from jsonb_array_elements(p_items) loop
    changed := null;
    if jsonb_typeof(item -> 'sort_key') = 'string'
       and (item ->> 'sort_key') ~ '^[A-Za-z][0-9A-Za-z]{1,127}$' then
      update public.boards set sort_key = item ->> 'sort_key'
      where id = item ->> 'id' and user_id = auth.uid()
      returning id into changed;
    end if;
    if changed is not null then
      stored := stored || to_jsonb(changed);
    end if;
  end loop;
  return stored;
end
$$;

revoke execute on all functions in schema public from public;
grant execute on function public.upsert_board_atomic(text, text, text, jsonb, jsonb, boolean, boolean),
  public.save_board_atomic(text, text, text, jsonb, jsonb, integer),
  public.save_board_delta(text, text, text, jsonb, jsonb, jsonb, integer),
  public.set_board_sort_keys(jsonb)
  to authenticated, service_role;
