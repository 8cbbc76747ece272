#!/usr/bin/env bash
# The persistent local backend of scripts/local-backend (what scripts/run starts), over a folder of its
# own, with HOME elsewhere: data, sessions and the port outlive stops and kills, migrations reach old
# data, runs share the backend, and nothing but a deliberate delete-data removes it.
#   test_persistent_backend.sh SOURCE_DIR SERVER_BIN
set -euo pipefail

src="$(realpath "${1:?}")"
server="$(realpath "${2:?}")"
lb="$src/scripts/local-backend"

# the real persistent folder, which must stay as it is
real_default="${XDG_DATA_HOME:-${HOME:-/nonexistent}/.local/share}/vorlin/local-backend"
snapshot() { [ -d "$real_default" ] && ls -la --time-style=full-iso "$real_default" 2>/dev/null || echo none; }
real_before="$(snapshot)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vorlin-persistent.XXXXXX")"
export HOME="$work/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"
dir="$work/backend"
mig="$work/migrations"
mkdir -p "$mig"
cp "$src"/backend/migrations/*.sql "$mig/"
# the newest migration comes later, over a store that holds rows
newest="$(find "$mig" -name '*.sql' | sort | tail -n 1)"
mv "$newest" "$work/"
helpers=()

cleanup() {
    local p
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -f "$dir/persistent" ]; then
        rm -f "$dir/runs"
        "$lb" delete-data --dir "$dir" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$dir/server.log" ] && tail -n 20 "$dir/server.log" >&2
    exit 1
}
step() { echo "--- $*"; }

start() { "$lb" start --persistent --dir "$dir" --server "$server" --migrations "$mig" "$@"; }
stop() { "$lb" stop --persistent --dir "$dir" "$@"; }

load_env() {
    # shellcheck disable=SC1091
    . "$dir/env"
    url="$VORLIN_BACKEND_URL"
    key="$VORLIN_BACKEND_ANON_KEY"
}

pgbin() {
    local d
    d="/usr/lib/postgresql/$(cat "$dir/pg-version")/bin"
    if [ -x "$d/psql" ]; then echo "$d"; else dirname "$(command -v psql)"; fi
}

sql() {
    PGOPTIONS="-c client_min_messages=warning" "$(pgbin)/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$(cat "$dir/socket-dir")" -p 5432 -U postgres \
        -d "${DB:-postgres}" "$@"
}

# http METHOD PATH [BODY] [TOKEN]: the answer's code in $status, its body in $body
http() {
    local out
    status=000
    body=""
    out="$(curl -sS -m 30 -X "$1" "$url$2" -H "apikey: $key" -H "Content-Type: application/json" \
        -H "Authorization: Bearer ${4:-$key}" ${3:+--data "$3"} -w '\n%{http_code}')" || return 0
    status="${out##*$'\n'}"
    body="${out%$'\n'*}"
}

field() { grep -o "\"$1\":\"[^\"]*\"" | head -n 1 | cut -d'"' -f4; }

answers() { curl -s -m 5 -o /dev/null "$url/auth/v1/health"; }

sign_in() {
    http POST "/auth/v1/token?grant_type=password" "{\"email\":\"$email\",\"password\":\"$password\"}"
    [ "$status" = 200 ] || fail "sign-in answered $status: $body"
    token="$(field access_token <<<"$body")"
    [ -n "$token" ] || fail "sign-in gave no token"
}

refresh() {
    http POST "/auth/v1/token?grant_type=refresh_token" "{\"refresh_token\":\"$refresh_token\"}"
    [ "$status" = 200 ] || fail "the refresh token from before answered $status: $body"
    refresh_token="$(field refresh_token <<<"$body")"
    token="$(field access_token <<<"$body")"
}

add_company() {
    http POST /rest/v1/companies "{\"name\":\"$1\"}" "$token"
    [ "$status" = 201 ] || fail "adding $1 answered $status"
}

expect_companies() {
    http GET "/rest/v1/companies?select=name&order=name" "" "$token"
    [ "$status" = 200 ] || fail "reading companies answered $status"
    [ "$(tr -d " \n" <<<"$body")" = "$1" ] || fail "companies are $body, expected $1"
}

# signs in with the password, refreshes the token from before and finds the companies
expect_kept() {
    load_env
    [ "$url" = "$first_url" ] || fail "the backend moved from $first_url to $url"
    refresh
    sign_in
    expect_companies "$1"
}

server_pid() { cat "$dir/server.pid"; }
pg_up() { "$(pgbin)/pg_ctl" -D "$(cat "$dir/pgbase")/pg" status >/dev/null 2>&1; }
base() { cat "$dir/pgbase"; }
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

step "a folder holding other files is not taken"
mkdir -p "$work/other"
echo keep >"$work/other/notes.txt"
"$lb" start --persistent --dir "$work/other" --server "$server" >/dev/null 2>&1 && fail "a full folder was taken"
"$lb" delete-data --dir "$work/other" >/dev/null 2>&1 && fail "delete-data took a folder that is no backend"
[ "$(cat "$work/other/notes.txt")" = keep ] || fail "the other folder's files changed"

step "first start creates a durable cluster"
start >"$work/out" || fail "first start failed"
load_env
first_url="$url"
[ "$(sql -c 'show fsync')" = on ] || fail "fsync is off"
[ "$(sql -c 'show synchronous_commit')" = on ] || fail "synchronous_commit is off"
[ "$(sql -c 'show full_page_writes')" = on ] || fail "full_page_writes is off"
files="$(find "$mig" -name '*.sql' | wc -l)"
[ "$(sql -c 'select count(*) from vorlin_meta.applied_migrations')" = "$files" ] ||
    fail "not every migration is recorded"
for role in anon authenticated; do
    [ "$(sql -c "select has_schema_privilege('$role', 'vorlin_meta', 'usage')")" = f ] ||
        fail "$role may use vorlin_meta"
done
if [ "$(id -u)" -eq 0 ]; then
    [[ "$(base)" == /var/lib/vorlin/local-backend-0-* ]] || fail "the cluster went to $(base)"
    [ "$(stat -c %U:%a "$(base)")" = postgres:700 ] || fail "$(base) is not postgres's alone"
fi
[ "$(cat "$dir/port")" = "${url##*:}" ] || fail "the port is not recorded"

step "sign up and write"
email="keeper@example.com"
password="a-long-password-1"
http POST /auth/v1/signup "{\"email\":\"$email\",\"password\":\"$password\"}"
[ "$status" = 200 ] || fail "sign-up answered $status: $body"
token="$(field access_token <<<"$body")"
refresh_token="$(field refresh_token <<<"$body")"
add_company Acme

step "the newest migration keeps every row of a store made before it"
http POST /rest/v1/contacts '{"name":"Dana"}' "$token"
[ "$status" = 201 ] || fail "adding a contact answered $status"
sql -c "insert into public.company_contacts select c.id, k.id from public.companies c, public.contacts k"
rows() {
    local t
    for t in companies contacts company_contacts activity_log; do
        sql -c "select '$t', count(*), md5(coalesce(string_agg(r::text, ',' order by r::text), '')) from public.$t r"
    done
}
rows_before="$(rows)"
stop >/dev/null
mv "$work/$(basename "$newest")" "$mig/"
start >/dev/null || fail "start with the newest migration failed"
[ "$(rows)" = "$rows_before" ] || fail "the rows changed: $(rows) instead of $rows_before"
files=$((files + 1))
[ "$(sql -c 'select count(*) from vorlin_meta.applied_migrations')" = "$files" ] ||
    fail "the newest migration is not recorded"
# every table with a user_id and an id has an index that starts with both
missing="$(sql -c "select string_agg(c.table_name, ' ') from information_schema.columns c
    join information_schema.columns i on i.table_schema = c.table_schema and i.table_name = c.table_name
        and i.column_name = 'id'
    where c.table_schema = 'public' and c.column_name = 'user_id'
      and not exists (select 1 from pg_indexes x where x.schemaname = 'public' and x.tablename = c.table_name
          and x.indexdef like '%(user_id, id)%')")"
[ -z "$missing" ] || fail "no (user_id, id) index on: $missing"

step "stop and start again"
stop >/dev/null
answers && fail "the server still answers after stop"
pg_up && fail "PostgreSQL still runs after stop"
start >/dev/null || fail "start after stop failed"
expect_kept '[{"name":"Acme"}]'

step "a killed server"
kill -KILL "$(server_pid)"
sleep 0.5
start >/dev/null || fail "start after a killed server failed"
expect_kept '[{"name":"Acme"}]'
add_company Beta

step "a killed PostgreSQL"
kill -KILL "$(head -n 1 "$(base)/pg/postmaster.pid")"
sleep 1
start >/dev/null || fail "start after a killed PostgreSQL failed"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "both killed"
kill -KILL "$(server_pid)" "$(head -n 1 "$(base)/pg/postmaster.pid")"
sleep 1
start >/dev/null || fail "start after both were killed failed"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "a stop after PostgreSQL was killed"
kill -KILL "$(head -n 1 "$(base)/pg/postmaster.pid")"
sleep 1
began=$SECONDS
stop >/dev/null
[ $((SECONDS - began)) -lt 60 ] || fail "the stop waited for a PostgreSQL that was gone"
start >/dev/null || fail "start after a stop of a killed PostgreSQL failed"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "a different e-mail confirmation choice restarts the server on the same data"
before="$(server_pid)"
start --confirm-email >"$work/out" || fail "start with --confirm-email failed"
[ "$(server_pid)" != "$before" ] || fail "the server was not restarted"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'
http POST /auth/v1/signup '{"email":"waits@example.com","password":"a-long-password-2"}'
[ "$status" = 200 ] && [ -z "$(field access_token <<<"$body")" ] || fail "a sign-up did not wait for its mail"
before="$(server_pid)"
start >/dev/null || fail "start without --confirm-email failed"
[ "$(server_pid)" != "$before" ] || fail "the server was not restarted back"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "a start over a running backend keeps it"
before="$(server_pid)"
start >"$work/out" || fail "a second start failed"
grep -q "already running" "$work/out" || fail "a second start did not say it was running"
[ "$(server_pid)" = "$before" ] || fail "a second start replaced the server"

step "the throw-away commands leave the data alone"
"$lb" start --dir "$dir" --server "$server" >/dev/null 2>&1 && fail "a throw-away start took the folder"
"$lb" stop --dir "$dir" >/dev/null
[ -f "$dir/persistent" ] && [ -s "$dir/jwt-secret" ] || fail "a throw-away stop removed the data"
start >/dev/null || fail "start after a throw-away stop failed"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

if command -v perl >/dev/null 2>&1; then
    step "a taken port: another one, said so"
    port="$(cat "$dir/port")"
    stop >/dev/null
    perl -MIO::Socket::INET -e 'my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $ARGV[0],
        Listen => 1, ReuseAddr => 1) or exit 1; sleep 600' "$port" &
    holder=$!
    helpers+=("$holder")
    # listening once a connection is no longer refused
    for _ in $(seq 1 100); do
        rc=0
        curl -s -m 1 -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null || rc=$?
        [ "$rc" -ne 7 ] && break
        sleep 0.1
    done
    start >"$work/out" || fail "start with the port taken failed"
    grep -q "port $port is taken" "$work/out" || fail "a taken port was not said: $(cat "$work/out")"
    load_env
    [ "${url##*:}" != "$port" ] && [ "$(cat "$dir/port")" = "${url##*:}" ] || fail "the new port is not kept"
    first_url="$url"
    expect_kept '[{"name":"Acme"},{"name":"Beta"}]'
    kill "$holder"
fi

step "a database with no record gets every migration once more"
sql -c "drop schema vorlin_meta cascade"
start >/dev/null || fail "start without a record failed"
[ "$(sql -c 'select count(*) from vorlin_meta.applied_migrations')" = "$files" ] ||
    fail "the migrations were not recorded again"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "each migration applies twice over a fresh database"
sql -c "create database twice"
DB=twice sql -f "$src/backend/local/bootstrap.sql" >/dev/null
for f in "$mig"/*.sql; do
    DB=twice sql -f "$f" >/dev/null 2>"$work/err" || fail "$(basename "$f") failed: $(cat "$work/err")"
    DB=twice sql -f "$f" >/dev/null 2>"$work/err" || fail "$(basename "$f") failed again: $(cat "$work/err")"
done
sql -c "drop database twice"

step "a new migration is applied once"
cat >"$mig/9000_probe.sql" <<'EOF'
create schema if not exists probe;
create table if not exists probe.runs (n integer);
insert into probe.runs values (1);
EOF
stop >/dev/null
start >/dev/null || fail "start with a new migration failed"
start >/dev/null || fail "a second start with the new migration failed"
stop >/dev/null
start >/dev/null || fail "a third start with the new migration failed"
[ "$(sql -c 'select count(*) from probe.runs')" = 1 ] || fail "the new migration did not run exactly once"
[ "$(sql -c "select count(*) from vorlin_meta.applied_migrations where name = '9000_probe.sql'")" = 1 ] ||
    fail "the new migration is not recorded"

step "a failing migration changes nothing and names itself"
cat >"$mig/9001_broken.sql" <<'EOF'
insert into probe.runs values (2);
create table probe.half (n integer);
select 1 / 0;
EOF
stop >/dev/null
start >"$work/out" 2>&1 && fail "a start with a failing migration succeeded"
grep -q "9001_broken.sql" "$work/out" || fail "the failure does not name the file: $(cat "$work/out")"
grep -q "division by zero" "$work/out" || fail "the failure does not show the error: $(cat "$work/out")"
answers && fail "the server was started over a failed migration"
rm "$mig/9001_broken.sql"
start >/dev/null || fail "start after the failing migration was removed failed"
[ "$(sql -c 'select count(*) from probe.runs')" = 1 ] || fail "the failed migration left rows"
[ "$(sql -c "select count(*) from pg_tables where schemaname = 'probe' and tablename = 'half'")" = 0 ] ||
    fail "the failed migration left a table"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "a changed migration stops the start"
echo "-- edited" >>"$mig/9000_probe.sql"
stop >/dev/null
start >"$work/out" 2>&1 && fail "a start with an edited migration succeeded"
grep -q "9000_probe.sql was changed" "$work/out" || fail "the change is not named: $(cat "$work/out")"
sed -i '$d' "$mig/9000_probe.sql"
start >/dev/null || fail "start after the edit was undone failed"
[ "$(sql -c 'select count(*) from probe.runs')" = 1 ] || fail "the edited migration ran again"

step "PostgreSQL of the folder's version missing"
stop >/dev/null
version="$(cat "$dir/pg-version")"
as_owner sh -c "echo 99 >'$(base)/pg/PG_VERSION'"
echo 99 >"$dir/pg-version"
start >"$work/out" 2>&1 && fail "a start without the folder's PostgreSQL succeeded"
grep -q "PostgreSQL 99" "$work/out" && grep -q pg_dump "$work/out" ||
    fail "the message does not name the version and the dump: $(cat "$work/out")"
[ "$(cat "$(base)/pg/PG_VERSION")" = 99 ] && [ -d "$(base)/pg/base" ] || fail "the cluster was touched"
as_owner sh -c "echo $version >'$(base)/pg/PG_VERSION'"
echo "$version" >"$dir/pg-version"
start >/dev/null || fail "start with the version back failed"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'
stop >/dev/null

step "two runs share one backend"
sleep 600 &
run_a=$!
sleep 600 &
run_b=$!
helpers+=("$run_a" "$run_b")
# both at the same moment: one waits for the other and finds its backend
start --register "$run_a" >"$work/out-a" 2>&1 &
start_a=$!
start --register "$run_b" >"$work/out-b" 2>&1 &
start_b=$!
wait "$start_a" || fail "the first run's start failed: $(cat "$work/out-a")"
wait "$start_b" || fail "the second run's start failed: $(cat "$work/out-b")"
[ "$(cat "$work/out-a" "$work/out-b" | grep -c "already running")" = 1 ] ||
    fail "two starts at once did not share one backend"
[ "$(wc -l <"$dir/runs")" = 2 ] || fail "not both runs are recorded"
stop --unregister "$run_b" >/dev/null
answers || fail "the second run's exit stopped the first run's backend"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'
"$lb" delete-data --dir "$dir" >/dev/null 2>&1 && fail "delete-data ran under a live run"
stop --unregister "$run_a" >/dev/null
answers && fail "the last run's exit left the backend running"
pg_up && fail "the last run's exit left PostgreSQL running"

step "a run that died does not keep the backend"
sleep 600 &
run_c=$!
helpers+=("$run_c")
start --register "$run_c" >/dev/null || fail "start for a run failed"
kill "$run_c"
wait "$run_c" 2>/dev/null || true
start --register "$run_b" >/dev/null || fail "start for another run failed"
stop --unregister "$run_b" >/dev/null
answers && fail "a dead run kept the backend running"

step "a run that found the backend running by hand leaves it running"
start >/dev/null || fail "the hand start failed"
start --register "$run_a" >/dev/null || fail "start for a run failed"
stop --unregister "$run_a" >/dev/null
answers || fail "a run stopped the backend started by hand"
expect_kept '[{"name":"Acme"},{"name":"Beta"}]'

step "delete-data says what it deletes and deletes it"
cluster="$(base)"
"$lb" delete-data --dir "$dir" >"$work/out" || fail "delete-data failed"
grep -q "deleting $dir" "$work/out" && grep -q "every account and record" "$work/out" ||
    fail "delete-data does not say what it deletes: $(cat "$work/out")"
[ ! -e "$dir" ] && [ ! -e "$cluster" ] || fail "delete-data left data behind"
answers && fail "the backend still answers after delete-data"

step "nothing was written into a default folder"
[ ! -e "$HOME/.local/share/vorlin" ] || fail "the test's HOME got a vorlin folder"
[ "$(snapshot)" = "$real_before" ] || fail "the real persistent folder changed"
echo "PASS"
