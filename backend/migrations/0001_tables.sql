-- Tables, keys, defaults and indexes of every record the application keeps.
--
-- Time columns: what the application stamps or writes as local wall-clock time is
-- `timestamp without time zone` (or `date` for profile entries); `scheduled_at` and the
-- stamps the database fills itself are `timestamptz`.
--
-- Deleting a company removes everything recorded at it (actions, activity, applications,
-- interviews, offers, contact links). Attachments point at their record without a foreign
-- key, so their rows stay and account deletion can still find the stored files.

create table if not exists public.companies (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    industry text,
    size text,
    location text,
    website text,
    glassdoor_url text,
    notes text,
    status text,
    interest_level integer,
    current_round text,
    contact_origin text,
    created_at timestamp not null default now(),
    updated_at timestamp not null default now()
);
create index if not exists companies_user_id_idx on public.companies (user_id);

create table if not exists public.contacts (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    email text,
    phone text,
    linkedin_url text,
    role text,
    job_title text,
    notes text
);
create index if not exists contacts_user_id_idx on public.contacts (user_id);

create table if not exists public.company_contacts (
    company_id uuid not null references public.companies (id) on delete cascade,
    contact_id uuid not null references public.contacts (id) on delete cascade,
    primary key (company_id, contact_id)
);
create index if not exists company_contacts_contact_id_idx on public.company_contacts (contact_id);

create table if not exists public.applications (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company_id uuid references public.companies (id) on delete cascade,
    role_title text,
    job_url text,
    source text,
    status text,
    applied_at timestamp,
    created_at timestamp not null default now()
);
create index if not exists applications_user_id_idx on public.applications (user_id);
create index if not exists applications_company_id_idx on public.applications (company_id);

create table if not exists public.interviews (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company_id uuid not null references public.companies (id) on delete cascade,
    application_id uuid references public.applications (id) on delete set null,
    scheduled_at timestamptz,
    format text,
    round text,
    notes text,
    outcome text,
    audio_storage_path text,
    transcript text,
    ai_analysis jsonb,
    created_at timestamp not null default now()
);
create index if not exists interviews_user_id_idx on public.interviews (user_id);
create index if not exists interviews_company_id_idx on public.interviews (company_id);
create index if not exists interviews_application_id_idx on public.interviews (application_id);

create table if not exists public.interview_contacts (
    interview_id uuid not null references public.interviews (id) on delete cascade,
    contact_id uuid not null references public.contacts (id) on delete cascade,
    primary key (interview_id, contact_id)
);
create index if not exists interview_contacts_contact_id_idx on public.interview_contacts (contact_id);

create table if not exists public.offers (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company_id uuid references public.companies (id) on delete cascade,
    role_title text,
    base_salary numeric,
    bonus numeric,
    equity text,
    benefits_notes text,
    deadline timestamp,
    status text,
    created_at timestamp not null default now()
);
create index if not exists offers_user_id_idx on public.offers (user_id);
create index if not exists offers_company_id_idx on public.offers (company_id);

create table if not exists public.action_items (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company_id uuid references public.companies (id) on delete cascade,
    title text not null,
    description text,
    due_date timestamp,
    priority text,
    completed boolean default false,
    completed_at timestamp,
    auto_generated boolean default false,
    trigger_event text,
    created_at timestamp not null default now()
);
create index if not exists action_items_user_id_idx on public.action_items (user_id);
create index if not exists action_items_company_id_idx on public.action_items (company_id);

create table if not exists public.activity_log (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company_id uuid references public.companies (id) on delete cascade,
    type text not null,
    description text,
    occurred_at timestamptz not null default now(),
    related_record_type text,
    related_record_id uuid,
    metadata jsonb,
    source text,
    annotation text
);
create index if not exists activity_log_user_id_idx on public.activity_log (user_id);
create index if not exists activity_log_company_id_idx on public.activity_log (company_id);

create table if not exists public.attachments (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    record_type text not null,
    record_id uuid not null,
    file_name text not null,
    file_url text not null,
    file_size bigint,
    mime_type text,
    created_at timestamptz not null default now()
);
create index if not exists attachments_user_id_idx on public.attachments (user_id);
create index if not exists attachments_record_idx on public.attachments (record_type, record_id);

create table if not exists public.profiles (
    id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
    full_name text,
    email text not null default '',
    phone text,
    location text,
    linkedin_url text,
    summary text,
    target_roles text[] not null default '{}',
    created_at timestamp not null default now(),
    updated_at timestamp not null default now(),
    interview_prep_seeded boolean not null default false
);

create table if not exists public.job_history (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    company text,
    title text,
    start_date date,
    end_date date,
    current boolean default false,
    description text,
    achievements text[] default '{}',
    order_index integer default 0
);
create index if not exists job_history_user_id_idx on public.job_history (user_id);

create table if not exists public.education (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    institution text,
    degree text,
    field_of_study text,
    start_year integer,
    end_year integer,
    gpa text
);
create index if not exists education_user_id_idx on public.education (user_id);

create table if not exists public.skills (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    level text,
    category text
);
create index if not exists skills_user_id_idx on public.skills (user_id);

create table if not exists public.certifications (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text,
    issuer text,
    date_earned date,
    expiry_date date,
    url text
);
create index if not exists certifications_user_id_idx on public.certifications (user_id);

create table if not exists public.volunteer_work (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    organization text,
    role text,
    start_date date,
    end_date date,
    current boolean default false,
    description text
);
create index if not exists volunteer_work_user_id_idx on public.volunteer_work (user_id);

create table if not exists public.resumes (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    title text,
    target_company text,
    target_role text,
    job_description text,
    company_context text,
    content text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index if not exists resumes_user_id_idx on public.resumes (user_id);

create or replace function public.resumes_touch_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    new.updated_at := now();
    return new;
end
$$;
revoke all on function public.resumes_touch_updated_at() from public, anon, authenticated;

create or replace trigger resumes_touch_updated_at
    before update on public.resumes
    for each row execute function public.resumes_touch_updated_at();

create table if not exists public.interview_questions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    prompt text not null,
    category text default 'general',
    position integer default 0
);
create index if not exists interview_questions_user_id_idx on public.interview_questions (user_id);

create table if not exists public.interview_answers (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    question_id uuid not null references public.interview_questions (id) on delete cascade,
    variant_label text default 'Default',
    format text default 'text',
    content text,
    situation text,
    task text,
    action text,
    result text,
    tags text[] default '{}',
    is_default boolean default false,
    position integer default 0
);
create index if not exists interview_answers_user_id_idx on public.interview_answers (user_id);
create index if not exists interview_answers_question_id_idx on public.interview_answers (question_id);

create table if not exists public.notification_settings (
    user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
    system_notifications_enabled boolean default true,
    sms_enabled boolean default false,
    phone_number text,
    phone_verified boolean default false,
    quiet_hours_start text default '21:00',
    quiet_hours_end text default '08:00',
    interview_reminder_lead_times integer[] default '{60,1440}',
    action_due_reminder_days integer default 1,
    follow_up_nudge_days integer default 7,
    offer_deadline_reminder_days integer default 2,
    per_type_settings jsonb
);
