#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and fuzzs them, one after the
# other, at the lowest priority.
#
#   scripts/fuzz.sh <target|all> <seconds>   fuzz each target for that long
#   scripts/fuzz.sh <target|all> minimise    the smallest set of inputs that
#                                            covers the seeds and what fuzzing
#                                            found, in build-fuzz/minimised/
#
# Targets: link_receive, program, inifile, tools (folders of fuzz/corpus, with
# a dictionary each in fuzz/dict).
# The seed corpus in fuzz/corpus is only read; what fuzzing adds goes to
# build-fuzz/corpus/<target>, a failing input to build-fuzz/artifacts/<target>/.
# Exit status 1 when any target found a failure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=(link_receive program inifile tools)
usage() {
  echo "usage: $0 <${targets[*]// /|}|all> <seconds|minimise>" >&2
  exit 2
}
(($# == 2)) || usage
what=$1
action=$2
if [[ $what == all ]]; then
  chosen=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $what "* ]]; then
  chosen=("$what")
else
  usage
fi
[[ $action == minimise || $action =~ ^[1-9][0-9]*$ ]] || usage

source "$here/scripts/packages.sh"
install_missing "${build_packages[@]}" clang libclang-rt-14-dev

build=$here/build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_LIBFUZZER=ON -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" --parallel "$(nproc)" --target "${chosen[@]/#/fuzz_}"

# Inputs of the receive path may hold lines longer than the link's 4096-byte limit.
max_len() { [[ $1 == link_receive ]] && echo 24576 || echo 8192; }

export UBSAN_OPTIONS=print_stacktrace=1
failed=()
for target in "${chosen[@]}"; do
  seeds=$here/fuzz/corpus/$target
  work=$build/corpus/$target
  mkdir -p "$work" "$build/artifacts/$target"
  if [[ $action == minimise ]]; then
    out=$build/minimised/$target
    rm -rf "$out"
    mkdir -p "$out"
    nice -n 19 "$build/bin/fuzz_$target" -merge=1 -max_len="$(max_len "$target")" \
      "$out" "$seeds" "$work" 2>"$build/$target-merge.log"
    echo "$target: $(ls "$out" | wc -l) inputs in $out"
    continue
  fi
  log=$build/$target.log
  echo "fuzzing $target for $2 s (log: $log)"
  status=0
  nice -n 19 "$build/bin/fuzz_$target" -max_total_time="$action" -timeout=10 \
    -max_len="$(max_len "$target")" -dict="$here/fuzz/dict/$target.dict" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" "$work" "$seeds" 2>"$log" || status=$?
  # The last progress line holds coverage, features and corpus size.
  done_line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  echo "$target: executions = $(stat number_of_executed_units)," \
    "exec/s = $(stat average_exec_per_sec), new inputs = $(stat new_units_added)," \
    "peak RSS = $(stat peak_rss_mb) MB"
  echo "$target: ${done_line:-no progress line}"
  if ((status != 0)); then
    echo "$target: FAILED (status $status); see $log and $build/artifacts/$target/"
    failed+=("$target")
  fi
done
((${#failed[@]} == 0)) || exit 1
