-- The private bucket "documents" for attachment files; a signed-in user reaches only the
-- objects the storage service recorded as theirs (it sets `owner` and `owner_id`; either one
-- naming the caller is enough to read, and a written row may name no one else).

insert into storage.buckets (id, name, public)
values ('documents', 'documents', false)
on conflict (id) do nothing;

drop policy if exists "documents: owner reads" on storage.objects;
create policy "documents: owner reads" on storage.objects for select to authenticated
    using (bucket_id = 'documents'
        and ((select auth.uid()) = owner or (select auth.uid())::text = owner_id));

drop policy if exists "documents: owner uploads" on storage.objects;
create policy "documents: owner uploads" on storage.objects for insert to authenticated
    with check (bucket_id = 'documents'
        and ((select auth.uid()) = owner or (select auth.uid())::text = owner_id)
        and (owner is null or owner = (select auth.uid()))
        and (owner_id is null or owner_id = (select auth.uid())::text));

drop policy if exists "documents: owner updates" on storage.objects;
create policy "documents: owner updates" on storage.objects for update to authenticated
    using (bucket_id = 'documents'
        and ((select auth.uid()) = owner or (select auth.uid())::text = owner_id))
    with check (bucket_id = 'documents'
        and ((select auth.uid()) = owner or (select auth.uid())::text = owner_id)
        and (owner is null or owner = (select auth.uid()))
        and (owner_id is null or owner_id = (select auth.uid())::text));

drop policy if exists "documents: owner deletes" on storage.objects;
create policy "documents: owner deletes" on storage.objects for delete to authenticated
    using (bucket_id = 'documents'
        and ((select auth.uid()) = owner or (select auth.uid())::text = owner_id));

-- Let the REST service see the new schema at once.
notify pgrst, 'reload schema';
