-- delete_account(): removes every row of the calling user and then the user itself.
-- Stored files are not touched here: the application removes them through the storage
-- service before it calls this function.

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

    delete from auth.users where id = caller;
end
$$;

revoke all on function public.delete_account() from public, anon, service_role;
grant execute on function public.delete_account() to authenticated;
