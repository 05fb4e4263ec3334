-- Row changes of the tables that realtime subscribers listen to, in commit
-- order. The server reads new entries after each write and fans them out.
create schema realtime;

create table realtime.changes (
  id bigserial primary key,
  table_name text not null,
  change_type text not null,
  record jsonb,
  old_record jsonb,
  committed_at timestamptz not null default now()
);

create function private.record_change() returns trigger
language plpgsql security definer as $$
begin
  insert into realtime.changes (table_name, change_type, record, old_record)
  values (tg_table_name, tg_op,
          case when tg_op = 'DELETE' then null else to_jsonb(new) end,
          case when tg_op = 'INSERT' then null else to_jsonb(old) end);
  return null;
end
$$;

create trigger boards_changes after insert or update or delete on public.boards
  for each row execute function private.record_change();
create trigger elements_changes after insert or update or delete on public.elements
  for each row execute function private.record_change();
