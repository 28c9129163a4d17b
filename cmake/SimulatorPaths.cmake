# SPDX-License-Identifier: MIT
# Where an interposed process finds the board simulator's interposer and the stand-in client.
#
# LD_PRELOAD names the interposer with $LIB in its path, which every dynamic loader expands to
# its own library folder (lib/<multiarch> on Debian). Under qemu-user a target program's loader
# thus finds the target build, and a shell child of it, which the kernel runs natively (there is
# no binfmt_misc here to send it through qemu), finds the host build beside it. The stand-in
# client is started the same way, natively, so a cross build uses the host's.
#
# in:  BOARDSIM_OUTPUT_DIR
# out: BOARDSIM_PRELOAD_DIR   folder of this build's interposer (<root>/lib/<multiarch>)
#      BOARDSIM_PRELOAD_PATH  the LD_PRELOAD entry, with $LIB
#      BOARDSIM_STANDIN_PATH  the stand-in client the board's tools link to
#      BOARDSIM_HOST_TARGETS  targets that make the host's pieces (cross builds)
#      BOARDSIM_HOST_TOOL     the host's boardsim (cross builds), which runs scenarios
# BOARDSIM_PRELOAD_ROOT (cache) puts the interposer under another root: a cross build hands
# its own to the host build it makes.
set(BOARDSIM_PRELOAD_ROOT ${BOARDSIM_OUTPUT_DIR} CACHE PATH
    "Folder whose lib/<multiarch> holds the interposer")
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
  message(FATAL_ERROR "No multiarch folder known for ${CMAKE_SYSTEM_PROCESSOR}: the interposer "
                      "is found through the dynamic loader's $LIB, which is lib/<multiarch>")
endif()
set(BOARDSIM_PRELOAD_DIR ${BOARDSIM_PRELOAD_ROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(BOARDSIM_PRELOAD_PATH "${BOARDSIM_PRELOAD_ROOT}/$LIB/libboardsim-preload.so" CACHE INTERNAL
    "LD_PRELOAD entry of the interposer")
set(BOARDSIM_HOST_TARGETS "")

if(NOT CMAKE_CROSSCOMPILING)
  set(BOARDSIM_STANDIN_PATH ${BOARDSIM_OUTPUT_DIR}/boardsim-standin)
  return()
endif()

# The host's interposer, stand-in client and boardsim come from a host build of this same tree,
# made without tests; only those targets are built.
include(ExternalProject)
set(host_dir ${CMAKE_BINARY_DIR}/host-sim)
ExternalProject_Add(boardsim-host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_dir}
  CMAKE_ARGS -DRTU_TESTS=OFF -DRTU_WERROR=${RTU_WERROR} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DBOARDSIM_PRELOAD_ROOT=${BOARDSIM_PRELOAD_ROOT}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target boardsim-preload boardsim-standin
                boardsim
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${host_dir}/sim/boardsim-standin ${host_dir}/sim/boardsim)
set(BOARDSIM_STANDIN_PATH ${host_dir}/sim/boardsim-standin)
set(BOARDSIM_HOST_TOOL ${host_dir}/sim/boardsim)
set(BOARDSIM_HOST_TARGETS boardsim-host)
