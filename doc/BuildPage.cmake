# SPDX-License-Identifier: MIT
# cmake -DSCDOC=<scdoc> -DGZIP=<gzip> -DSOURCE=<page.scd> -DPAGE=<page> -DGZ=<page.gz>
#       -DSOURCE_DATE_EPOCH=<seconds> -P BuildPage.cmake
# Renders one scdoc source into a roff manual page, and that page compressed for installing
# (gzip -n: no name or time stamp inside, and the page's date that of the latest changelog
# entry, not the day of the build, so that a package is the same from build to build).
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH}
                        ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}.tmp
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${PAGE}.tmp)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}:\n${err}")
endif()
file(RENAME ${PAGE}.tmp ${PAGE})
execute_process(COMMAND ${GZIP} -9nc ${PAGE} OUTPUT_FILE ${GZ} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
