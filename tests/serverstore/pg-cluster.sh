#!/bin/sh
# Starts or stops a throw-away PostgreSQL cluster for the storage tests.
#   pg-cluster.sh start <state-file> <conninfo-file>
#   pg-cluster.sh stop  <state-file> <conninfo-file>
# The cluster lives in a fresh temporary folder, listens only on a Unix socket in that folder and
# is trusted for its one local user, so several build trees can each run their own at once.
set -eu

action=$1
state=$2
conninfo=$3

bin=${VLT_PG_BIN:-}
if [ -z "$bin" ]; then
    for candidate in /usr/lib/postgresql/*/bin; do
        [ -x "$candidate/initdb" ] && bin=$candidate
    done
fi
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "pg-cluster: no PostgreSQL server programs found (install Debian's postgresql package)" >&2
    exit 1
fi

# Why: initdb and postgres refuse to run as root; CI runs as root, so the cluster belongs to the
# postgres account there.
if [ "$(id -u)" -eq 0 ]; then
    as_owner() { runuser -u postgres -- "$@"; }
else
    as_owner() { "$@"; }
fi

stop_cluster() {
    if [ -f "$state" ]; then
        dir=$(cat "$state")
        if [ -n "$dir" ] && [ -d "$dir" ]; then
            as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
            rm -rf "$dir"
        fi
        rm -f "$state"
    fi
    rm -f "$conninfo"
}

case "$action" in
start)
    stop_cluster
    # Why: /tmp keeps the socket path short (Unix sockets allow about 100 bytes) and reachable by
    # the postgres account.
    dir=$(mktemp -d /tmp/vlt-pg.XXXXXX)
    echo "$dir" >"$state"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir"
    fi
    as_owner "$bin/initdb" -D "$dir/data" -U vlt -A trust -E UTF8 --no-locale --no-sync >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $dir -c fsync=off -c max_connections=50" start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    as_owner "$bin/createdb" -h "$dir" -U vlt vlt_test
    printf 'host=%s user=vlt dbname=vlt_test\n' "$dir" >"$conninfo.tmp"
    mv "$conninfo.tmp" "$conninfo"
    echo "pg-cluster: started in $dir"
    ;;
stop)
    stop_cluster
    echo "pg-cluster: stopped"
    ;;
*)
    echo "usage: pg-cluster.sh start|stop <state-file> <conninfo-file>" >&2
    exit 2
    ;;
esac
