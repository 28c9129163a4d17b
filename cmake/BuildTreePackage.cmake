# SPDX-License-Identifier: MIT
# Every deliverable built, shipped on this architecture or not, as a program finds it before
# anything is installed: an uninstalled pkg-config file, <build>/pkgconfig/<id>-uninstalled.pc
# (pkg-config takes it in place of <id>.pc), pointing to the headers laid out as installed,
# <build>/include/<id>/, and to the library where the build left it. By the id, so that the two
# libqz_arm builds, both qz_arm when installed, stay apart: qz_arm and qz_arm1.

# The name to link a library target with: lib<name>.so.
function(rtu_link_name variable target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(${variable} ${name} PARENT_SCOPE)
endfunction()

# rtu_build_tree_package(<id> <description> <library target or ""> <archive or ""> <threads>
#   <header>...), from rtu_deliverable's arguments; <threads> true for a library that starts
#   threads.
function(rtu_build_tree_package id description library archive threads)
  if(library)
    rtu_link_name(RTU_PKG_LINK_NAME ${library})
    get_target_property(directory ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT directory)
      get_target_property(directory ${library} BINARY_DIR)
    endif()
  else()
    get_filename_component(directory ${archive} DIRECTORY)
    get_filename_component(archive_name ${archive} NAME)
    string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" RTU_PKG_LINK_NAME ${archive_name})
  endif()
  set(RTU_PKG_NAME ${id})
  set(RTU_PKG_DESCRIPTION "${description} (uninstalled, in the build tree)")
  # Absolute, so that a relative PKG_CONFIG_PATH gives paths that hold anywhere (an rpath).
  set(RTU_PKG_PC_PREFIX ${CMAKE_BINARY_DIR})
  file(RELATIVE_PATH RTU_PKG_PC_LIBDIR ${CMAKE_BINARY_DIR} ${directory})
  set(RTU_PKG_PC_INCLUDEDIR include/${id})
  set(RTU_PKG_PC_THREADS "")
  if(threads)
    set(RTU_PKG_PC_THREADS " -pthread")
  endif()
  foreach(header IN LISTS ARGN)
    get_filename_component(header_name ${header} NAME)
    configure_file(${header} ${CMAKE_BINARY_DIR}/${RTU_PKG_PC_INCLUDEDIR}/${header_name} COPYONLY)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package.pc.in
                 ${CMAKE_BINARY_DIR}/pkgconfig/${id}-uninstalled.pc @ONLY)
endfunction()
