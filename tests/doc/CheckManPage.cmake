# SPDX-License-Identifier: MIT
# cmake -DMAN=<man> -DPAGE=<roff page> -P CheckManPage.cmake
# Fails unless man renders the page with groff's warnings on and groff says nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                        ${MAN} --warnings -l ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings -l ${PAGE} (status ${rc}):\n${warnings}")
endif()
if(text STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} printed nothing")
endif()
