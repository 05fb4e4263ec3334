-- Who may see and change what. The helpers run with the definer's rights so
-- that the rules of one table can look at another without recursing into
-- that table's own rules.

create function private.is_team_member(p_team_id uuid, p_user uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from team_members where team_id = p_team_id and user_id = p_user)
$$;

create function private.team_role(p_team_id uuid, p_user uuid) returns text
language sql stable security definer set search_path = public as $$
  select role from team_members where team_id = p_team_id and user_id = p_user
$$;

-- 'owner', 'edit', 'view' or null: the caller's access to one board.
create function private.board_access(p_board_id text, p_user uuid) returns text
language sql stable security definer set search_path = public as $$
  select case
    when p_user is null then null
    when exists (select 1 from boards b where b.id = p_board_id and b.user_id = p_user) then 'owner'
    when exists (select 1 from board_shares s where s.board_id = p_board_id and s.shared_with_id = p_user and s.access_level = 'edit')
      or exists (select 1 from team_boards tb join team_members tm on tm.team_id = tb.team_id
                 where tb.board_id = p_board_id and tb.deleted_at is null and tm.user_id = p_user and tb.access_level = 'edit')
      then 'edit'
    when exists (select 1 from board_shares s where s.board_id = p_board_id and s.shared_with_id = p_user)
      or exists (select 1 from team_boards tb join team_members tm on tm.team_id = tb.team_id
                 where tb.board_id = p_board_id and tb.deleted_at is null and tm.user_id = p_user)
      then 'view'
    else null
  end
$$;

-- Whether a board row exists at all, whoever may see it.
create function private.board_exists(p_board_id text) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from boards where id = p_board_id)
$$;

create function private.can_read_board(p_board_id text) returns boolean
language sql stable as $$ select private.board_access(p_board_id, auth.uid()) is not null $$;

create function private.can_write_board(p_board_id text) returns boolean
language sql stable as $$ select private.board_access(p_board_id, auth.uid()) in ('owner', 'edit') $$;

create function private.is_board_owner(p_board_id text) returns boolean
language sql stable as $$ select private.board_access(p_board_id, auth.uid()) = 'owner' $$;

-- Profiles of people the caller works with: teammates, owners of boards the
-- caller can open, and people the caller shared a board with.
create function private.can_see_profile(p_profile uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select p_profile = auth.uid()
    or exists (select 1 from team_members a join team_members b on a.team_id = b.team_id
               where a.user_id = auth.uid() and b.user_id = p_profile)
    or exists (select 1 from boards bd where bd.user_id = p_profile and private.board_access(bd.id, auth.uid()) is not null)
    or exists (select 1 from board_shares s join boards bd on bd.id = s.board_id
               where bd.user_id = auth.uid() and s.shared_with_id = p_profile)
$$;

grant execute on all functions in schema private to anon, authenticated, service_role;

alter table public.user_profiles enable row level security;
alter table public.teams enable row level security;
alter table public.team_members enable row level security;
alter table public.boards enable row level security;
alter table public.elements enable row level security;
alter table public.board_shares enable row level security;
alter table public.share_links enable row level security;
alter table public.team_boards enable row level security;
alter table public.images enable row level security;

-- user_profiles
grant select (id, email, display_name, avatar_url, preferences, created_at, updated_at) on public.user_profiles to authenticated;
grant update (display_name, avatar_url, preferences) on public.user_profiles to authenticated;
create policy profiles_read on public.user_profiles for select to authenticated using (private.can_see_profile(id));
create policy profiles_update on public.user_profiles for update to authenticated using (id = auth.uid()) with check (id = auth.uid());

-- teams and membership: members read; changes go through the team functions.
grant select on public.teams, public.team_members, public.team_boards to authenticated;
create policy teams_read on public.teams for select to authenticated using (private.is_team_member(id, auth.uid()));
create policy team_members_read on public.team_members for select to authenticated using (private.is_team_member(team_id, auth.uid()));
create policy team_boards_read on public.team_boards for select to authenticated using (private.is_team_member(team_id, auth.uid()));

-- boards
grant select, insert, update, delete on public.boards to authenticated;
create policy boards_read on public.boards for select to authenticated using (user_id = auth.uid() or private.can_read_board(id));
create policy boards_insert on public.boards for insert to authenticated with check (user_id = auth.uid());
create policy boards_update on public.boards for update to authenticated using (private.can_write_board(id)) with check (private.can_write_board(id));
create policy boards_delete on public.boards for delete to authenticated using (user_id = auth.uid());

-- elements
grant select, insert, update, delete on public.elements to authenticated;
create policy elements_read on public.elements for select to authenticated using (private.can_read_board(board_id));
create policy elements_insert on public.elements for insert to authenticated with check (private.can_write_board(board_id));
create policy elements_update on public.elements for update to authenticated using (private.can_write_board(board_id)) with check (private.can_write_board(board_id));
create policy elements_delete on public.elements for delete to authenticated using (private.can_write_board(board_id));

-- board_shares: the board's owner manages them (through the sharing
-- function); the person shared with sees their own.
grant select, delete on public.board_shares to authenticated;
create policy board_shares_read on public.board_shares for select to authenticated
  using (shared_with_id = auth.uid() or private.is_board_owner(board_id));
