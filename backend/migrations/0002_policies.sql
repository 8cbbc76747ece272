-- Row-level security and privileges.
--
-- Signed-in users (role authenticated) see and change only their own rows: `user_id` is the
-- caller for record rows, `id` for the profile. A row that points at a company, application or
-- question (an attachment at its company record) may only point at one of the caller's own. Link rows carry no owner; they are
-- visible and writable only while the caller owns both linked rows. The anonymous role has no
-- privilege on any of these tables.

grant usage on schema public to authenticated;

alter table public.companies enable row level security;
alter table public.contacts enable row level security;
alter table public.company_contacts enable row level security;
alter table public.applications enable row level security;
alter table public.interviews enable row level security;
alter table public.interview_contacts enable row level security;
alter table public.offers enable row level security;
alter table public.action_items enable row level security;
alter table public.activity_log enable row level security;
alter table public.attachments enable row level security;
alter table public.profiles enable row level security;
alter table public.job_history enable row level security;
alter table public.education enable row level security;
alter table public.skills enable row level security;
alter table public.certifications enable row level security;
alter table public.volunteer_work enable row level security;
alter table public.resumes enable row level security;
alter table public.interview_questions enable row level security;
alter table public.interview_answers enable row level security;
alter table public.notification_settings enable row level security;

-- Hosted projects grant every new table in full to anon and authenticated by default; start
-- from nothing and grant only what requests need (no TRUNCATE, which ignores row security).
revoke all on table public.companies from public, anon, authenticated;
revoke all on table public.contacts from public, anon, authenticated;
revoke all on table public.company_contacts from public, anon, authenticated;
revoke all on table public.applications from public, anon, authenticated;
revoke all on table public.interviews from public, anon, authenticated;
revoke all on table public.interview_contacts from public, anon, authenticated;
revoke all on table public.offers from public, anon, authenticated;
revoke all on table public.action_items from public, anon, authenticated;
revoke all on table public.activity_log from public, anon, authenticated;
revoke all on table public.attachments from public, anon, authenticated;
revoke all on table public.profiles from public, anon, authenticated;
revoke all on table public.job_history from public, anon, authenticated;
revoke all on table public.education from public, anon, authenticated;
revoke all on table public.skills from public, anon, authenticated;
revoke all on table public.certifications from public, anon, authenticated;
revoke all on table public.volunteer_work from public, anon, authenticated;
revoke all on table public.resumes from public, anon, authenticated;
revoke all on table public.interview_questions from public, anon, authenticated;
revoke all on table public.interview_answers from public, anon, authenticated;
revoke all on table public.notification_settings from public, anon, authenticated;

grant select, insert, update, delete on table public.companies to authenticated;
grant select, insert, update, delete on table public.contacts to authenticated;
grant select, insert, update, delete on table public.company_contacts to authenticated;
grant select, insert, update, delete on table public.applications to authenticated;
grant select, insert, update, delete on table public.interviews to authenticated;
grant select, insert, update, delete on table public.interview_contacts to authenticated;
grant select, insert, update, delete on table public.offers to authenticated;
grant select, insert, update, delete on table public.action_items to authenticated;
grant select, insert, update, delete on table public.activity_log to authenticated;
grant select, insert, update, delete on table public.attachments to authenticated;
grant select, insert, update, delete on table public.profiles to authenticated;
grant select, insert, update, delete on table public.job_history to authenticated;
grant select, insert, update, delete on table public.education to authenticated;
grant select, insert, update, delete on table public.skills to authenticated;
grant select, insert, update, delete on table public.certifications to authenticated;
grant select, insert, update, delete on table public.volunteer_work to authenticated;
grant select, insert, update, delete on table public.resumes to authenticated;
grant select, insert, update, delete on table public.interview_questions to authenticated;
grant select, insert, update, delete on table public.interview_answers to authenticated;
grant select, insert, update, delete on table public.notification_settings to authenticated;

