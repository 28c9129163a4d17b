#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loader fuzz target against its earlier form (three files created on the disk per input),
# which is built from the commit before it was replaced, in a worktree of its own.
#   bench/fuzz_loader_compare.sh [RUNS] [CORPUS]
# (defaults: 300000 runs, the seeds the earlier form had: today's include an input that it
# cannot run, see fuzz/README.md)
# Speed: both run at the same time, from copies of the same corpus, with the same seed and
# number of runs, each printing libFuzzer's final stats.
# Code reached: both forms are built again with source-based coverage (the loader as it stands,
# no sanitizers), each replays the union of the two runs' corpora, and llvm-cov reports the
# loader's lines and branches that each reached.
# Needs the fuzz build (cmake --preset fuzz && cmake --build --preset fuzz) and Debian's llvm
# (llvm-cov, llvm-profdata). EARLIER=path names the earlier form's fuzz executable, already
# built, to skip its build.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
root=$PWD
runs=${1:-300000}
corpus=${2:+$(readlink -f "$2")}
current=$root/build/fuzz/fuzz/fuzz_loader
[ -x "$current" ] || { echo "build the fuzz preset first" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  [ ! -d "$work/tree" ] || git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
replaced=$(git log --diff-filter=D -1 --format=%H -- fuzz/loader_fuzz.cpp)
[ -n "$replaced" ] || { echo "the earlier form is not in this history" >&2; exit 2; }
git show "$replaced^:fuzz/loader_fuzz.cpp" >"$work/earlier_fuzz.cpp"
if [ -z "$corpus" ]; then
  corpus=$work/seeds
  mkdir -p "$corpus"
  git archive "$replaced^" fuzz/seeds | tar -x -C "$corpus" --strip-components=2
fi
earlier=${EARLIER:+$(readlink -f "$EARLIER")}
if [ -z "$earlier" ]; then
  git worktree add --detach "$work/tree" "$replaced^" >/dev/null 2>&1
  (cd "$work/tree" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null)
  earlier=$work/tree/build/fuzz/fuzz/fuzz_loader
fi

run() {
  local name=$1 binary=$2
  mkdir -p "$work/$name"
  cp -r "$corpus"/. "$work/$name/"
  ASAN_OPTIONS=allocator_may_return_null=1 "$binary" -runs="$runs" -seed=1 -max_len=4096 \
    -dict="$root/fuzz/loader/loader.dict" -malloc_limit_mb=65536 -print_final_stats=1 \
    "$work/$name" >"$work/$name.log" 2>&1
}
run earlier "$earlier" &
run current "$current" &
wait
for name in earlier current; do
  echo "== speed, $name form"
  grep -E 'DONE|^stat::' "$work/$name.log"
done

mkdir -p "$work/union"
cp "$work"/earlier/* "$work"/current/* "$work/union/" 2>/dev/null || true
flags=(-O1 -std=c++20 -fprofile-instr-generate -fcoverage-mapping -I"$root/loader/include"
       -I"$root/loader/src" -I"$root/loader/testing" -I"$root/fuzz/support")
sources=("$root"/loader/src/*.cpp)
for name in earlier current; do
  source=$work/earlier_fuzz.cpp
  [ "$name" = earlier ] || source=$root/fuzz/loader/loader_fuzz.cpp
  clang++ "${flags[@]}" -fsanitize=fuzzer "$source" "${sources[@]}" \
    "$root/loader/testing/tables_snapshot.cpp" -o "$work/$name.cov"
  # The limits of the fuzz runs: an input may announce a table of many GiB, lazily zeroed.
  LLVM_PROFILE_FILE=$work/$name.profraw "$work/$name.cov" -runs=0 -malloc_limit_mb=65536 \
    -rss_limit_mb=0 "$work/union" >"$work/$name.replay.log" 2>&1 ||
    { echo "the $name form's replay stopped:" >&2; tail -5 "$work/$name.replay.log" >&2; exit 1; }
  llvm-profdata merge -o "$work/$name.profdata" "$work/$name.profraw"
  echo "== loader code reached by the $name form over $(ls "$work/union" | wc -l) inputs"
  llvm-cov report "$work/$name.cov" -instr-profile="$work/$name.profdata" "${sources[@]}" |
    sed "s|$root/||"
done
# Line by line and branch by branch: what each form reached (hit or not, whatever the count).
for name in earlier current; do
  llvm-cov export "$work/$name.cov" -instr-profile="$work/$name.profdata" -format=lcov \
    "${sources[@]}" |
    sed -E 's/^(DA:[0-9]+),([1-9][0-9]*)$/\1,hit/; s/^(BRDA:[0-9]+,[0-9]+,[0-9]+),([1-9][0-9]*)$/\1,hit/' |
    grep -E '^(SF|DA|BRDA):' >"$work/$name.reached"
done
if cmp -s "$work/earlier.reached" "$work/current.reached"; then
  echo "== the two forms reach the same lines and branches of the loader"
else
  echo "== the two forms reach different code:"
  diff "$work/earlier.reached" "$work/current.reached" | sed "s|$root/||" | head -40
fi
