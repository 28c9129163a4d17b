# SPDX-License-Identifier: MIT
# Warning flags for every target of the project.
add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wundef)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
if(RTU_WERROR)
  add_compile_options(-Werror)
endif()
