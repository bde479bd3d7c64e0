#!/usr/bin/env bash
# End to end with a management server, from the programs in $1: makes a server deployment and
# starts vlt-server on a free loopback port, adds a company and a user with the admin command,
# provisions a server-linked client (edition 1) that logs in automatically through its login
# window under Xvfb, has it scan a folder through a remote scan request and waits until the
# server's database holds the user's logins, the search log and the scan period that the log
# sender delivered.
set -euo pipefail
bin=${1:?folder of the built programs}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
    pkill -f "$work/drive/.*/veltrana" 2>/dev/null || true
    pkill -f "$work/drive/.*/vltlog" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    sleep 0.5
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "e2e-server: $*" >&2
    echo "--- server log" >&2
    tail -20 "$work/serve.err" >&2 || true
    exit 1
}

export VLT_DRIVE_ROOT="$work/drive/" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
unset VLT_RUNTIME_DIR
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The server, its company and user. The password goes in on standard input only.
srv="$work/srv"
"$bin/vlt-server" init --dir "$srv" --host 127.0.0.1,localhost >/dev/null
"$bin/vlt-server" serve --dir "$srv" --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
for _ in $(seq 1 50); do
    grep -q '^listening on ' "$work/serve.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/serve.out")
[ -n "$port" ] || fail "the server did not start"
admin() { "$bin/vlt-server" admin --dir "$srv" "$@"; }
admin company add E2E "시험회사" >/dev/null
admin dept add E2E D01 "보안팀" >/dev/null
password="E2e-pass-$RANDOM$RANDOM"
printf '%s\n' "$password" | admin user add E2E tester "홍길동" --dept D01 >/dev/null
admin schedule add E2E daily 12 30 >/dev/null

# The client, logging in automatically with that user.
# shellcheck source=lib/programs.sh
. "$top/scripts/lib/programs.sh"
mapfile -t programs < <(vlt_program_args "$bin")
folder=$(VLT_AUTO_LOGIN_PW="$password" "$bin/vlt-provision" --edition 1 --data "$top/deploy" "${programs[@]}" \
    --server-host 127.0.0.1 --server-object /vlt --server-port "$port" --server-ca "$srv/vlt-server-ca.pem" \
    --company E2E --auto-login-id tester)

display=:$((200 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
"$folder/veltrana" >"$work/client.out" 2>&1 &

logged_in=
for _ in $(seq 1 150); do
    if [[ "$(admin logs count 2>/dev/null)" =~ ^user\ logs\ [1-9] ]]; then
        logged_in=1
        break
    fi
    sleep 0.2
done
[ -n "$logged_in" ] || fail "no login reached the server"
# The window shows once its start is through, a moment after the login.
shown=
for _ in $(seq 1 100); do
    if xwininfo -root -tree | grep -q '"Veltrana"'; then
        shown=1
        break
    fi
    sleep 0.2
done
[ -n "$shown" ] || fail "no main window after the login"
# The window's start fetched the schedule and reported this PC.
admin pc list E2E | grep -q "tester" || fail "no PC report reached the server: $(admin pc list E2E)"
grep -rqa "PCInfo Upload" "$VLT_DRIVE_ROOT" || fail "no trace of the PC report in $VLT_DRIVE_ROOT"
if grep -rqa -e "Schedule from server fail" -e "Schedule doesnt exist" "$VLT_DRIVE_ROOT"; then
    fail "the client could not fetch its scan schedule"
fi

# A scan of a folder with one planted resident number (valid checksum, not a real person), asked
# of the logged-in client the way the file manager's "scan with" entry asks it.
mkdir -p "$work/docs"
printf '주민등록번호: 900101-1234568\n' >"$work/docs/a.txt"
"$bin/vlt-shell-scan" "$work/docs" || fail "the client did not take the scan request"

# Completion wakes the log sender, which delivers the search log and the scan period at once.
for _ in $(seq 1 90); do
    counts=$(admin logs count 2>/dev/null)
    if [[ "$counts" =~ search\ logs\ [1-9][0-9]*,\ scan\ periods\ [1-9] ]]; then
        echo "e2e-server: logged in through the login window; the server holds: $counts"
        exit 0
    fi
    sleep 1
done
fail "the scan's records did not reach the server: $(admin logs count)"
