# SPDX-License-Identifier: MIT
# Debian packages of the deliverables (cpack -G DEB, or the package presets): one runtime and
# one -dev package per deliverable that Install.cmake installs for this architecture.
include(Install)

set(deb_arch_aarch64 arm64)
set(deb_arch_arm armhf)
set(deb_arch_x86_64 amd64)
if(NOT DEFINED deb_arch_${CMAKE_SYSTEM_PROCESSOR})
  message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rtu-platform)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "RTU platform team")
set(CPACK_PACKAGE_CONTACT "${RTU_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
get_property(CPACK_COMPONENTS_ALL GLOBAL PROPERTY RTU_PACKAGE_COMPONENTS)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch_${CMAKE_SYSTEM_PROCESSOR}})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
get_property(CPACK_RTU_MULTI_ARCH_SAME GLOBAL PROPERTY RTU_MULTI_ARCH_SAME)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianMultiArch.cmake)
include(CPack)
