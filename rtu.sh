#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One entry for everything: installs what the build needs on Debian 12, configures, builds, runs.
#   ./rtu.sh main               build the programs, check the example equipment file, and run the
#                               sample RTU application on a simulated board with a scenario
#   ./rtu.sh test               what CI runs: every test preset, each built and its suite run
#   ./rtu.sh test PRESET...     the same for these presets only
# RTU_JOBS sets the parallel jobs of builds (default: the processors); the tests, which mostly
# wait as the libraries do, run RTU_TEST_JOBS at a time (default: four per build job, one per
# build job in the cross suites, where qemu-user stretches every timed wait).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

# One package a line, in order, so that additions from different changes rarely meet.
main_packages=(
  cmake
  g++
  libcli11-dev
  libcpp-httplib-dev
  libyaml-cpp-dev
  ninja-build
  nlohmann-json3-dev
  pkg-config
  scdoc
)
test_packages=(
  "${main_packages[@]}"
  can-utils
  chromium
  chromium-driver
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
  lintian
  make
  man-db
  python3-can
  python3-jsonschema
  python3-periphery
  python3-selenium
  python3-serial
  python3-spidev
  qemu-user
  sigrok-cli
  strace
  tshark
)
# format: every tracked C and C++ file in the layout of .clang-format; makefiles: the build
# without a preset, with CMake's default generator; host: the suite; asan, tsan: the suite under
# the sanitizers; fuzz: the fuzz targets alone (clang, libFuzzer), run briefly on their seeds;
# arm64, armhf: cross builds whose suite runs under qemu-user.
test_presets=(format makefiles host asan tsan fuzz arm64 armhf)

jobs=${RTU_JOBS:-$(nproc)}
test_jobs=${RTU_TEST_JOBS:-$((jobs * 4))}
cross_test_jobs=${RTU_TEST_JOBS:-$jobs}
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

