# SPDX-License-Identifier: MIT
# cmake -DBUILD_TREE=<build> -DSOURCE_TREE=<sources> -DWORK=<folder> -DREADME=<README.md>
#       -P BuildTreeProgram.cmake
# Runs the README's commands that build the sample application against qzlib as it lies in the
# build tree (its uninstalled pkg-config file, a run path to the library's folder) and run it
# on the simulated board, in WORK: the program must build, start, and end its cycle with 0.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeCommands.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
rtu_readme_commands(commands ${README} build-tree
  build/host ${BUILD_TREE} examples/ ${SOURCE_TREE}/examples/)
file(WRITE ${WORK}/build-tree.sh "${commands}")
execute_process(COMMAND sh -e ${WORK}/build-tree.sh WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "cycle 1: inputs [01] [01] [01] [01]\n")
  message(FATAL_ERROR "The README's build-tree commands ended with ${rc}:\n${commands}\n"
                      "standard output:\n${out}\nstandard error:\n${err}")
endif()
message(STATUS "${out}")
