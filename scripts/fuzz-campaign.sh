#!/usr/bin/env bash
# A fuzzing campaign: every libFuzzer program of tests/fuzz (or those named) runs for a chosen time, each
# on one core with its dictionary, its seed corpus and its work corpus (kept in the build directory, so
# that a later campaign goes on from where this one stopped); then a table of executions per second and
# coverage per target. Findings (crashes, leaks, timeouts) are written to the output folder and named at
# the end; the exit status is 1 when there was any.
#
#   scripts/fuzz-campaign.sh [-t seconds] [-j jobs] [-o folder] [--fresh] [--no-build] [-B folder] [target...]
#
#   -t seconds   time per target (default 600)
#   -j jobs      targets run at once, one core each (default: half the cores)
#   -o folder    logs and findings (default build/fuzz-campaign)
#   --fresh      start from the seed corpus alone (a new empty work corpus), as for a speed measurement
#   --no-build   use the fuzz build as it is
#   -B folder    the fuzz build (default build/fuzz)
#   target       program names (fuzz_compiler) or short names (compiler); default every target
#
# The build is the fuzz configuration of scripts/test.sh (build/fuzz: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, optimised).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
out=build/fuzz-campaign
fresh=0
build=1
dir=build/fuzz
wanted=()
while (($#)); do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -o) out=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --no-build) build=0; shift ;;
    -B) dir=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) wanted+=("fuzz_${1#fuzz_}"); shift ;;
  esac
done

list=$dir/tests/fuzz/fuzz_targets.txt
if ((build)); then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/dorevu-ccache}"
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOREVU_FUZZ=ON \
    -DDOREVU_BUILD_TESTS=OFF -DDOREVU_BUILD_BENCH=OFF > /dev/null
  if ((${#wanted[@]})); then
    cmake --build "$dir" -j "$(nproc)" --target "${wanted[@]}"
  else
    cmake --build "$dir" -j "$(nproc)"
  fi
fi
[[ -f $list ]] || { echo "no fuzz build in $dir (run without --no-build)" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Allocation and free stacks of 8 frames (the default is 30): recording them at every allocation is
# a large part of the widest targets' time. A finding's own stack is complete; to see its block's
# allocation and free stacks in full, run the input again with the full depth, e.g.
#   ASAN_OPTIONS=malloc_context_size=30 build/fuzz/tests/fuzz/fuzz_builtin_call <finding>
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:malloc_context_size=8}"

# One target: its libFuzzer run, output to <out>/<target>.log.
run_target() {
  local name=$1 program=$2 dict=$3 work=$4 flags=$5 flag_words=(); shift 5
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$out/$name-")
  [[ $dict != - ]] && args+=(-dict="$dict")
  # The target's own libFuzzer flags (tests/fuzz/CMakeLists.txt).
  [[ $flags != - ]] && read -r -a flag_words <<< "$flags" && args+=("${flag_words[@]}")
  if ((fresh)); then
    work=$out/$name-work
    rm -rf "$work"
  fi
  mkdir -p "$work"
  # The run's own exit status is read from the log (a finding ends it early). Its processor time is
  # kept too: on a busy machine executions per processor second tell a target's speed on one core.
  /usr/bin/time -f '%U %S' -o "$out/$name.time" \
    nice -n 10 "$program" "${args[@]}" "$work" "$@" > "$out/$name.log" 2>&1 || true
}

names=()
while IFS=$'\t' read -r name program dict work flags seeds; do
  if ((${#wanted[@]})) && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  [[ -x $program ]] || { echo "$name: not built" >&2; continue; }
  names+=("$name")
  read -r -a seed_dirs <<< "${seeds//$'\t'/ }"
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  echo "running $name for ${seconds}s"
  run_target "$name" "$program" "$dict" "$work" "$flags" "${seed_dirs[@]}" &
done < "$list"
wait

# The table: from libFuzzer's final statistics and its last coverage line.
found=0
printf '\n%-22s %7s %11s %8s %11s %7s %8s %7s  %s\n' target seconds executions "execs/s" "execs/cpu-s" cov features corpus result
for name in "${names[@]}"; do
  log=$out/$name.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<< "$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<< "$last")
  corp=$(sed -n 's/.*corp: \([0-9]*\).*/\1/p' <<< "$last")
  runs=$(stat number_of_executed_units)
  rate=$(stat average_exec_per_sec)
  time=$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  cpu=$(awk '{ if (NF == 2) print $1 + $2 }' "$out/$name.time" 2> /dev/null | tail -1)
  per_cpu=-
  [[ -n $runs && -n $cpu ]] && per_cpu=$(awk -v r="$runs" -v c="$cpu" 'BEGIN { printf "%d", (c > 0 ? r / c : 0) }')
  result=ok
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|ERROR: libFuzzer' "$log"; then
    result="FOUND: $(ls "$out/$name"-* 2> /dev/null | grep -v -- '-work$' | head -1 || echo "see $log")"
    found=1
  fi
  printf '%-22s %7s %11s %8s %11s %7s %8s %7s  %s\n' "$name" "${time:--}" "${runs:--}" "${rate:--}" \
    "$per_cpu" "${cov:--}" "${ft:--}" "${corp:--}" "$result"
done
echo "logs and findings: $out"
exit $found
