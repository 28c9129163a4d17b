# SPDX-License-Identifier: MIT
# The part the target toolchain files share. Debian's cross compilers know their own headers
# and libraries under /usr/<triple>; that folder is also the root for find_*() and the sysroot
# that qemu-user loads the target's dynamic loader and libraries from.
#   in: RTU_TARGET (triple), RTU_TARGET_PROCESSOR, RTU_QEMU (qemu-user program),
#       RTU_QEMU_OPTIONS (more options for it)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RTU_TARGET_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${RTU_TARGET})

set(CMAKE_C_COMPILER ${RTU_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${RTU_TARGET}-g++)

# An application's build may name more roots (-DCMAKE_FIND_ROOT_PATH=<staged install>).
set(RTU_TARGET_ROOT /usr/${RTU_TARGET})
if(NOT RTU_TARGET_ROOT IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RTU_TARGET_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, try_run() and test discovery run target programs through qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${RTU_QEMU} -L ${RTU_TARGET_ROOT} ${RTU_QEMU_OPTIONS})
