#!/usr/bin/env bash
# One entry for everything: installs what the build needs on Debian 12, configures, builds, runs.
#   ./rtu.sh main   build the programs and check the example equipment file with rtuinit
#   ./rtu.sh test   build every test preset and run the whole test suite (with short fuzz runs)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

main_packages=(cmake ninja-build g++ pkg-config)
test_packages=("${main_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
               clang libfuzzer-14-dev libclang-rt-14-dev)
# fuzz builds the fuzz targets alone (clang, libFuzzer) and runs them briefly on their seeds.
test_presets=(host asan tsan fuzz)

jobs=${RTU_JOBS:-$(nproc)}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

build() {
  cmake --preset "$1" -DRTU_WERROR=ON >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

run_main() {
  ensure_packages "${main_packages[@]}"
  stage "build release" build release
  (cd examples && ../build/release/loader/rtuinit equipment.ini)
}

run_tests() {
  ensure_packages "${test_packages[@]}"
  local p
  for p in "${test_presets[@]}"; do
    stage "build $p" build "$p"
    stage "test $p" ctest --preset "$p" -j "$jobs"
  done
}

case "${1:-}" in
  main) run_main ;;
  test) run_tests ;;
  *) echo "usage: $0 main|test" >&2; exit 2 ;;
esac
