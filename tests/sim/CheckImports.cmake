# SPDX-License-Identifier: MIT
# cmake -DNM=<nm> -DOBJECT=<file> -DNAMES=<a,b,...> -P CheckImports.cmake
# Fails unless the file imports every one of the names.
execute_process(COMMAND ${NM} -u ${OBJECT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  if(NOT out MATCHES "U ${name}(@|\n)")
    message(FATAL_ERROR "${OBJECT} does not import ${name}")
  endif()
endforeach()
