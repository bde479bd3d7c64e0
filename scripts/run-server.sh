#!/usr/bin/env bash
# Sets up and runs the management server: installs what is missing, builds vlt-server, makes the
# deployment's certificate authority and server certificate on the first run, and serves with the
# embedded SQLite database.
#
#   scripts/run-server.sh [--dir DIR] [--host NAME[,NAME...]] [--listen ADDR:PORT]
#
# DIR defaults to ~/.local/share/vlt-server; --host names the server certificate is made for
# (default: localhost,127.0.0.1 and this machine's name); --listen defaults to 127.0.0.1:9900.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

dir="${XDG_DATA_HOME:-$HOME/.local/share}/vlt-server"
hosts="localhost,127.0.0.1,$(hostname)"
listen=()
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir=$2; shift 2 ;;
    --host) hosts=$2; shift 2 ;;
    --listen) listen=(--listen "$2"); shift 2 ;;
    *) echo "run-server: unknown option $1" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vlt-server

server="$top/build/release/bin/vlt-server"
if [ ! -e "$dir/vlt-server-ca.pem" ]; then
    mkdir -p "$dir"
    "$server" init --dir "$dir" --host "$hosts"
fi
echo "Server folder: $dir (clients are provisioned with --server-ca $dir/vlt-server-ca.pem)"
exec "$server" serve --dir "$dir" "${listen[@]}"
