# SPDX-License-Identifier: MIT
# cmake -DBUILD_TREE=<build> -DCOMPONENTS=<c1|c2> -DPACKAGE=<name> -DWORK=<folder>
#       -DSOURCE=<consumer project> [-DTOOLCHAIN=<file>] -DLIBDIR=<lib/<multiarch>>
#       [-DEMULATOR=<word|word...>] -DPRELOAD=<interposer> -DREADELF=<readelf>
#       -DEXAMPLES=<examples folder> -DREADME=<README.md> -P BuildConsumer.cmake
# Installs the components into WORK/stage with the README's install commands, builds the
# consumer project against them and runs its two programs (CMake package, pkg-config), which
# must need the staged library by its soname and nothing else beside the C library.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DynamicSection.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeCommands.cmake)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(stage ${WORK}/stage)
set(build ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
string(REPLACE "|" " " components "${COMPONENTS}")
rtu_readme_commands(install ${README} install
  build/arm64-release ${BUILD_TREE} DIR ${stage} "libmorvek libmorvek-dev" "${components}")
file(WRITE ${WORK}/install.sh "${install}")
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
run("installing ${components} with the README's commands:\n${install}"
    ${CMAKE_COMMAND} -E env "PATH=${cmake_bin}:$ENV{PATH}" sh -e ${WORK}/install.sh)

# A cross build finds the staged tree as one more root (the target's own stays the first).
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja -DRTU_PACKAGE=${PACKAGE}
    -DCMAKE_PREFIX_PATH=${stage})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${stage})
endif()
run("configuring the consumer" ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${stage}/${LIBDIR}/pkgconfig
    ${configure})
run("building the consumer" ${CMAKE_COMMAND} --build ${build})

string(REPLACE "|" ";" emulator "${EMULATOR}")
file(GLOB staged RELATIVE ${stage}/${LIBDIR} ${stage}/${LIBDIR}/lib*.so*)
set(outputs "")
set(needs "")
foreach(app app_cmake app_pkgconfig)
  rtu_dynamic_section(dynamic ${READELF} ${build}/${app})
  rtu_needed_libraries(needed "${dynamic}")
  foreach(library IN LISTS needed)
    if(NOT library STREQUAL "libc.so.6" AND NOT library IN_LIST staged)
      message(FATAL_ERROR "${app} needs ${library}, which is neither libc.so.6 nor staged")
    endif()
  endforeach()
  list(JOIN needed " " needed)
  list(APPEND needs "${needed}")
  run("running ${app}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${stage}/${LIBDIR}
      LD_PRELOAD=${PRELOAD} BOARDSIM_GUARD=1 ${emulator} ${build}/${app}
      ${EXAMPLES}/equipment.ini
      WORKING_DIRECTORY ${EXAMPLES})
  list(APPEND outputs "${out}")
endforeach()
list(GET needs 0 first)
list(GET needs 1 second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "The CMake package links ${first}, pkg-config ${second}")
endif()
list(GET outputs 0 first)
message(STATUS "${PACKAGE}: needs ${second}; prints ${first}")
