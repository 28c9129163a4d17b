# SPDX-License-Identifier: MIT
# Run as a script: cmake -DLIST=<export list> -DSOURCE=<file> -P EveryExportNamed.cmake
# Fails unless the file (a C program that uses the headers, a manual page) names every export of
# the list as a whole word.
file(STRINGS ${LIST} wanted REGEX "^[^#]")
list(TRANSFORM wanted STRIP)
list(FILTER wanted EXCLUDE REGEX "^$")
file(READ ${SOURCE} program)
set(missing "")
foreach(name IN LISTS wanted)
  if(NOT program MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${SOURCE} does not name: ${missing}")
endif()
