#!/usr/bin/env bash
# Runs a README command as a new user would: in a fresh Debian 12 root made
# with debootstrap (--variant=minbase), holding only a clone of the
# committed tree (as main/) and a read-only copy of ../shared beside it, as
# root, with CI=true and no standard input. It shows the install steps a
# machine that already has the packages would hide. Not part of CI.
#
#   tools/fresh-check.sh 'bash .ci/run'      # what CI runs, from nothing
#   tools/fresh-check.sh --keep 'tools/test.sh'
#
# Needs root (debootstrap, chroot, mounts). The bootstrapped base is cached as
# a tarball in ${LUTING_FRESH_CACHE:-/var/cache/luting-fresh-check}; the root
# itself is made anew under /var/tmp each run and removed afterwards unless
# --keep is given. LUTING_DEBIAN_MIRROR picks the mirror. Prints how long the
# command took and exits with its status.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
[ "${1:-}" = "--keep" ] && { keep=1; shift; }
[ $# -eq 1 ] || { echo "usage: tools/fresh-check.sh [--keep] COMMAND" >&2; exit 2; }
command=$1
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root" >&2; exit 2; }
command -v debootstrap >/dev/null || tools/install-deps.sh

mirror=${LUTING_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${LUTING_FRESH_CACHE:-/var/cache/luting-fresh-check}
base=$cache/bookworm-minbase.tar.gz
mkdir -p "$cache"
if [ ! -s "$base" ]; then
  echo "== bootstrapping the Debian 12 base (cached as $base)"
  staging=$(mktemp -d /var/tmp/luting-base.XXXXXX)
  debootstrap --variant=minbase bookworm "$staging" "$mirror"
  # The sources of an installed Debian 12: updates and security too.
  cat >"$staging/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
  rm -rf "$staging"/var/cache/apt/archives/*.deb "$staging"/var/lib/apt/lists/*
  tar -C "$staging" -czf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$staging"
fi

root=$(mktemp -d /var/tmp/luting-fresh.XXXXXX)
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}" 2>/dev/null || true; done
  if grep -q " $root/" /proc/self/mounts; then
    echo "== $root still has mounts; left in place" >&2
  elif [ "$keep" -eq 1 ]; then
    echo "== the root is kept in $root"
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
tar -C "$root" -xzf "$base"
mount_in() {  # mount_in <target inside the root> <mount arguments...>
  mkdir -p "$root$1"
  mount "${@:2}" "$root$1"
  mounts+=("$root$1")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sys
mount_in /dev --rbind /dev --make-rslave
cp /etc/resolv.conf "$root/etc/resolv.conf"
# debootstrap writes no /etc/hosts; an installed Debian has one naming
# localhost, which the Windows tests under Wine connect to.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"

# Only what is committed: a clone of HEAD, and shared/ without write bits.
mkdir -p "$root/work"
git clone -q --no-hardlinks "$PWD" "$root/work/main"
if [ -d ../shared ]; then
  cp -a ../shared "$root/work/shared"
  chmod -R a-w "$root/work/shared"
fi

echo "== running in $root: $command"
start=$(date +%s)
status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 CI=true \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /work/main && $command" </dev/null || status=$?
echo "== fresh-check: '$command' exited $status after $(($(date +%s) - start)) s"
exit "$status"
