# SPDX-License-Identifier: MIT
# For scripts that check ELF files (cmake -P): what readelf -d says about one.

# rtu_dynamic_section(<out> <readelf> <file>): the text of readelf -d.
function(rtu_dynamic_section out readelf file)
  execute_process(COMMAND ${readelf} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${readelf} failed on ${file}")
  endif()
  set(${out} "${dynamic}" PARENT_SCOPE)
endfunction()

# rtu_needed_libraries(<out> <dynamic section text>): the NEEDED names, in order.
function(rtu_needed_libraries out dynamic)
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" needed "${dynamic}")
  list(TRANSFORM needed REPLACE ".*\\[([^]]+)\\]" "\\1")
  set(${out} "${needed}" PARENT_SCOPE)
endfunction()
