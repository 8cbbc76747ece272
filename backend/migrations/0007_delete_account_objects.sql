-- delete_account() also removes the stored objects of the caller (every row of storage.objects
-- whose owner is the caller, in any bucket and folder), after the caller's rows and before the
-- caller. The application still removes the files through the storage service first.

create or replace function public.delete_account() returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
    caller uuid := auth.uid();
begin
    if caller is null then
        raise exception 'delete_account requires a signed-in user' using errcode = '42501';
    end if;

    delete from public.interview_contacts l
    where exists (select 1 from public.interviews i where i.id = l.interview_id and i.user_id = caller)
       or exists (select 1 from public.contacts c where c.id = l.contact_id and c.user_id = caller);
    delete from public.company_contacts l
    where exists (select 1 from public.companies c where c.id = l.company_id and c.user_id = caller)
       or exists (select 1 from public.contacts c where c.id = l.contact_id and c.user_id = caller);

    delete from public.interview_answers where user_id = caller;
    delete from public.interview_questions where user_id = caller;
    delete from public.interviews where user_id = caller;
    delete from public.offers where user_id = caller;
    delete from public.applications where user_id = caller;
    delete from public.action_items where user_id = caller;
    delete from public.activity_log where user_id = caller;
    delete from public.attachments where user_id = caller;
    delete from public.contacts where user_id = caller;
    delete from public.companies where user_id = caller;
    delete from public.job_history where user_id = caller;
    delete from public.education where user_id = caller;
    delete from public.skills where user_id = caller;
    delete from public.certifications where user_id = caller;
    delete from public.volunteer_work where user_id = caller;
    delete from public.resumes where user_id = caller;
    delete from public.notification_settings where user_id = caller;
    delete from public.profiles where id = caller;

    -- Stored objects the storage service has not removed already (their company may be gone). A
    -- service that refuses direct deletion leaves them to the application, which removes the user's
    -- files through the storage service first; the account goes either way.
    begin
        perform set_config('storage.allow_delete_query', 'true', true);
        delete from storage.objects where owner = caller or owner_id = caller::text;
    exception when others then
        raise warning 'delete_account: stored objects kept: %', sqlerrm;
    end;

    delete from auth.users where id = caller;
end
$$;

revoke all on function public.delete_account() from public, anon, service_role;
grant execute on function public.delete_account() to authenticated;
