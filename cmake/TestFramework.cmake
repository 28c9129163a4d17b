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

# GoogleTest's header is most of a small test's compile: it is precompiled once and reused by
# the test executables that are not board tests (those reuse the test API's, sim/), with
# rtu_gtest_pch(<target>). The compiler takes a precompiled header only into a compile with the
# same code model, so it is made as the executables' objects are (-fPIE).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gtest_pch.cpp
     CONTENT "// The precompiled GoogleTest header's own object.\n")
add_library(rtu_gtest_pch OBJECT ${CMAKE_BINARY_DIR}/gtest_pch.cpp)
target_link_libraries(rtu_gtest_pch PRIVATE GTest::gtest)
set_target_properties(rtu_gtest_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(rtu_gtest_pch PRIVATE -fPIE)
target_precompile_headers(rtu_gtest_pch PRIVATE <gtest/gtest.h>)
function(rtu_gtest_pch target)
  target_precompile_headers(${target} REUSE_FROM rtu_gtest_pch)
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()
