#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loader fuzz target against its earlier form (three files written to disk per input, the
# whole trace, every default stored), side by side: both run at the same time, from copies of
# the same corpus, with the same seed and number of runs, each printing libFuzzer's final
# stats. The earlier form is built from the commit before it was replaced, in a worktree of
# its own.
#   bench/fuzz_loader_speed.sh [RUNS] [CORPUS]    (defaults: 300000 runs, fuzz/loader/seeds)
# Needs the fuzz build (cmake --preset fuzz && cmake --build --preset fuzz).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
root=$PWD
runs=${1:-300000}
corpus=$(readlink -f "${2:-fuzz/loader/seeds}")
current=$root/build/fuzz/fuzz/fuzz_loader
[ -x "$current" ] || { echo "build the fuzz preset first" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  [ ! -d "$work/tree" ] || git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# EARLIER=path names the earlier form, already built, to skip its build.
earlier=${EARLIER:+$(readlink -f "$EARLIER")}
if [ -z "$earlier" ]; then
  replaced=$(git log --diff-filter=D -1 --format=%H -- fuzz/loader_fuzz.cpp)
  [ -n "$replaced" ] || { echo "the earlier form is not in this history" >&2; exit 2; }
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
  echo "== $name"
  grep -E 'DONE|^stat::' "$work/$name.log"
done
