#!/usr/bin/env bash
# Proves the README's two commands on a fresh Debian 13 ("trixie") machine: a new user with only
# git, sudo and ca-certificates on a minimal Debian 13 clones the repository and runs
# scripts/build.sh, then scripts/test.sh, and this prints how each went.
#
#   scripts/debian13.sh [--keep-base | --rebuild-base] [--only build|test|ardour-under-load]
#                       [--with-ardour-under-load] [--prepare-only]
#
# The Debian 13 root is made with debootstrap --variant=minbase (plus git, sudo and
# ca-certificates) from the Debian mirror this machine already uses, and kept as the base for
# later runs (remade when its stamp is missing, or with --rebuild-base). Every run works in a
# fresh copy of the base: /proc, /sys, /dev, /dev/pts and a /dev/shm are mounted into it, a user
# "builder" with passwordless sudo is made, and the host checkout's committed HEAD is cloned into
# ~builder/tessavore (uncommitted changes are not part of the proof). Then, as that user, in a
# login shell with LANG=C.UTF-8, scripts/build.sh and scripts/test.sh run one after the other,
# each timed and logged. Last comes a summary: the Debian and gcc versions in the root, the time
# and exit code of each command, and CTest's closing lines with its failed and skipped tests.
# Everything mounted is unmounted on any exit.
#
# Under ${TESSAVORE_BUILD_DIR:-build}/debian13/:
#   base/, base.complete   the minbase root and its stamp
#   run/root/              the last run's copy, kept for inspection until the next run
#   run/build.log, run/test.log, run/summary.txt
#
# --only build (or test) runs that command alone; --prepare-only stops before either runs, after
# checking the user, sudo and the clone. --with-ardour-under-load runs scripts/ardour-under-load.sh
# after the two (each Ardour test 20 times while a build loads every core; 1 to 2 hours more), and
# the summary gives its pass counts. The exit code is non-zero when a command failed.
#
# Time: the base takes a few minutes once. Everything else is a brand-new machine's: apt installs
# every package, ccache starts empty, JUCE is fetched again; a cold run takes about 30-45 minutes
# on two cores, most of it the builds (build.sh about 12, test.sh about 30). It needs about 8 GB
# of disk. Runs as root (through sudo otherwise). The root shares this machine's network, so its
# xvfb-run can collide with X servers that tests on the host start at the same time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSAVORE_BUILD_DIR:-$root/build}"

rebuild_base=0
only=""
prepare_only=0
with_load=0
while [ $# -gt 0 ]; do
    case "$1" in
        --keep-base) rebuild_base=0 ;;
        --rebuild-base) rebuild_base=1 ;;
        --only) only="${2:-}"; shift ;;
        --only=*) only="${1#--only=}" ;;
        --prepare-only) prepare_only=1 ;;
        --with-ardour-under-load) with_load=1 ;;
        -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
        *) echo "debian13: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
case "$only" in
    "") steps=(build test) ;;
    build|test|ardour-under-load) steps=("$only") ;;
    *) echo "debian13: --only takes build, test or ardour-under-load" >&2; exit 2 ;;
esac
if [ "$with_load" -eq 1 ] && [ -z "$only" ]; then steps+=(ardour-under-load); fi

if [ "$(id -u)" -ne 0 ]; then
    exec sudo env TESSAVORE_BUILD_DIR="$build" bash "$0" "$@"
fi

source "$root/scripts/debian-mirror.sh"

suite=trixie
include=git,sudo,ca-certificates
user=builder
home="/home/$user"
# What the base is made of: a base made otherwise is made again.
base_key="$suite minbase $include"

mkdir -p "$build"
work="$(realpath "$build")/debian13"
base="$work/base"
stamp="$work/base.complete"
run="$work/run"
rootfs="$run/root"
mkdir -p "$work"

exec 9> "$work/.lock"
if ! flock -n 9; then
    echo "debian13: another run is using $work" >&2
    exit 1
fi

