#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long run of one fuzz target of the fuzz build, with the options the suite gives it:
#   fuzz/run.sh TARGET RUNS [JOBS]     e.g. fuzz/run.sh loader 10000000 4
# RUNS inputs at least, shared by JOBS processes (default 1) that grow one corpus,
# build/fuzz/fuzz/corpus/TARGET, from the target's seeds; findings go to
# build/fuzz/fuzz/findings/TARGET. Prints every process's final stats.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
name=${1:?target}
runs=${2:?runs}
jobs=${3:-1}
bin=$PWD/build/fuzz/fuzz/fuzz_$name
env_file=$bin.env
[ -x "$bin" ] && [ -f "$env_file" ] || { echo "build the fuzz preset first" >&2; exit 2; }
ASAN_OPTIONS=$(sed -n 's/^ASAN_OPTIONS=//p' "$env_file")
UBSAN_OPTIONS=$(sed -n 's/^UBSAN_OPTIONS=//p' "$env_file")
export ASAN_OPTIONS UBSAN_OPTIONS
read -r -a flags <<<"$(sed -n 's/^FLAGS=//p' "$env_file")"
seeds=$(sed -n 's/^SEEDS=//p' "$env_file")
corpus=$PWD/build/fuzz/fuzz/corpus/$name
findings=$PWD/build/fuzz/fuzz/findings/$name
logs=$PWD/build/fuzz/fuzz/logs/$name
mkdir -p "$corpus" "$findings" "$logs"
rm -f "$logs"/fuzz-*.log
start=$SECONDS
if [ "$jobs" -le 1 ]; then
  "$bin" "${flags[@]}" -runs="$runs" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$seeds" >"$logs/fuzz-0.log" 2>&1 || true
else
  # Each job runs its share; libFuzzer writes fuzz-N.log into the working directory.
  (cd "$logs" && "$bin" "${flags[@]}" -runs=$(((runs + jobs - 1) / jobs)) -jobs="$jobs" -workers="$jobs" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >/dev/null 2>&1) || true
fi
echo "== $name: $runs runs in $jobs process(es), $((SECONDS - start)) s"
for log in "$logs"/fuzz-*.log; do
  grep -E 'DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec|ERROR|invariant' "$log" || true
done
echo "findings: $(find "$findings" -type f | wc -l)"
