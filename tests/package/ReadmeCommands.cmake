# SPDX-License-Identifier: MIT
# rtu_readme_commands(<variable> <README> <name> [<shown> <value>]...)
# The commands of the README's block marked "<!-- commands: <name> ... -->" (the indented lines
# that follow the marker, unindented), with each text <shown> there (a build folder, a package
# name) replaced by <value>. A <shown> text that the block lacks is an error, so that the README
# cannot print other commands than those the tests run.
function(rtu_readme_commands variable readme name)
  file(READ ${readme} text)
  string(REGEX MATCH "<!-- commands: ${name} [^\n]*-->\n\n*(    [^\n]*\n)+" block "${text}")
  if(block STREQUAL "")
    message(FATAL_ERROR "${readme} has no commands marked '<!-- commands: ${name} ... -->'")
  endif()
  # The marker's line off (REGEX REPLACE would take "^" again after each match), then the indent.
  string(FIND "${block}" "-->\n" end)
  math(EXPR end "${end} + 4")
  string(SUBSTRING "${block}" ${end} -1 block)
  string(STRIP "${block}" block)
  string(REPLACE "\n    " "\n" block "${block}\n")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs shown value)
    string(FIND "${block}" "${shown}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The '${name}' commands of ${readme} no longer show '${shown}':\n"
                          "${block}")
    endif()
    string(REPLACE "${shown}" "${value}" block "${block}")
  endwhile()
  set(${variable} "${block}" PARENT_SCOPE)
endfunction()
