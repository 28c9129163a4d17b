# SPDX-License-Identifier: MIT
# What Debian asks of every package beside its files: a description of a synopsis line and
# wrapped paragraphs, /usr/share/doc/<package>/copyright in the machine-readable format (from
# LICENSE) and the changelog (debian/changelog, gzipped), the ldconfig trigger and shlibs file of
# a package with a shared library in the library path, and Multi-Arch: same for the library
# packages, which CPack cannot write itself (DebianMultiArch.cmake adds it to the built
# packages).

set(RTU_PACKAGE_MAINTAINER "RTU platform team <rtu-platform@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

set(debian_dir ${CMAKE_BINARY_DIR}/packages/debian)

# copyright: the LICENSE's copyright line and text.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
list(FILTER licence_lines EXCLUDE REGEX "^MIT License$")
list(POP_FRONT licence_lines notice)
while(licence_lines AND NOT notice MATCHES "^Copyright")
  list(POP_FRONT licence_lines notice)
endwhile()
string(REGEX REPLACE "^Copyright \\(c\\) " "" notice "${notice}")
set(licence "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence "\n .")
  else()
    string(APPEND licence "\n ${line}")
  endif()
endforeach()
string(REGEX REPLACE "^\n \\." "" licence "${licence}")
file(WRITE ${debian_dir}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "Upstream-Contact: ${RTU_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${notice}\n"
  "License: Expat\n"
  "Comment: The MIT licence (SPDX-License-Identifier: MIT), which Debian names Expat.\n"
  "\n"
  "License: Expat${licence}\n")

# changelog: its latest entry is this version's.
set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${changelog} ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${changelog} latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${changelog} starts with '${latest}', not an entry for ${PROJECT_VERSION}")
endif()
# The date of that entry, as Debian's builds take it for SOURCE_DATE_EPOCH: what stamps a date
# into a packaged file (the manual pages) uses it, so that a package holds the same bytes
# whatever day and on whichever architecture it is built (Multi-Arch: same needs that).
file(READ ${changelog} entries)
string(REGEX MATCH "\n -- [^\n]*>  ([^\n]+)" trailer "${entries}")
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s OUTPUT_VARIABLE RTU_SOURCE_DATE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT RTU_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${changelog}: no date in its latest entry's trailer line")
endif()
set(RTU_CHANGELOG ${changelog})
# Compressed without a name or time stamp, so that every architecture's package holds the same
# bytes (Multi-Arch: same).
execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${debian_dir}/changelog.gz
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip cannot compress ${changelog}")
endif()

file(WRITE ${debian_dir}/triggers "activate-noawait ldconfig\n")

# rtu_debian_description(<variable> <synopsis> <paragraph>...): the Description of a package,
# the paragraphs wrapped at 72 columns.
function(rtu_debian_description variable synopsis)
  set(text "${synopsis}")
  set(first ON)
  foreach(paragraph IN LISTS ARGN)
    if(NOT first)
      string(APPEND text "\n")
    endif()
    set(first OFF)
    string(REPLACE " " ";" words "${paragraph}")
    set(line "")
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" length)
      if(line STREQUAL "")
        set(line "${word}")
      elseif(length GREATER 72)
        string(APPEND text "\n${line}")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endforeach()
    string(APPEND text "\n${line}")
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# rtu_debian_package(<package> [LIBRARY <file name> | DEVELOPMENT]): the copyright and changelog
# installed with the package's component. LIBRARY for a package of a shared library, which gets
# the ldconfig trigger, a shlibs file when the name is a versioned soname, and Multi-Arch: same;
# DEVELOPMENT for a library's development files, which get Multi-Arch: same too (their files
# are the same on every architecture, or lie in its own folder). Sets the CPack variables in
# the caller's scope.
function(rtu_debian_package package)
  cmake_parse_arguments(ARG "DEVELOPMENT" "LIBRARY" "" ${ARGN})
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
  string(TOUPPER ${package} component)
  if(ARG_LIBRARY)
    set(control ${debian_dir}/triggers)
    # Programs linked with lib<name>.so.<version> depend on this package from this version on.
    if(ARG_LIBRARY MATCHES "^(lib.+)\\.so\\.([^/]+)$")
      file(WRITE ${debian_dir}/${package}/shlibs
           "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${package} (>= ${PROJECT_VERSION})\n")
      list(APPEND control ${debian_dir}/${package}/shlibs)
    endif()
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA "${control}" PARENT_SCOPE)
  endif()
  if(ARG_LIBRARY OR ARG_DEVELOPMENT)
    set_property(GLOBAL APPEND PROPERTY RTU_MULTI_ARCH_SAME ${package})
  endif()
endfunction()
