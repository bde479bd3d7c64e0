#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 chroot, starts the client from its desktop
# entry's Exec line under Xvfb as an ordinary user, checks that it comes up (its start-up trace
# ends and its main window appears), then removes the package with dpkg -r and checks that none
# of its files stayed. Needs root (debootstrap, chroot and mounts) and the network (the package's
# dependencies come from the Debian archive).
#
#   scripts/test-package.sh [PACKAGE]     (default: the one in build/package/)
#
# The minimal Debian 12 system and the downloaded archives are kept in $VLT_CHROOT_CACHE
# (default /var/cache/veltrana-test), so later runs start from the same clean system without
# downloading it again; every run unpacks a fresh copy and throws it away.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
built=("$top"/build/package/veltrana_*.deb)
deb=${1:-${built[-1]}}
[ -f "$deb" ] || { echo "test-package: no package; run scripts/package-deb.sh first" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "test-package: run as root (chroot and mounts)" >&2; exit 2; }
for tool in debootstrap unshare Xvfb xwininfo; do
    command -v "$tool" >/dev/null || { echo "test-package: missing $tool (scripts/install-deps.sh)" >&2; exit 2; }
done
mirror=${VLT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${VLT_CHROOT_CACHE:-/var/cache/veltrana-test}
base="$cache/bookworm-minbase.tar"
mkdir -p "$cache/archives/partial"

if [ ! -f "$base" ]; then
    echo "== test-package: making a minimal Debian 12 system (cached in $cache)"
    fresh=$(mktemp -d "$cache/debootstrap.XXXXXX")
    # The system's root folder: mktemp makes it private, and the user in it must reach /usr.
    chmod 755 "$fresh"
    debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$cache/debootstrap.log"
    tar --numeric-owner -C "$fresh" -cf "$base.part" .
    mv "$base.part" "$base"
    rm -rf "$fresh"
fi

work=$(mktemp -d /var/tmp/veltrana-package-test.XXXXXX)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    # The chroot's mounts lived in the test's own mount namespace and ended with it.
    if ! findmnt -rn -o TARGET | grep -q "^$work"; then
        rm -rf "$work"
    fi
}
trap cleanup EXIT
root="$work/root"
mkdir "$root"
tar --numeric-owner -C "$root" -xf "$base"
chmod 755 "$root"
cp "$deb" "$root/tmp/veltrana.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"

number=$((90 + RANDOM % 100))
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do
    [ -S "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
done

# Runs in a mount and PID namespace of its own: the mounts and every process started in the
# chroot end with it.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
root=$1 cache=$2 number=$3
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== test-package: installing the package and its dependencies"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/veltrana.deb >/dev/null
in_root dpkg -L veltrana | sort >"$root/../files"

exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/veltrana.desktop")
[ -n "$exec_line" ] || { echo "test-package: the desktop entry has no Exec line" >&2; exit 1; }
in_root useradd --create-home user
mkdir -m 700 "$root/tmp/run-user" && chroot "$root" chown user:user /tmp/run-user

echo "== test-package: starting \"$exec_line\" from the desktop entry under Xvfb"
chroot --userspec=user:user "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/user \
    XDG_RUNTIME_DIR=/tmp/run-user DISPLAY=":$number" LANG=C.UTF-8 sh -c "exec $exec_line" \
    >"$root/../client.out" 2>&1 &
client=$!
trace="$root/home/user/.local/share/veltrana-drive/ProgramData/veltrana/Single/Log/Debug_Thread0.log"
for _ in $(seq 1 150); do
    grep -q '17-END' "$trace" 2>/dev/null && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.2
done
status=0
if ! grep -q '17-END' "$trace" 2>/dev/null; then
    echo "test-package: the client did not finish its start-up; its output:" >&2
    cat "$root/../client.out" >&2
    status=1
elif ! DISPLAY=":$number" xwininfo -root -tree | grep -q '"Veltrana - U"'; then
    echo "test-package: no main window captioned \"Veltrana - U\"" >&2
    status=1
fi
kill "$client" 2>/dev/null || true
wait "$client" 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"
echo "test-package: the client started from the desktop entry and traced its start-up"

echo "== test-package: removing the package"
in_root dpkg -r veltrana >/dev/null
# "config-files": removed, with only its postrm kept for a purge (the package has no conffiles).
state=$(in_root dpkg-query -W -f='${db:Status-Status}' veltrana 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ] && [ "$state" != config-files ]; then
    echo "test-package: dpkg still lists the package ($state)" >&2
    exit 1
fi
left=()
while read -r path; do
    # Folders the package shares with others (/usr, /usr/share/icons/...) stay; its own go.
    if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
        case $path in
        */veltrana) left+=("$path") ;;
        esac
    elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
        left+=("$path")
    fi
done <"$root/../files"
if [ "${#left[@]}" -gt 0 ]; then
    echo "test-package: left behind by dpkg -r: ${left[*]}" >&2
    exit 1
fi
echo "test-package: dpkg -r removed every file of the package"
INSIDE

start=$(date +%s)
unshare --mount --pid --fork --propagation private bash "$work/inside.sh" "$root" "$cache" "$number"
echo "test-package: passed in $(($(date +%s) - start)) s"
