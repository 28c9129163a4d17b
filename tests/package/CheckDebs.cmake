# SPDX-License-Identifier: MIT
# cmake -DCONFIG=<CPackConfig.cmake> -DWORK=<folder> -DLISTING=<expected listing>
#       -DVERSION=<project version> -DREADELF=<readelf> -DLINTIAN=<lintian>
#       -DCHANGELOG=<cmake/debian/changelog> -P CheckDebs.cmake
# Builds the Debian packages into WORK and compares what they are (control fields) and hold
# (files, link targets) with the checked-in listing of the architecture; every program and
# library in them needs the C library alone, as their Depends say, every manual page bears the
# date of the latest changelog entry, and lintian finds no error in them (its warnings are
# printed). With -DWRITE=ON it writes the listing instead (for a
# deliberate change; review the difference).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DynamicSection.cmake)
file(STRINGS ${CHANGELOG} trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^.*>  " "" trailer "${trailer}")
execute_process(COMMAND date -u -d "${trailer}" +%Y-%m-%d OUTPUT_VARIABLE release_day
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND cpack --config ${CONFIG} -B ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
file(GLOB debs ${WORK}/*.deb)
set(listing "")
foreach(deb IN LISTS debs)
  execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE package
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(field Version Architecture Multi-Arch Section Depends Conflicts Maintainer Description)
    execute_process(COMMAND dpkg-deb -f ${deb} ${field} OUTPUT_VARIABLE value
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The synopsis of the description; dpkg-deb says "no" for a missing Multi-Arch.
    string(REGEX REPLACE "\n.*" "" value "${value}")
    if(NOT value STREQUAL "" AND NOT (field STREQUAL "Multi-Arch" AND value STREQUAL "no"))
      list(APPEND listing "${package} ${field}: ${value}")
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents)
  string(REGEX REPLACE "\n$" "" contents "${contents}")
  string(REPLACE "\n" ";" contents "${contents}")
  foreach(entry IN LISTS contents)
    # "<mode> <owner> <size> <date> <time> <path>[ -> <target>]": files and links count.
    if(entry MATCHES "^[-l][^ ]* +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +(.*)$")
      list(APPEND listing "${package} ${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(root ${WORK}/root/${package})
  file(MAKE_DIRECTORY ${root})
  execute_process(COMMAND dpkg-deb -x ${deb} ${root} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  file(GLOB_RECURSE objects LIST_DIRECTORIES false ${root}/usr/bin/* ${root}/usr/lib/*.so*)
  foreach(object IN LISTS objects)
    if(IS_SYMLINK ${object})
      continue()
    endif()
    rtu_dynamic_section(dynamic ${READELF} ${object})
    rtu_needed_libraries(needed "${dynamic}")
    # The C library's dynamic loader comes with it (libc6): a C++ program whose static C++
    # library keeps thread-local data names it on 32-bit ARM, where __tls_get_addr lives there.
    list(FILTER needed EXCLUDE REGEX "^ld-linux[-a-z0-9_]*\\.so\\.[0-9]+$")
    if(NOT needed STREQUAL "libc.so.6")
      message(FATAL_ERROR "${object} of ${package} needs '${needed}', not libc.so.6 alone")
    endif()
  endforeach()
  # A page dated by the day of its build would differ between the Multi-Arch: same packages of
  # two architectures built on two days: its date is that of the latest changelog entry.
  file(GLOB_RECURSE pages ${root}/usr/share/man/*.gz)
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE roff)
    string(REGEX MATCH "\n\.TH \"[^\"]*\" \"[^\"]*\" \"([^\"]*)\"" title "\n${roff}")
    if(NOT CMAKE_MATCH_1 STREQUAL release_day)
      message(FATAL_ERROR "${page} of ${package} is dated '${CMAKE_MATCH_1}', not ${release_day}, "
                          "the day of the latest entry of ${CHANGELOG}")
    endif()
  endforeach()
endforeach()

if(NOT LINTIAN)
  message(FATAL_ERROR "lintian (Debian package lintian) is needed to check the packages")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian finds errors in the packages (${rc}):\n${out}\n${err}")
endif()
message(STATUS "lintian: no errors\n${out}")

list(TRANSFORM listing REPLACE "${VERSION}" "<version>")
list(SORT listing)
list(JOIN listing "\n" text)
if(WRITE)
  file(WRITE ${LISTING} "${text}\n")
  return()
endif()
file(STRINGS ${LISTING} expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${listing})
set(extra ${listing})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  list(JOIN missing "\n  " missing)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "The packages differ from ${LISTING}\n"
                      "listed, not built:\n  ${missing}\nbuilt, not listed:\n  ${extra}")
endif()
