-- notification_settings.phone_verified belongs to the backend. For every caller but the service
-- role, a write stores true only while phone_number is the caller's confirmed phone in auth.users
-- (as typed, with or without "+" and the blanks, "(", ")", "-" or "." between the digits), and false
-- otherwise, so a changed number drops the mark. The number is confirmed through the auth service's
-- phone change (PUT /auth/v1/user with "phone", then POST /auth/v1/verify with type "phone_change").

create or replace function public.notification_settings_phone_verified() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
    if auth.role() = 'service_role' then
        return new;
    end if;
    new.phone_verified := coalesce(new.phone_number ~ '^\s*\+?[0-9 ().-]*[0-9][0-9 ().-]*$', false)
        and exists (
            select 1
            from auth.users u
            where u.id = new.user_id
              and u.phone_confirmed_at is not null
              and u.phone = regexp_replace(new.phone_number, '[^0-9]', '', 'g')
        );
    return new;
end
$$;
revoke all on function public.notification_settings_phone_verified() from public, anon, authenticated;

create or replace trigger notification_settings_phone_verified
    before insert or update on public.notification_settings
    for each row execute function public.notification_settings_phone_verified();
