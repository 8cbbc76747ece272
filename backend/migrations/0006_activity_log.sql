-- The activity log fills as the user works: a company added or its status changed, an application,
-- an interview, an offer or a company document added, an interview's outcome set and an action item
-- completed each write one activity_log row. The functions run as the writer (security invoker), so
-- the activity_log insert policy decides about the new row as about any other of the user's rows.
-- Only a row really inserted, or a real change of the one column, writes an entry: an insert that
-- meets a stored id (a retried save) and the updates of a cascading delete write none.

-- The trigger's argument names the event; one entry per row that fires it.
create or replace function public.write_activity() returns trigger
language plpgsql
security invoker
set search_path = ''
as $$
declare
    entry_type text;
    entry_description text;
    entry_company uuid;
    related_type text;
begin
    case tg_argv[0]
        when 'company added' then
            entry_type := 'Status Change';
            entry_description := 'Added as ' || coalesce(new.status, 'Unknown');
            entry_company := new.id;
            related_type := 'company';
        when 'company status' then
            entry_type := 'Status Change';
            entry_description := coalesce(old.status, 'Unknown') || ' → ' || coalesce(new.status, 'Unknown');
            entry_company := new.id;
            related_type := 'company';
        when 'application added' then
            entry_type := 'Application';
            entry_description := 'Application added' || coalesce(': ' || nullif(btrim(new.role_title), ''), '');
            entry_company := new.company_id;
            related_type := 'application';
        when 'interview added' then
            entry_type := 'Interview';
            entry_description := 'Interview added' || coalesce(': ' || nullif(btrim(new.round), ''), '');
            entry_company := new.company_id;
            related_type := 'interview';
        when 'interview outcome' then
            entry_type := 'Interview';
            entry_description := 'Interview outcome: ' || initcap(new.outcome);
            entry_company := new.company_id;
            related_type := 'interview';
        when 'offer added' then
            entry_type := 'Offer';
            entry_description := 'Offer added' || coalesce(': ' || nullif(btrim(new.role_title), ''), '');
            entry_company := new.company_id;
            related_type := 'offer';
        when 'action completed' then
            entry_type := 'Action';
            entry_description := 'Completed: ' || new.title;
            entry_company := new.company_id;
            related_type := 'action_item';
        when 'document added' then
            -- An attachment has no foreign key: one whose company is gone writes no entry.
            select c.id into entry_company from public.companies c where c.id = new.record_id;
            if entry_company is null then
                return null;
            end if;
            entry_type := 'Document';
            entry_description := 'Document added: ' || new.file_name;
            related_type := 'attachment';
    end case;
    insert into public.activity_log (user_id, company_id, type, description, related_record_type,
                                     related_record_id)
    values (new.user_id, entry_company, entry_type, entry_description, related_type, new.id);
    return null;
end
$$;
revoke all on function public.write_activity() from public, anon, authenticated;

create or replace trigger companies_activity_added
    after insert on public.companies
    for each row execute function public.write_activity('company added');

create or replace trigger companies_activity_status
    after update of status on public.companies
    for each row when (old.status is distinct from new.status)
    execute function public.write_activity('company status');

create or replace trigger applications_activity_added
    after insert on public.applications
    for each row execute function public.write_activity('application added');

create or replace trigger interviews_activity_added
    after insert on public.interviews
    for each row execute function public.write_activity('interview added');

create or replace trigger interviews_activity_outcome
    after update of outcome on public.interviews
    for each row when (old.outcome is distinct from new.outcome and new.outcome is not null)
    execute function public.write_activity('interview outcome');

create or replace trigger offers_activity_added
    after insert on public.offers
    for each row execute function public.write_activity('offer added');

create or replace trigger action_items_activity_completed
    after update of completed on public.action_items
    for each row when (new.completed and old.completed is distinct from new.completed)
    execute function public.write_activity('action completed');

create or replace trigger attachments_activity_added
    after insert on public.attachments
    for each row when (new.record_type = 'company')
    execute function public.write_activity('document added');