# build PRESET [CMAKE OPTION...]: warnings are errors.
build() {
  local preset=$1
  shift
  cmake --preset "$preset" -DRTU_WERROR=ON "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

# The test presets' builds carry line tables only as debugging information (-g1: enough for
# backtraces and sanitizer reports, and a fifth less compile time than -g; configure a preset
# again with --fresh for a build to debug in).
test_build_options=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

check_format() {
  git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror
}

# The build as a new user starts it, `cmake -S . -B DIR && cmake --build DIR`: no preset, CMake's
# default generator on Linux (Unix Makefiles, which orders only what targets depend on), tests
# off, which still builds every shipped target. Then an object rebuilt must be archived again,
# and each deliverable's target must build alone from a clean tree.
check_default_generator() {
  local dir=build/makefiles target
  local object=$dir/loader/CMakeFiles/rtuinit_objects.dir/src/tables.cpp.o
  local alone=(rtuinit_archive rtuinit cfgprobe qzlib qz_arm_chardev qz_arm_ioctl morvek vorq-hwlib)
  rm -rf "$dir"
  cmake -S . -B "$dir" -G "Unix Makefiles" -DRTU_TESTS=OFF -DRTU_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  rm "$object"
  cmake --build "$dir" --target rtuinit -j "$jobs" >/dev/null
  if [ ! "$dir/loader/librtuinit.a" -nt "$object" ]; then
    echo "librtuinit.a was not archived again after its object was rebuilt" >&2
    return 1
  fi
  for target in "${alone[@]}"; do
    echo "-- $target alone"
    cmake --build "$dir" --target clean
    cmake --build "$dir" --target "$target" -j "$jobs" >/dev/null
  done
}

# The sample RTU application on a simulated qzlib board, driven by a scenario that checks
# itself: inputs change, outputs follow, the watchdog is armed and fed. Its state and a
# waveform of every line land in build/main.
run_sample() {
  local out=build/main scenario=examples/scenarios/sample_rtu_qzlib.yaml steps
  mkdir -p "$out"
  steps=$(grep -c '^  - ' "$scenario")
  echo "== the sample RTU application on a simulated qzlib board, driven by $scenario"
  build/release/sim/boardsim run --board qzlib --scenario "$scenario" \
    --state "$out/state.json" --vcd "$out/sample_rtu.vcd" -- build/release/examples/sample_rtu_qzlib 4
  echo "== all $steps steps held: the outputs followed the inputs as they changed, the run line"
  echo "   was set and cleared, the watchdog was armed and fed"
  echo "   state:    $out/state.json (every event with its time; schema sim/state.schema.json)"
  echo "   waveform: $out/sample_rtu.vcd (every line and the watchdog; open it with"
  echo "             gtkwave $out/sample_rtu.vcd, or in PulseView: Open, Import Value Change Dump)"
}

run_main() {
  ensure_packages "${main_packages[@]}"
  stage "build release" build release
  (cd examples && ../build/release/loader/rtuinit equipment.ini &&
    ../build/release/loader/rtucfg check --werror)
  stage "sample RTU application" run_sample
}

# A preset's suite runs while the next preset builds: its tests mostly wait (the libraries'
# periods and timeouts), and the build takes the processors they leave. One suite runs at a
# time. Each suite's output is kept in build/<preset>/rtu-test.log and shown, in the order of
# the presets, once it ended.
started=()  # presets whose suite was started, in order
suites=()   # their process groups
shown=0     # how many of them have been shown

start_suite() {
  local p=$1 dir=build/$1
  [ ${#suites[@]} -eq 0 ] || wait "${suites[-1]}" 2>/dev/null || true
  rm -f "$dir/rtu-test.status"
  (
    t=$SECONDS
    s=0
    n=$test_jobs
    case $p in arm64 | armhf) n=$cross_test_jobs ;; esac
    ctest --preset "$p" -j "$n" >"$dir/rtu-test.log" 2>&1 || s=$?
    echo "$s $((SECONDS - t))" >"$dir/rtu-test.status"
  ) &
  started+=("$p")
  suites+=($!)
}

# A failed build ends the run, and the suites still running with it (each is a process group
# of its own, its tests with it).
stop_suites() {
  local g
  for g in "${suites[@]}"; do kill -- "-$g" 2>/dev/null || true; done
}

# Shows the suites that ended, up to the first still running (all of them, waiting, with
# "wait"); fails once shown when one failed.
show_suites() {
  local failed=0 p status seconds
  while [ "$shown" -lt ${#started[@]} ]; do
    p=${started[$shown]}
    if [ "${1:-}" = wait ]; then wait "${suites[$shown]}" 2>/dev/null || true; fi
    [ -e "build/$p/rtu-test.status" ] || break
    read -r status seconds <"build/$p/rtu-test.status"
    echo "== test $p"
    cat "build/$p/rtu-test.log"
    echo "== test $p: $seconds s"
    [ "$status" -eq 0 ] || failed=1
    shown=$((shown + 1))
  done
  return $failed
}

run_tests() {
  local presets=("$@") p start=$SECONDS failed=0
  [ ${#presets[@]} -gt 0 ] || presets=("${test_presets[@]}")
  for p in "${presets[@]}"; do
    if [[ ! " ${test_presets[*]} " =~ " $p " ]]; then
      echo "unknown test preset $p (one of: ${test_presets[*]})" >&2
      exit 2
    fi
  done
  ensure_packages "${test_packages[@]}"
  set -m
  trap stop_suites EXIT
  for p in "${presets[@]}"; do
    case $p in
      format) stage format check_format; continue ;;
      makefiles) stage makefiles check_default_generator; continue ;;
    esac
    stage "build $p" build "$p" "${test_build_options[@]}"
    start_suite "$p"
    show_suites || failed=1
  done
  show_suites wait || failed=1
  trap - EXIT
  set +m
  echo "== all stages: $((SECONDS - start)) s"
  return $failed
}

case "${1:-}" in
  main) run_main ;;
  test) shift; run_tests "$@" ;;
  *) echo "usage: $0 main | test [PRESET...]" >&2; exit 2 ;;
esac
