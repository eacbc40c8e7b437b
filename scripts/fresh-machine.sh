#!/usr/bin/env bash
# Runs the test command on a clean Debian 12 machine, as CI runs it: makes a minimal bookworm root with
# debootstrap (from the mirror this machine's apt uses), adds git, clones a commit of this checkout into
# it and runs `bash .ci/run` there as root with CI=true and no input, then prints the elapsed time and
# the result. Only committed work is cloned. A cold run (empty compiler cache) takes well over an hour
# on two cores. Run as root.
#
#   bash scripts/fresh-machine.sh [--dir FOLDER] [--ref COMMIT_OR_BRANCH] [--cores 0,1] [--keep]
#
#   --dir FOLDER   where the root is made: a folder that does not exist yet or is empty (default: a new
#                  folder under /var/tmp). It needs about 25 GB.
#   --ref REF      the commit or branch to clone (default: this checkout's HEAD).
#   --cores LIST   runs the test command under `taskset -c LIST`.
#   --keep         keeps the root for inspection (its mounts are still removed). Otherwise the folder
#                  is removed on every exit, also on an error or an interrupt.
#
# The output of the test command is also written to FOLDER.log (kept).
set -euo pipefail

# The whole script is one block, read before it runs, so that a checkout changing this file during
# a run (another branch checked out) does not change the running script.
{

repo=$(cd "$(dirname "$0")/.." && pwd)
dir=""
ref=HEAD
cores=""
keep=0
need_gb=25

usage() { sed -n '8,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=${2:?--dir needs a folder}; shift 2 ;;
    --ref) ref=${2:?--ref needs a commit or branch}; shift 2 ;;
    --cores) cores=${2:?--cores needs a list such as 0,1}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "unknown argument: $1" >&2; usage ;;
  esac
done

[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap, chroot and mount need it)" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}") || { echo "no commit: $ref" >&2; exit 2; }
if [ -n "$cores" ]; then
  taskset -c "$cores" true || { echo "taskset cannot use cores $cores" >&2; exit 2; }
fi

if [ -z "$dir" ]; then
  dir=$(mktemp -d /var/tmp/dorevu-fresh.XXXXXX)
else
  if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "$dir is not empty: give a new or empty folder" >&2; exit 2
  fi
  mkdir -p "$dir"
fi
dir=$(cd "$dir" && pwd)
if git -C "$dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  echo "$dir is inside a git checkout: choose a folder outside it" >&2
  rmdir "$dir" 2>/dev/null || true; exit 2
fi
log="$dir.log"

# Mount points, in the order they were mounted; cleanup unmounts them in reverse.
mounts=()
# Whether debootstrap has started (--keep keeps nothing before).
root_made=0

# Lists the mounts at or below the root, deepest first.
mounts_below_root() {
  awk -v root="$dir" '{ p = $5; gsub(/\\040/, " ", p); if (p == root || index(p, root "/") == 1) print p }' \
    /proc/self/mountinfo | sort -r
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  # Processes still running in the root (a build or a test cut short by an interrupt, a virtual
  # display) are ended by their process ids: only processes whose root is this folder. Sweeps repeat
  # until none is left, since a build starts new ones while the first are ended.
  local pid sweep left
  for sweep in $(seq 1 100); do
    left=0
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$dir" ]; then
        kill -KILL "$pid" 2>/dev/null
        left=1
      fi
    done
    [ "$left" -eq 0 ] && break
    sleep 0.1
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[i]}" 2>/dev/null
  done
  # Anything mounted below the root by other means (never expected), deepest first.
  local m
  while read -r m; do [ -n "$m" ] && umount -l "$m" 2>/dev/null; done < <(mounts_below_root)
  if [ -n "$(mounts_below_root)" ]; then
    echo "mounts are left below $dir; the folder is kept:" >&2
    mounts_below_root >&2
  elif [ "$keep" -eq 1 ] && [ "$root_made" -eq 1 ]; then
    echo "the root is kept in $dir (no mounts left)"
  else
    rm -rf --one-file-system "$dir"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

free_gb=$(df -P -BG "$dir" | awk 'NR == 2 { sub(/G/, "", $4); print $4 }')
if [ "$free_gb" -lt "$need_gb" ]; then
  echo "$dir has ${free_gb} GB free; a run needs about ${need_gb} GB" >&2; exit 2
fi

# The mirror this machine's apt uses for bookworm itself (not the security archive).
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uri }
    /^$/ { uri = "" }
    END { print found }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

start_all=$(date +%s)
echo "=== Making a minimal Debian 12 root in $dir from $mirror"
root_made=1
debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 || {
  echo "debootstrap failed; its log:" >&2; tail -n 30 "$dir.debootstrap.log" >&2; exit 1; }
rm -f "$dir.debootstrap.log"

# The same archives as this machine (bookworm, its updates and security), so that package versions match.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$dir/etc/apt/sources.list.d/debian.sources"
  rm -f "$dir/etc/apt/sources.list"
fi
cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
# Services that packages install are not started inside the root.
printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
chmod 755 "$dir/usr/sbin/policy-rc.d"

mount_in_root() {  # mount_in_root TARGET MOUNT-ARGUMENTS...
  local target="$dir/$1"; shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
mount_in_root proc -t proc proc
mount_in_root sys -t sysfs sysfs
mount_in_root dev --bind /dev
mount --make-private "$dir/dev"
mount_in_root dev/pts --bind /dev/pts
mount --make-private "$dir/dev/pts"
mount_in_root dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm

in_root() {
  chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM="${TERM:-dumb}" "$@" </dev/null
}

echo "=== Adding git"
in_root bash -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -q && apt-get install -y -q --no-install-recommends git' \
  >"$dir.apt.log" 2>&1 || { echo "installing git failed:" >&2; tail -n 30 "$dir.apt.log" >&2; exit 1; }
rm -f "$dir.apt.log"

echo "=== Cloning $commit"
mkdir -p "$dir/srv"
git clone -q --bare --no-hardlinks "$repo" "$dir/srv/m-orb.git"
git -C "$dir/srv/m-orb.git" update-ref refs/heads/fresh-machine "$commit"
in_root git clone -q --branch fresh-machine /srv/m-orb.git /root/m-orb

runner=()
[ -n "$cores" ] && runner=(taskset -c "$cores")
echo "=== Running bash .ci/run (CI=true, no input${cores:+, cores $cores}); load: $(cut -d' ' -f1-3 /proc/loadavg); output in $log"
start=$(date +%s)
# In the background and waited for, so that an interrupt or a TERM reaches the cleanup at once.
"${runner[@]}" chroot "$dir" /usr/bin/env -i HOME=/root \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" CI=true \
  bash -c 'cd /root/m-orb && bash .ci/run' </dev/null >"$log" 2>&1 &
status=0
wait $! || status=$?
end=$(date +%s)
elapsed=$((end - start))
tail -n 40 "$log"
printf '=== Commit %s, cores %s, load at the end: %s\n' "$commit" "${cores:-all ($(nproc))}" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '=== bash .ci/run took %dm%02ds (%dm%02ds with making the root); ' \
  $((elapsed / 60)) $((elapsed % 60)) $(((end - start_all) / 60)) $(((end - start_all) % 60))
if [ "$status" -eq 0 ]; then echo "PASSED"; else echo "FAILED (exit status $status)"; fi
exit "$status"
}
