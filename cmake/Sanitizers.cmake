# SPDX-License-Identifier: MIT
# RTU_SANITIZE is handed to -fsanitize as it stands (address,undefined or thread).
if(RTU_SANITIZE)
  add_compile_options(-fsanitize=${RTU_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RTU_SANITIZE})
endif()

# Takes the sanitizer flags off one target: code loaded into programs that have no sanitizer
# runtime (the simulator's preloaded interposer, its stand-in client).
function(rtu_without_sanitizers target)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
  # The fuzz preset gives every file libFuzzer's coverage callbacks (CMAKE_<LANG>_FLAGS), whose
  # runtime only a fuzz target links.
  if(CMAKE_CXX_FLAGS MATCHES "fuzzer-no-link")
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()
