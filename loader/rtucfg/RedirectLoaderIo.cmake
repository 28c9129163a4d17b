# SPDX-License-Identifier: MIT
# rtucfg's copy of the rtuinit archive: the same object, with its calls of the C library's
# stream functions renamed to rtucfg_loader_<name>, which rtucfg defines (loader_io.cpp). They
# forward each call to the C library and note what the loader read, printed and where in the
# file it stood, so that rtucfg runs the loader's own code and still sees each line's reading.
# The rtuinit archive itself is left as it is.
#   -DNM=<nm> -DOBJCOPY=<objcopy> -DIN=<librtuinit.a> -DOUT=<copy> -DMAP=<rename list to write>
cmake_minimum_required(VERSION 3.25)

# The functions loader_io.cpp observes.
set(observed printf puts fprintf fopen fopen64 fclose fgets fscanf __isoc99_fscanf sscanf
    __isoc99_sscanf vsscanf __isoc99_vsscanf)
# Stream and format functions the loader might come to call (a new call, or another compiler's
# choice such as a fortified or C23 variant): a call rtucfg did not observe would go unseen.
set(must_observe
    "^(__isoc(99|23)_)?v?f?s?scanf$|^(__)?v?f?printf(_chk)?$|^puts$|^putchar$|^fputs$"
    "|^fwrite$|^freopen(64)?$|^fgets(_unlocked)?$|^__fgets_chk$|^fread$|^getline$|^getdelim$")
string(JOIN "" must_observe ${must_observe})

execute_process(COMMAND ${NM} -u ${IN} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} -u ${IN} failed")
endif()
string(REGEX MATCHALL "U [^\n]+" undefined "${listing}")
set(map "")
foreach(entry IN LISTS undefined)
  string(REGEX REPLACE "^U " "" name "${entry}")
  if(name IN_LIST observed)
    string(APPEND map "${name} rtucfg_loader_${name}\n")
  elseif(name MATCHES "${must_observe}" OR name MATCHES "^fopen")
    message(FATAL_ERROR "The loader calls ${name}, which rtucfg does not observe: give it an "
                        "observer in loader/rtucfg/loader_io.cpp and list it here")
  endif()
endforeach()
file(WRITE ${MAP} "${map}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${MAP} ${IN} ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJCOPY} --redefine-syms=${MAP} ${IN} ${OUT} failed")
endif()