grant all on table public.companies to service_role;
grant all on table public.contacts to service_role;
grant all on table public.company_contacts to service_role;
grant all on table public.applications to service_role;
grant all on table public.interviews to service_role;
grant all on table public.interview_contacts to service_role;
grant all on table public.offers to service_role;
grant all on table public.action_items to service_role;
grant all on table public.activity_log to service_role;
grant all on table public.attachments to service_role;
grant all on table public.profiles to service_role;
grant all on table public.job_history to service_role;
grant all on table public.education to service_role;
grant all on table public.skills to service_role;
grant all on table public.certifications to service_role;
grant all on table public.volunteer_work to service_role;
grant all on table public.resumes to service_role;
grant all on table public.interview_questions to service_role;
grant all on table public.interview_answers to service_role;
grant all on table public.notification_settings to service_role;

-- companies
drop policy if exists "companies: owner reads" on public.companies;
create policy "companies: owner reads" on public.companies for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "companies: owner inserts" on public.companies;
create policy "companies: owner inserts" on public.companies for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "companies: owner updates" on public.companies;
create policy "companies: owner updates" on public.companies for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "companies: owner deletes" on public.companies;
create policy "companies: owner deletes" on public.companies for delete to authenticated
    using (user_id = (select auth.uid()));

-- contacts
drop policy if exists "contacts: owner reads" on public.contacts;
create policy "contacts: owner reads" on public.contacts for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "contacts: owner inserts" on public.contacts;
create policy "contacts: owner inserts" on public.contacts for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "contacts: owner updates" on public.contacts;
create policy "contacts: owner updates" on public.contacts for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "contacts: owner deletes" on public.contacts;
create policy "contacts: owner deletes" on public.contacts for delete to authenticated
    using (user_id = (select auth.uid()));

