# SPDX-License-Identifier: MIT
# GoogleTest: Debian's build on the host; in a cross build, compiled for the target from
# Debian's sources (googletest), which give the same GTest:: names.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
else()
  set(RTU_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  if(NOT EXISTS ${RTU_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${RTU_GTEST_SOURCE} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Our warning flags are not GoogleTest's: it gets the directory's options without them.
  get_directory_property(options COMPILE_OPTIONS)
  set(gtest_options ${options})
  list(FILTER gtest_options EXCLUDE REGEX "-W")
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${gtest_options}")
  add_subdirectory(${RTU_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
endif()
include(GoogleTest)
include(Emulator)
