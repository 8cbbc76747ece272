-- Keyset pages read a user's rows in `id` order (`user_id = … and id > … order by id`): an index on
-- (user_id, id) serves each page from the user's own rows, however many rows other users hold.
create index if not exists companies_user_id_id_idx on public.companies (user_id, id);
create index if not exists contacts_user_id_id_idx on public.contacts (user_id, id);
create index if not exists applications_user_id_id_idx on public.applications (user_id, id);
create index if not exists interviews_user_id_id_idx on public.interviews (user_id, id);
create index if not exists offers_user_id_id_idx on public.offers (user_id, id);
create index if not exists action_items_user_id_id_idx on public.action_items (user_id, id);
create index if not exists activity_log_user_id_id_idx on public.activity_log (user_id, id);
create index if not exists attachments_user_id_id_idx on public.attachments (user_id, id);
create index if not exists job_history_user_id_id_idx on public.job_history (user_id, id);
create index if not exists education_user_id_id_idx on public.education (user_id, id);
create index if not exists skills_user_id_id_idx on public.skills (user_id, id);
create index if not exists certifications_user_id_id_idx on public.certifications (user_id, id);
create index if not exists volunteer_work_user_id_id_idx on public.volunteer_work (user_id, id);
create index if not exists resumes_user_id_id_idx on public.resumes (user_id, id);
create index if not exists interview_questions_user_id_id_idx on public.interview_questions (user_id, id);
create index if not exists interview_answers_user_id_id_idx on public.interview_answers (user_id, id);

-- The link tables are read by one side and paged by the other; the primary keys serve a read by
-- company or interview, these a read by contact.
create index if not exists company_contacts_contact_id_company_id_idx
    on public.company_contacts (contact_id, company_id);
create index if not exists interview_contacts_contact_id_interview_id_idx
    on public.interview_contacts (contact_id, interview_id);
