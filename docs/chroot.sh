# Shared by docs/package-check.sh and docs/source-check.sh (sourced, not run):
# a fresh Debian 12 (bookworm) system in a chroot, made with debootstrap from the
# mirror the host's apt uses, with /proc and a private /dev/pts mounted, taken
# down again on exit. Needs root and debootstrap (apt-get install debootstrap).
#
#   ORVANTA_CHROOT_DIR         where to make it (default: a new folder under /tmp)
#   ORVANTA_KEEP_CHROOT=1      leave it in place at the end
#   ORVANTA_DEBOOTSTRAP_CACHE  debootstrap's download cache, kept between runs
#                              (default /tmp/orvanta-debootstrap-cache)
#   ORVANTA_MIRROR             the Debian mirror (default: the host's apt source)

chroot_dir=""

# The first Debian mirror the host's apt sources name for bookworm.
host_mirror() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  # One-line form: "deb [options] URI bookworm main"; deb822 form: "URIs:" with "Suites: bookworm".
  awk '
    /^deb[ \t]/ && / bookworm / && $0 !~ /security/ {
      for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit }
    }
    /^URIs:/ { uri = $2 }
    /^Suites:/ && / bookworm( |$)/ && uri !~ /security/ && uri != "" { print uri; exit }
    /^$/ { uri = "" }
  ' "${files[@]}" | head -n1
}

chroot_take_down() {
  [ -n "$chroot_dir" ] || return 0
  for m in dev/ptmx dev/pts proc; do
    if mountpoint -q "$chroot_dir/$m"; then
      umount "$chroot_dir/$m" || umount -l "$chroot_dir/$m" || true
    fi
  done
  if [ "${ORVANTA_KEEP_CHROOT:-0}" = 1 ]; then
    echo "chroot: kept in $chroot_dir"
    return 0
  fi
  # Never delete through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$chroot_dir/"; then
    echo "chroot: mounts are left under $chroot_dir; not removing it" >&2
    return 0
  fi
  rm -rf --one-file-system "$chroot_dir"
}

# chroot_make: a new bookworm system in $chroot_dir, mounts in place.
chroot_make() {
  [ "$(id -u)" -eq 0 ] || { echo "chroot: run as root" >&2; exit 1; }
  command -v debootstrap >/dev/null || { echo "chroot: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
  local mirror=${ORVANTA_MIRROR:-$(host_mirror)}
  [ -n "$mirror" ] || { echo "chroot: no bookworm mirror in the host's apt sources; set ORVANTA_MIRROR" >&2; exit 1; }
  local cache=${ORVANTA_DEBOOTSTRAP_CACHE:-/tmp/orvanta-debootstrap-cache}
  mkdir -p "$cache"
  chroot_dir=${ORVANTA_CHROOT_DIR:-$(mktemp -d /tmp/orvanta-chroot.XXXXXX)}
  trap chroot_take_down EXIT
  echo "chroot: debootstrap bookworm (minbase) into $chroot_dir"
  debootstrap --variant=minbase --cache-dir="$cache" bookworm "$chroot_dir" "$mirror" \
    > "$chroot_dir.debootstrap.log" 2>&1 ||
    { tail -n 20 "$chroot_dir.debootstrap.log" >&2; exit 1; }
  rm -f "$chroot_dir.debootstrap.log"
  # What an installed system has and debootstrap leaves out: localhost.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$chroot_dir/etc/hosts"
  # Packages installed in the chroot start no services (a broker would listen on the host's network).
  printf '#!/bin/sh\nexit 101\n' > "$chroot_dir/usr/sbin/policy-rc.d"
  chmod 755 "$chroot_dir/usr/sbin/policy-rc.d"
  mount -t proc proc "$chroot_dir/proc"
  # Pseudo-terminals of the chroot's own (the simulated controller makes one).
  mkdir -p "$chroot_dir/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$chroot_dir/dev/pts"
  [ -e "$chroot_dir/dev/ptmx" ] || touch "$chroot_dir/dev/ptmx"
  mount --bind "$chroot_dir/dev/pts/ptmx" "$chroot_dir/dev/ptmx"
  echo "chroot: $(chroot "$chroot_dir" cat /etc/debian_version), $(chroot "$chroot_dir" dpkg-query -W | wc -l) packages"
}

# in_chroot COMMAND...: runs a bash command line as root in the chroot, with a
# clean environment (no display).
in_chroot() {
  chroot "$chroot_dir" /usr/bin/env -i HOME=/root USER=root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive /bin/bash -o pipefail -c "$*"
}
