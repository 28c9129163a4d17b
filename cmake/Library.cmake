# SPDX-License-Identifier: MIT
# Shipped libraries: C++ without runtime support inside, a C ABI outside, and a dynamic symbol
# table that holds exactly the names listed in the library's export list (one name per line,
# '#' starts a comment). The same list drives the version script and the ABI test.

define_property(TARGET PROPERTY RTU_EXPORT_LIST
  BRIEF_DOCS "File listing the names a shared library exports")

# Compile options for code that ships to a board: no exceptions, no RTTI, nothing that pulls in
# libstdc++ at run time.
function(rtu_board_code target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
endfunction()

# rtu_shared_library(<target> EXPORTS <list file> [SONAME <name>] [OUTPUT_NAME <name>]
#                    SOURCES <src>...)
function(rtu_shared_library target)
  cmake_parse_arguments(ARG "" "EXPORTS;SONAME;OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  rtu_board_code(${target})
  set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPORTS})
  set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(STRINGS ${list_file} names REGEX "^[^#]")
  set(map "{\n  global:\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    if(name)
      string(APPEND map "    ${name};\n")
    endif()
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  file(GENERATE OUTPUT ${map_file} CONTENT "${map}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  # The compiler's helpers (64-bit division on 32-bit ARM, for one) are linked in, so that no
  # libgcc_s.so.1 is needed on the board.
  target_link_options(${target} PRIVATE -Wl,--version-script=${map_file} -Wl,--as-needed
    -static-libgcc)
  if(NOT RTU_SANITIZE)
    # Sanitizer runtimes resolve their hooks at load time, so only plain builds can insist.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map_file}
    RTU_EXPORT_LIST ${list_file})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_SONAME)
    set_target_properties(${target} PROPERTIES NO_SONAME ON)
    target_link_options(${target} PRIVATE -Wl,-soname,${ARG_SONAME})
    # Programs linked against the library ask the loader for the soname: give it a file there.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}>
              $<TARGET_FILE_DIR:${target}>/${ARG_SONAME}
      VERBATIM)
  endif()
  rtu_abi_test(${target} "${ARG_SONAME}")
  # The manual page checks (tests/doc) find every shipped library here.
  set_property(GLOBAL APPEND PROPERTY RTU_SHARED_LIBRARIES ${target})
endfunction()

# A test that the library's dynamic symbols are exactly its export list and, outside sanitizer
# builds (whose runtimes are needed libraries), that it needs libc.so.6 alone.
function(rtu_abi_test target soname)
  if(NOT RTU_TESTS)
    return()
  endif()
  get_target_property(list_file ${target} RTU_EXPORT_LIST)
  if(RTU_SANITIZE)
    set(only_libc OFF)
  else()
    set(only_libc ON)
  endif()
  add_test(NAME abi.${target}
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DLIST=${list_file}
            -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF} -DSONAME=${soname}
            -DONLY_LIBC=${only_libc} -P ${PROJECT_SOURCE_DIR}/cmake/CheckAbi.cmake)
  set_tests_properties(abi.${target} PROPERTIES LABELS abi)
endfunction()
