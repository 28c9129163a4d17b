# SPDX-License-Identifier: MIT
# Tests in cross builds run under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR): ctest starts every
# test program through it, and test code starts the programs of this build through it too
# (tests/target_program.hpp), since nothing here lets the kernel run a target binary directly.

# The emulator's command words as one string for test code (RTU_EMULATOR), empty on the host.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " RTU_EMULATOR_COMMAND)

# rtu_skip_under_emulator(<test> [ON <processor>...] REASON <why>)
# A test that cannot run under the emulator (on the named target processors, or on all) is
# not run there; ctest lists it among the disabled tests. The call goes after the add_test()
# or gtest_discover_tests() that makes the test, in the same directory.
function(rtu_skip_under_emulator name)
  cmake_parse_arguments(ARG "" "REASON" "ON" ${ARGN})
  if(NOT ARG_REASON)
    message(FATAL_ERROR "rtu_skip_under_emulator(${name}): say why (REASON)")
  endif()
  if(NOT CMAKE_CROSSCOMPILING OR (ARG_ON AND NOT CMAKE_SYSTEM_PROCESSOR IN_LIST ARG_ON))
    return()
  endif()
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
    return()
  endif()
  # A discovered test exists only when ctest runs: disable it from a script that ctest reads
  # after the discovery's own.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/emulator_skips.cmake)
  get_property(started DIRECTORY PROPERTY RTU_EMULATOR_SKIPS SET)
  if(NOT started)
    file(WRITE ${script} "# Tests that do not run under ${RTU_EMULATOR_COMMAND}.\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    set_property(DIRECTORY PROPERTY RTU_EMULATOR_SKIPS ON)
  endif()
  file(APPEND ${script}
       "# ${ARG_REASON}\nset_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
endfunction()
