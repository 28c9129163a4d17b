# SPDX-License-Identifier: MIT
# Toolchain: 64-bit ARM boards (g++-aarch64-linux-gnu), programs run under qemu-aarch64.
set(RTU_TARGET aarch64-linux-gnu)
set(RTU_TARGET_PROCESSOR aarch64)
set(RTU_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossToolchain.cmake)