create policy board_shares_delete on public.board_shares for delete to authenticated using (private.is_board_owner(board_id));

-- share_links: the board's owner and the link's creator.
grant select, delete on public.share_links to authenticated;
create policy share_links_read on public.share_links for select to authenticated
  using (created_by = auth.uid() or private.is_board_owner(board_id));
create policy share_links_delete on public.share_links for delete to authenticated
  using (created_by = auth.uid() or private.is_board_owner(board_id));

-- images
grant select, insert, update on public.images to authenticated;
create policy images_read on public.images for select to authenticated using (private.can_read_board(board_id));
create policy images_insert on public.images for insert to authenticated with check (private.can_write_board(board_id));
create policy images_update on public.images for update to authenticated using (private.can_write_board(board_id)) with check (private.can_write_board(board_id));

grant all on all tables in schema public to service_role;
grant usage on schema public to anon, authenticated, service_role;

-- Bookkeeping triggers.
create function private.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end
$$;
create trigger boards_touch before update on public.boards for each row execute function private.touch_updated_at();
create trigger elements_touch before update on public.elements for each row execute function private.touch_updated_at();
create trigger profiles_touch before update on public.user_profiles for each row execute function private.touch_updated_at();

create function private.guard_board_row() returns trigger
language plpgsql as $$
begin
  if auth.role() = 'service_role' then
    return new;
  end if;
  if new.deleted_at is distinct from old.deleted_at and old.user_id is distinct from auth.uid() then
    raise exception 'Only the board owner may change boards.deleted_at' using errcode = '42501';
  end if;
  if new.user_id is distinct from old.user_id then
    raise exception 'Only the service may change boards.user_id' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger boards_guard before update on public.boards for each row execute function private.guard_board_row();

create function private.default_element_user() returns trigger
language plpgsql as $$
begin
  if new.user_id is null then
    new.user_id := auth.uid();
  end if;
  return new;
end
$$;
create trigger elements_default_user before insert on public.elements for each row execute function private.default_element_user();

-- team invitations, publications and snapshots
alter table public.team_invites enable row level security;
alter table public.publications enable row level security;
alter table public.retired_slugs enable row level security;
alter table public.board_snapshots enable row level security;
grant select on public.team_invites, public.publications, public.board_snapshots to authenticated;
create policy team_invites_read on public.team_invites for select to authenticated
  using (private.team_role(team_id, auth.uid()) in ('owner', 'admin'));
create policy publications_read on public.publications for select to authenticated using (private.can_read_board(board_id));
create policy board_snapshots_read on public.board_snapshots for select to authenticated using (private.can_read_board(board_id));