# The mount points under a folder, deepest first (mountinfo escapes blanks and backslashes).
mounts_under() {
    awk -v dir="$1/" '{
        m = $5
        gsub(/\\040/, " ", m); gsub(/\\011/, "\t", m); gsub(/\\012/, "\n", m); gsub(/\\134/, "\\", m)
        if (index(m, dir) == 1) print m
    }' /proc/self/mountinfo | sort -r
}

# Unmounts everything under a folder: politely first, lazily as the last resort. Fails when
# anything is still mounted there.
unmount_under() {
    local dir=$1 m
    for _ in 1 2 3; do
        [ -z "$(mounts_under "$dir")" ] && return 0
        while IFS= read -r m; do umount "$m" 2> /dev/null || true; done < <(mounts_under "$dir")
    done
    while IFS= read -r m; do umount -l "$m" || true; done < <(mounts_under "$dir")
    if [ -n "$(mounts_under "$dir")" ]; then
        echo "debian13: still mounted under $dir:" >&2
        mounts_under "$dir" >&2
        return 1
    fi
}

# Removes a root, never while anything is mounted inside it (rm would walk into /dev or /sys).
remove_root() {
    unmount_under "$1"
    rm -rf --one-file-system "$1"
}

# Also the base's: an interrupted debootstrap leaves its own mounts there.
cleanup() {
    local dir
    for dir in "$rootfs" "$base"; do
        unmount_under "$dir" || echo "debian13: could not unmount everything under $dir" >&2
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fmt_secs() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The host's tools, installed the way scripts/setup.sh installs the build's.
if ! dpkg-query -W -f='${Status}' debootstrap 2> /dev/null | grep -q "install ok installed"; then
    echo "debian13: installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

mirror="$(debian_mirror)"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The base root, made once.
if [ "$rebuild_base" -eq 1 ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$base_key" ]; then
    rm -f "$stamp"
    remove_root "$base"
    # Older debootstraps know the release only as the one after theirs: the unstable script.
    script=/usr/share/debootstrap/scripts/$suite
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    echo "debian13: making a minbase Debian $suite root in $base from $mirror"
    start=$(date +%s)
    debootstrap --variant=minbase --include="$include" --keyring="$keyring" \
        "$suite" "$base" "$mirror" "$script"
    echo "$base_key" > "$stamp"
    echo "debian13: base root made in $(fmt_secs $(($(date +%s) - start)))"
else
    echo "debian13: reusing the base root in $base"
fi

# This run's copy, the last run's removed.
remove_root "$run"
mkdir -p "$run"
cp -a "$base" "$rootfs"

# What a booted machine has mounted. The binds are made slaves so that nothing mounted inside
# them propagates back to the host's /dev or /sys.
mount -t proc proc "$rootfs/proc"
mount --bind /sys "$rootfs/sys"
mount --make-rslave "$rootfs/sys"
mount --bind /dev "$rootfs/dev"
mount --make-rslave "$rootfs/dev"
mount --bind /dev/pts "$rootfs/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$rootfs/dev/shm"

rm -f "$rootfs/etc/resolv.conf"
cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' "$(hostname)" > "$rootfs/etc/hosts"

# The release's main archive, as a new installation lists it.
rm -f "$rootfs/etc/apt/sources.list"
cat > "$rootfs/etc/apt/sources.list.d/debian.sources" << EOF
Types: deb
URIs: $mirror
Suites: $suite
Components: main
Signed-By: $keyring
EOF

chroot "$rootfs" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" > "$rootfs/etc/sudoers.d/$user"
chmod 0440 "$rootfs/etc/sudoers.d/$user"
chroot "$rootfs" visudo -cqf "/etc/sudoers.d/$user"

# The committed HEAD, cloned through git's own transport (a local clone would hardlink the
# host's objects, and the chown below would then reach them).
head="$(git -C "$root" rev-parse HEAD)"
dirty="$(git -C "$root" status --porcelain --untracked-files=no | wc -l)"
git -c safe.directory="$root" clone --quiet --no-local "$root" "$rootfs$home/tessavore"
if [ "$(git -C "$rootfs$home/tessavore" rev-parse HEAD)" != "$head" ]; then
    git -C "$rootfs$home/tessavore" -c advice.detachedHead=false checkout --quiet "$head"
fi
chroot "$rootfs" chown -R "$user:$user" "$home/tessavore"
echo "debian13: cloned $(git -C "$root" log -1 --format='%h %s' "$head")"
if [ "$dirty" -gt 0 ]; then
    echo "debian13: note: $dirty uncommitted change(s) in $root are not part of this run"
fi

# as_user COMMAND: runs the bash command line in the clone, as the user, in a fresh login shell.
as_user() {
    chroot "$rootfs" /usr/sbin/runuser -u "$user" -- /usr/bin/env -i \
        HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=dumb \
        /bin/bash -lc "cd ~/tessavore && $1" < /dev/null
}

if [ "$prepare_only" -eq 1 ]; then
    as_user 'echo "user:  $(id)"; echo "PATH:  $PATH"; echo "clone: $(git log -1 --format="%h %s")";
             sudo -n true && echo "sudo:  without a password"; echo "HOME:  $HOME"'
    echo "debian13: prepared $rootfs (Debian $(cat "$rootfs/etc/debian_version")); --prepare-only stops here"
    exit 0
fi

declare -A status seconds
for step in "${steps[@]}"; do
    log="$run/$step.log"
    echo "debian13: running scripts/$step.sh as $user (log: $log)"
    start=$(date +%s)
    set +e
    as_user "scripts/$step.sh" 2>&1 | tee "$log"
    status[$step]=${PIPESTATUS[0]}
    set -e
    seconds[$step]=$(($(date +%s) - start))
    echo "debian13: scripts/$step.sh exited ${status[$step]} after $(fmt_secs "${seconds[$step]}")"
done

# CTest's closing lines, and the failed and skipped tests it lists after them.
ctest_summary() {
    awk '
        /tests passed, [0-9]+ tests? failed out of [0-9]+/ { print; next }
        /^The following tests (FAILED|did not run):/ { print; listing = 1; next }
        listing && /^[ \t]+[0-9]+ - / { print; next }
        { listing = 0 }
    ' "$1"
}

failed=0
for step in "${steps[@]}"; do
    [ "${status[$step]}" -eq 0 ] || failed=1
done
{
    echo
    echo "=== Debian 13 proof of the README's commands"
    echo "commit:  $(git -C "$root" log -1 --format='%h %s' "$head")"
    echo "Debian:  $(cat "$rootfs/etc/debian_version")"
    if chroot "$rootfs" sh -c 'command -v gcc' > /dev/null; then
        echo "gcc:     $(chroot "$rootfs" gcc --version | head -n 1)"
    else
        echo "gcc:     not installed"
    fi
    for step in "${steps[@]}"; do
        if [ "${status[$step]}" -eq 0 ]; then result=passed; else result="FAILED (exit ${status[$step]})"; fi
        printf 'scripts/%s.sh: %s in %s  (%s)\n' "$step" "$result" "$(fmt_secs "${seconds[$step]}")" "$run/$step.log"
    done
    if [ -f "$run/test.log" ]; then
        echo "CTest:"
        ctest_summary "$run/test.log" | sed 's/^/  /'
    fi
    if [ -f "$run/ardour-under-load.log" ]; then
        echo "Ardour tests under load:"
        grep -E '^Ardour\.[A-Za-z0-9]+: [0-9]+ of [0-9]+ passed$' "$run/ardour-under-load.log" | sed 's/^/  /'
    fi
    for step in "${steps[@]}"; do
        if [ "${status[$step]}" -ne 0 ]; then
            echo "last lines of $step.log:"
            tail -n 20 "$run/$step.log" | sed 's/^/  /'
        fi
    done
    echo "The root stays in $rootfs until the next run."
} | tee "$run/summary.txt"

exit "$failed"
