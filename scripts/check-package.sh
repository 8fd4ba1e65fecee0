#!/usr/bin/env bash
# Checks the Debian package of a build folder (CPack): it builds, lintian
# finds no error, its dependencies resolve, the service unit passes
# systemd-analyze verify, it installs into and purges from a scratch root
# (dpkg --root, maintainer scripts chroot-less), and the installed panel
# starts from the installed files alone: in a chroot of the scratch root
# (the host's libraries, fonts and icons bound in), as the service user, on
# Xvfb, on the installed simulator, seen through the state it publishes to
# a local mosquitto; killed, its last will arrives.
# Usage: check-package.sh <build folder> [package file to check instead of building one]
# Needs root (dpkg --root, chroot, mounts): exits 77 (skipped) otherwise.
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
  # The part that mounts, in a mount namespace of its own (see below).
  shift
  root=$1 work=$2 display=$3
  for dir in usr/lib usr/lib64 usr/share/fonts usr/share/icons usr/share/X11 usr/share/mime \
    usr/share/fontconfig etc/fonts tmp/.X11-unix; do
    [[ -e /$dir ]] || continue
    mkdir -p "$root/$dir"
    mount --bind "/$dir" "$root/$dir"
  done
  # The loader and libraries by their /lib paths; the system's tools as /bin.
  mkdir -p "$root/lib/x86_64-linux-gnu" "$root/lib64" "$root/dev" "$root/proc" "$root/bin"
  mount --bind /usr/lib/x86_64-linux-gnu "$root/lib/x86_64-linux-gnu"
  mount --bind /usr/lib64 "$root/lib64"
  mount --bind /usr/bin "$root/bin"
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  uid=$(awk -F: '$1 == "velmora" {print $3}' "$root/etc/passwd")
  gid=$(awk -F: '$1 == "velmora" {print $4}' "$root/etc/passwd")
  mkdir -p "$root/var/lib/velmora" "$root/run/velmora"
  chown "$uid:$gid" "$root/var/lib/velmora" "$root/run/velmora"
  chmod 700 "$root/run/velmora"
  as_service=(chroot --userspec="$uid:$gid" "$root" /bin/env -i PATH=/usr/bin:/bin
    HOME=/var/lib/velmora XDG_RUNTIME_DIR=/run/velmora ASAN_OPTIONS=detect_leaks=0)
  "${as_service[@]}" /usr/bin/velmora-sim --link /tmp/velmora-check.tty --quiet \
    >"$work/sim.out" 2>"$work/sim.log" &
  sim=$!
  for _ in $(seq 100); do [[ -e $root/tmp/velmora-check.tty ]] && break; sleep 0.1; done
  "${as_service[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    /usr/libexec/velmora/velmora-service >"$work/panel.log" 2>&1 &
  panel=$!
  echo $panel >"$work/panel.pid"
  # The panel is up on the simulator once it publishes the controller's Idle.
  wait_for() { # line in the subscriber's log, seconds[, process that must live]
    for _ in $(seq $(($2 * 10))); do
      grep -qx "$1" "$work/sub.log" && return 0
      [[ -z ${3:-} ]] || kill -0 "$3" 2>/dev/null || break
      sleep 0.1
    done
    echo "package check: no '$1' from the installed panel within $2 s" >&2
    cat "$work/panel.log" >&2
    return 1
  }
  status=0
  wait_for "velmora/package-check/state Idle" 180 "$panel" || status=1
  if ((status == 0)); then
    [[ -f $root/var/lib/velmora/.config/velmora/velmora.ini ]] ||
      { echo "package check: the service user's velmora.ini was not made" >&2; status=1; }
    kill -KILL "$panel"
    wait_for "velmora/package-check/online offline" 60 || status=1
  fi
  kill "$sim" 2>/dev/null || true
  wait 2>/dev/null || true
  exit $status
fi

if [[ $(id -u) != 0 ]]; then
  echo "package check skipped: it needs root (dpkg --root, chroot and mounts); CI runs it as root"
  exit 77
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/velmora-package.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -n ${2:-} ]]; then
  deb=$2
else
  (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
  deb=$(ls "$work"/out/velmora_*.deb)
fi
echo "package: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"
dpkg-deb -f "$deb" Depends

echo "== lintian"
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"

echo "== dependencies"
apt-get install --simulate -qq "$deb" >/dev/null

echo "== systemd-analyze verify"
dpkg-deb -x "$deb" "$work/tree"
# In the package's tree (its executables), beside the system's own units.
cp -an /lib/systemd/system/. "$work/tree/lib/systemd/system/"
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no --root="$work/tree" \
  "$work/tree/lib/systemd/system/velmora.service"

echo "== install into a scratch root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/tmp"
chmod 1777 "$root/tmp"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-script-chrootless --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
for file in usr/bin/velmora usr/bin/velmora-sim usr/share/velmora/grbl_settings.txt \
  usr/share/velmora/toolpic/t1.jpg etc/velmora/velmora.ini usr/share/man/man1/velmora.1.gz \
  usr/share/doc/velmora/copyright lib/udev/rules.d/60-velmora.rules \
  etc/systemd/system/multi-user.target.wants/velmora.service; do
  [[ -e $root/$file || -L $root/$file ]] || { echo "package check: $file not installed" >&2; exit 1; }
done
grep -q '^velmora:' "$root/etc/passwd" || { echo "package check: no velmora user" >&2; exit 1; }
grep -q '^dialout:.*velmora' "$root/etc/group" || { echo "package check: velmora not in dialout" >&2; exit 1; }

echo "== the installed panel on the installed simulator"
port=0
for candidate in $(shuf -i 20000-60000 -n 20); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n' "$port" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'velmora/package-check/#' -v >"$work/sub.log" &
pids+=($!)
display=
for number in $(shuf -i 90-490 -n 20); do
  [[ -e /tmp/.X$number-lock ]] || { display=:$number; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
sed -i -e 's|^Port=/dev/velmora-controller|Port=/tmp/velmora-check.tty|' \
  -e "s|^Host=\$|Host=127.0.0.1\nPort=$port|" -e 's|^Machine=$|Machine=package-check|' \
  "$root/etc/velmora/velmora.ini"
unshare --mount --propagation private "$here/check-package.sh" --inside "$root" "$work" "$display"

echo "== purge from the scratch root"
dpkg --root="$root" --force-script-chrootless --purge velmora >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
# /tmp and /run are the running panel's (memory file systems on a machine).
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -path ./tmp -prune -o -path ./run -prune -o \
  \( -name '*velmora*' -print \) | grep -v '^./etc/\(passwd\|group\|shadow\|gshadow\)' || true)
if [[ -n $left ]]; then
  echo "package check: left after purge:" >&2
  echo "$left" >&2
  exit 1
fi
echo "package check: passed"
