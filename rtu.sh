#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One entry for everything: installs what the build needs on Debian 12, configures, builds, runs.
#   ./rtu.sh main               build the programs and check the example equipment file
#   ./rtu.sh test               what CI runs: every test preset, each built and its suite run
#   ./rtu.sh test PRESET...     the same for these presets only
# RTU_JOBS sets the parallel jobs of builds and test runs (default: the processors).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

# One package a line, in order, so that additions from different changes rarely meet.
main_packages=(
  cmake
  g++
  libcli11-dev
  ninja-build
  nlohmann-json3-dev
  pkg-config
  scdoc
)
test_packages=(
  "${main_packages[@]}"
  can-utils
  clang
  clang-format
  doxygen
  g++-aarch64-linux-gnu
  g++-arm-linux-gnueabihf
  git
  googletest
  libbenchmark-dev
  libclang-rt-14-dev
  libfuzzer-14-dev
  libgmock-dev
  libgtest-dev
  man-db
  python3-can
  python3-jsonschema
  python3-periphery
  python3-serial
  python3-spidev
  qemu-user
  strace
)
# format: every tracked C and C++ file in the layout of .clang-format; host: the suite; asan,
# tsan: the suite under the sanitizers; fuzz: the fuzz targets alone (clang, libFuzzer), run
# briefly on their seeds; arm64, armhf: cross builds whose suite runs under qemu-user.
test_presets=(format host asan tsan fuzz arm64 armhf)

jobs=${RTU_JOBS:-$(nproc)}
# Also for builds that cmake --build starts inside a build (the cross builds' host simulator).
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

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

check_format() {
  git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror
}

run_main() {
  ensure_packages "${main_packages[@]}"
  stage "build release" build release
  (cd examples && ../build/release/loader/rtuinit equipment.ini)
}

run_tests() {
  local presets=("$@") p start=$SECONDS
  [ ${#presets[@]} -gt 0 ] || presets=("${test_presets[@]}")
  for p in "${presets[@]}"; do
    if [[ ! " ${test_presets[*]} " =~ " $p " ]]; then
      echo "unknown test preset $p (one of: ${test_presets[*]})" >&2
      exit 2
    fi
  done
  ensure_packages "${test_packages[@]}"
  for p in "${presets[@]}"; do
    if [ "$p" = format ]; then
      stage format check_format
      continue
    fi
    stage "build $p" build "$p"
    stage "test $p" ctest --preset "$p" -j "$jobs"
  done
  echo "== all stages: $((SECONDS - start)) s"
}

case "${1:-}" in
  main) run_main ;;
  test) shift; run_tests "$@" ;;
  *) echo "usage: $0 main | test [PRESET...]" >&2; exit 2 ;;
esac
