# SPDX-License-Identifier: MIT
# Run as a script: cmake -DLIB=<so> -DLIST=<export list> -DNM=<nm> -DREADELF=<readelf>
#                        [-DSONAME=<soname>] [-DONLY_LIBC=ON] -P CheckAbi.cmake
#               or: cmake -DLIB=<archive> -DLIST=<export list> -DNM=<nm> -DSTATIC=ON -P ...
# Fails unless the library's dynamic symbol table (with STATIC, the global symbols that the
# archive defines) holds exactly the names of the export list, and, with ONLY_LIBC, unless
# libc.so.6 is its only needed library.
file(STRINGS ${LIST} wanted REGEX "^[^#]")
list(TRANSFORM wanted STRIP)
list(FILTER wanted EXCLUDE REGEX "^$")
list(SORT wanted)

if(STATIC)
  set(nm_table -g)
else()
  set(nm_table -D)
endif()
execute_process(COMMAND ${NM} ${nm_table} --defined-only ${LIB}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${nm_out}")
set(have "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@@version]"; the version-script node names show as type A.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^@ ]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND have ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()
list(SORT have)

set(missing ${wanted})
list(REMOVE_ITEM missing ${have})
set(extra ${have})
list(REMOVE_ITEM extra ${wanted})
if(missing OR extra)
  message(FATAL_ERROR "${LIB}: dynamic symbols differ from ${LIST}\n  missing: ${missing}\n  extra: ${extra}")
endif()

if(STATIC)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/DynamicSection.cmake)
rtu_dynamic_section(dyn ${READELF} ${LIB})
if(ONLY_LIBC)
  rtu_needed_libraries(needed "${dyn}")
  if(NOT needed STREQUAL "libc.so.6")
    message(FATAL_ERROR "${LIB}: needs '${needed}', expected libc.so.6 alone")
  endif()
endif()
if(SONAME)
  if(NOT dyn MATCHES "\\(SONAME\\)[^\n]*\\[${SONAME}\\]")
    message(FATAL_ERROR "${LIB}: soname is not ${SONAME}")
  endif()
endif()