-- applications
drop policy if exists "applications: owner reads" on public.applications;
create policy "applications: owner reads" on public.applications for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "applications: owner inserts" on public.applications;
create policy "applications: owner inserts" on public.applications for insert to authenticated
    with check (user_id = (select auth.uid())
        and (applications.company_id is null
            or exists (select 1 from public.companies p
            where p.id = applications.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "applications: owner updates" on public.applications;
create policy "applications: owner updates" on public.applications for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and (applications.company_id is null
            or exists (select 1 from public.companies p
            where p.id = applications.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "applications: owner deletes" on public.applications;
create policy "applications: owner deletes" on public.applications for delete to authenticated
    using (user_id = (select auth.uid()));

-- interviews
drop policy if exists "interviews: owner reads" on public.interviews;
create policy "interviews: owner reads" on public.interviews for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "interviews: owner inserts" on public.interviews;
create policy "interviews: owner inserts" on public.interviews for insert to authenticated
    with check (user_id = (select auth.uid())
        and exists (select 1 from public.companies p
            where p.id = interviews.company_id and p.user_id = (select auth.uid()))
        and (interviews.application_id is null
            or exists (select 1 from public.applications p
            where p.id = interviews.application_id and p.user_id = (select auth.uid()))));
drop policy if exists "interviews: owner updates" on public.interviews;
create policy "interviews: owner updates" on public.interviews for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and exists (select 1 from public.companies p
            where p.id = interviews.company_id and p.user_id = (select auth.uid()))
        and (interviews.application_id is null
            or exists (select 1 from public.applications p
            where p.id = interviews.application_id and p.user_id = (select auth.uid()))));
drop policy if exists "interviews: owner deletes" on public.interviews;
create policy "interviews: owner deletes" on public.interviews for delete to authenticated
    using (user_id = (select auth.uid()));

-- offers
drop policy if exists "offers: owner reads" on public.offers;
create policy "offers: owner reads" on public.offers for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "offers: owner inserts" on public.offers;
create policy "offers: owner inserts" on public.offers for insert to authenticated
    with check (user_id = (select auth.uid())
        and (offers.company_id is null
            or exists (select 1 from public.companies p
            where p.id = offers.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "offers: owner updates" on public.offers;
create policy "offers: owner updates" on public.offers for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and (offers.company_id is null
            or exists (select 1 from public.companies p
            where p.id = offers.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "offers: owner deletes" on public.offers;
create policy "offers: owner deletes" on public.offers for delete to authenticated
    using (user_id = (select auth.uid()));

-- action_items
drop policy if exists "action_items: owner reads" on public.action_items;
create policy "action_items: owner reads" on public.action_items for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "action_items: owner inserts" on public.action_items;
create policy "action_items: owner inserts" on public.action_items for insert to authenticated
    with check (user_id = (select auth.uid())
        and (action_items.company_id is null
            or exists (select 1 from public.companies p
            where p.id = action_items.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "action_items: owner updates" on public.action_items;
create policy "action_items: owner updates" on public.action_items for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and (action_items.company_id is null
            or exists (select 1 from public.companies p
            where p.id = action_items.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "action_items: owner deletes" on public.action_items;
create policy "action_items: owner deletes" on public.action_items for delete to authenticated
    using (user_id = (select auth.uid()));

-- activity_log
drop policy if exists "activity_log: owner reads" on public.activity_log;
create policy "activity_log: owner reads" on public.activity_log for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "activity_log: owner inserts" on public.activity_log;
create policy "activity_log: owner inserts" on public.activity_log for insert to authenticated
    with check (user_id = (select auth.uid())
        and (activity_log.company_id is null
            or exists (select 1 from public.companies p
            where p.id = activity_log.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "activity_log: owner updates" on public.activity_log;
create policy "activity_log: owner updates" on public.activity_log for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and (activity_log.company_id is null
            or exists (select 1 from public.companies p
            where p.id = activity_log.company_id and p.user_id = (select auth.uid()))));
drop policy if exists "activity_log: owner deletes" on public.activity_log;
create policy "activity_log: owner deletes" on public.activity_log for delete to authenticated
    using (user_id = (select auth.uid()));

-- attachments
drop policy if exists "attachments: owner reads" on public.attachments;
create policy "attachments: owner reads" on public.attachments for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "attachments: owner inserts" on public.attachments;
create policy "attachments: owner inserts" on public.attachments for insert to authenticated
    with check (user_id = (select auth.uid())
        and attachments.record_type = 'company'
        and exists (select 1 from public.companies p
            where p.id = attachments.record_id and p.user_id = (select auth.uid())));
drop policy if exists "attachments: owner updates" on public.attachments;
create policy "attachments: owner updates" on public.attachments for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and attachments.record_type = 'company'
        and exists (select 1 from public.companies p
            where p.id = attachments.record_id and p.user_id = (select auth.uid())));
drop policy if exists "attachments: owner deletes" on public.attachments;
create policy "attachments: owner deletes" on public.attachments for delete to authenticated
    using (user_id = (select auth.uid()));

-- job_history
drop policy if exists "job_history: owner reads" on public.job_history;
create policy "job_history: owner reads" on public.job_history for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "job_history: owner inserts" on public.job_history;
create policy "job_history: owner inserts" on public.job_history for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "job_history: owner updates" on public.job_history;
create policy "job_history: owner updates" on public.job_history for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "job_history: owner deletes" on public.job_history;
create policy "job_history: owner deletes" on public.job_history for delete to authenticated
    using (user_id = (select auth.uid()));

-- education
drop policy if exists "education: owner reads" on public.education;
create policy "education: owner reads" on public.education for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "education: owner inserts" on public.education;
create policy "education: owner inserts" on public.education for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "education: owner updates" on public.education;
create policy "education: owner updates" on public.education for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "education: owner deletes" on public.education;
create policy "education: owner deletes" on public.education for delete to authenticated
    using (user_id = (select auth.uid()));

-- skills
drop policy if exists "skills: owner reads" on public.skills;
create policy "skills: owner reads" on public.skills for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "skills: owner inserts" on public.skills;
create policy "skills: owner inserts" on public.skills for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "skills: owner updates" on public.skills;
create policy "skills: owner updates" on public.skills for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "skills: owner deletes" on public.skills;
create policy "skills: owner deletes" on public.skills for delete to authenticated
    using (user_id = (select auth.uid()));

-- certifications
drop policy if exists "certifications: owner reads" on public.certifications;
create policy "certifications: owner reads" on public.certifications for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "certifications: owner inserts" on public.certifications;
create policy "certifications: owner inserts" on public.certifications for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "certifications: owner updates" on public.certifications;
create policy "certifications: owner updates" on public.certifications for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "certifications: owner deletes" on public.certifications;
create policy "certifications: owner deletes" on public.certifications for delete to authenticated
    using (user_id = (select auth.uid()));

-- volunteer_work
drop policy if exists "volunteer_work: owner reads" on public.volunteer_work;
create policy "volunteer_work: owner reads" on public.volunteer_work for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "volunteer_work: owner inserts" on public.volunteer_work;
create policy "volunteer_work: owner inserts" on public.volunteer_work for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "volunteer_work: owner updates" on public.volunteer_work;
create policy "volunteer_work: owner updates" on public.volunteer_work for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "volunteer_work: owner deletes" on public.volunteer_work;
create policy "volunteer_work: owner deletes" on public.volunteer_work for delete to authenticated
    using (user_id = (select auth.uid()));

-- resumes
drop policy if exists "resumes: owner reads" on public.resumes;
create policy "resumes: owner reads" on public.resumes for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "resumes: owner inserts" on public.resumes;
create policy "resumes: owner inserts" on public.resumes for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "resumes: owner updates" on public.resumes;
create policy "resumes: owner updates" on public.resumes for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "resumes: owner deletes" on public.resumes;
create policy "resumes: owner deletes" on public.resumes for delete to authenticated
    using (user_id = (select auth.uid()));

-- interview_questions
drop policy if exists "interview_questions: owner reads" on public.interview_questions;
create policy "interview_questions: owner reads" on public.interview_questions for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "interview_questions: owner inserts" on public.interview_questions;
create policy "interview_questions: owner inserts" on public.interview_questions for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "interview_questions: owner updates" on public.interview_questions;
create policy "interview_questions: owner updates" on public.interview_questions for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "interview_questions: owner deletes" on public.interview_questions;
create policy "interview_questions: owner deletes" on public.interview_questions for delete to authenticated
    using (user_id = (select auth.uid()));

-- interview_answers
drop policy if exists "interview_answers: owner reads" on public.interview_answers;
create policy "interview_answers: owner reads" on public.interview_answers for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "interview_answers: owner inserts" on public.interview_answers;
create policy "interview_answers: owner inserts" on public.interview_answers for insert to authenticated
    with check (user_id = (select auth.uid())
        and exists (select 1 from public.interview_questions p
            where p.id = interview_answers.question_id and p.user_id = (select auth.uid())));
drop policy if exists "interview_answers: owner updates" on public.interview_answers;
create policy "interview_answers: owner updates" on public.interview_answers for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid())
        and exists (select 1 from public.interview_questions p
            where p.id = interview_answers.question_id and p.user_id = (select auth.uid())));
drop policy if exists "interview_answers: owner deletes" on public.interview_answers;
create policy "interview_answers: owner deletes" on public.interview_answers for delete to authenticated
    using (user_id = (select auth.uid()));

-- notification_settings
drop policy if exists "notification_settings: owner reads" on public.notification_settings;
create policy "notification_settings: owner reads" on public.notification_settings for select to authenticated
    using (user_id = (select auth.uid()));
drop policy if exists "notification_settings: owner inserts" on public.notification_settings;
create policy "notification_settings: owner inserts" on public.notification_settings for insert to authenticated
    with check (user_id = (select auth.uid()));
drop policy if exists "notification_settings: owner updates" on public.notification_settings;
create policy "notification_settings: owner updates" on public.notification_settings for update to authenticated
    using (user_id = (select auth.uid()))
    with check (user_id = (select auth.uid()));
drop policy if exists "notification_settings: owner deletes" on public.notification_settings;
create policy "notification_settings: owner deletes" on public.notification_settings for delete to authenticated
    using (user_id = (select auth.uid()));

-- profiles: keyed by the user's id
drop policy if exists "profiles: owner reads" on public.profiles;
create policy "profiles: owner reads" on public.profiles for select to authenticated
    using (id = (select auth.uid()));
drop policy if exists "profiles: owner inserts" on public.profiles;
create policy "profiles: owner inserts" on public.profiles for insert to authenticated
    with check (id = (select auth.uid()));
drop policy if exists "profiles: owner updates" on public.profiles;
create policy "profiles: owner updates" on public.profiles for update to authenticated
    using (id = (select auth.uid()))
    with check (id = (select auth.uid()));
drop policy if exists "profiles: owner deletes" on public.profiles;
create policy "profiles: owner deletes" on public.profiles for delete to authenticated
    using (id = (select auth.uid()));

-- company_contacts: both the company and the contact must be the caller's
drop policy if exists "company_contacts: owner of both ends reads" on public.company_contacts;
create policy "company_contacts: owner of both ends reads" on public.company_contacts for select to authenticated
    using (exists (select 1 from public.companies p
            where p.id = company_contacts.company_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = company_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "company_contacts: owner of both ends inserts" on public.company_contacts;
create policy "company_contacts: owner of both ends inserts" on public.company_contacts for insert to authenticated
    with check (exists (select 1 from public.companies p
            where p.id = company_contacts.company_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = company_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "company_contacts: owner of both ends updates" on public.company_contacts;
create policy "company_contacts: owner of both ends updates" on public.company_contacts for update to authenticated
    using (exists (select 1 from public.companies p
            where p.id = company_contacts.company_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = company_contacts.contact_id and q.user_id = (select auth.uid())))
    with check (exists (select 1 from public.companies p
            where p.id = company_contacts.company_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = company_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "company_contacts: owner of both ends deletes" on public.company_contacts;
create policy "company_contacts: owner of both ends deletes" on public.company_contacts for delete to authenticated
    using (exists (select 1 from public.companies p
            where p.id = company_contacts.company_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = company_contacts.contact_id and q.user_id = (select auth.uid())));

-- interview_contacts: both the interview and the contact must be the caller's
drop policy if exists "interview_contacts: owner of both ends reads" on public.interview_contacts;
create policy "interview_contacts: owner of both ends reads" on public.interview_contacts for select to authenticated
    using (exists (select 1 from public.interviews p
            where p.id = interview_contacts.interview_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = interview_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "interview_contacts: owner of both ends inserts" on public.interview_contacts;
create policy "interview_contacts: owner of both ends inserts" on public.interview_contacts for insert to authenticated
    with check (exists (select 1 from public.interviews p
            where p.id = interview_contacts.interview_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = interview_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "interview_contacts: owner of both ends updates" on public.interview_contacts;
create policy "interview_contacts: owner of both ends updates" on public.interview_contacts for update to authenticated
    using (exists (select 1 from public.interviews p
            where p.id = interview_contacts.interview_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = interview_contacts.contact_id and q.user_id = (select auth.uid())))
    with check (exists (select 1 from public.interviews p
            where p.id = interview_contacts.interview_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = interview_contacts.contact_id and q.user_id = (select auth.uid())));
drop policy if exists "interview_contacts: owner of both ends deletes" on public.interview_contacts;
create policy "interview_contacts: owner of both ends deletes" on public.interview_contacts for delete to authenticated
    using (exists (select 1 from public.interviews p
            where p.id = interview_contacts.interview_id and p.user_id = (select auth.uid()))
        and exists (select 1 from public.contacts q
            where q.id = interview_contacts.contact_id and q.user_id = (select auth.uid())));
