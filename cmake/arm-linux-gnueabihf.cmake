# SPDX-License-Identifier: MIT
# Toolchain: 32-bit ARM boards, hard float (g++-arm-linux-gnueabihf), programs run under
# qemu-arm.
set(RTU_TARGET arm-linux-gnueabihf)
set(RTU_TARGET_PROCESSOR arm)
set(RTU_QEMU qemu-arm)
# qemu-user passes a 64-bit kernel's directory offsets to the 32-bit program, and ext4's do not
# fit its readdir (EOVERFLOW); tmpfs's are small, as sysfs's are on a board. So the simulated
# boards' trees, made under $TMPDIR, go there.
set(RTU_QEMU_OPTIONS -E TMPDIR=/dev/shm)
include(${CMAKE_CURRENT_LIST_DIR}/CrossToolchain.cmake)
