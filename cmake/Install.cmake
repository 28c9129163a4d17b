# SPDX-License-Identifier: MIT
# Install rules of the deliverables, split as Debian splits a library: a runtime component
# (the shared library under its soname, or the programs) and a -dev component (headers, the
# static archive or the link-time name, pkg-config file, CMake package). Each deliverable is
# installed for the architectures it ships to; the simulator and the tests install nothing.
#
# Headers go to include/<name>/ (pkg-config and the CMake package point there), so that the
# common device API header of each board library does not clash with another's.

# Debian's multiarch folder for libraries, whatever the prefix, unless one was chosen (another
# project's GNUInstallDirs, GoogleTest's, may have cached the plain default already).
if(CMAKE_LIBRARY_ARCHITECTURE AND "${CMAKE_INSTALL_LIBDIR}" MATCHES "^(lib|lib64|)$")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(BuildTreePackage)
include(DebianPackage)

# What ships where (the deliverables table): the loader everywhere, the board libraries on the
# boards' architectures. Another list installs other deliverables (all: "rtuinit;qzlib;
# qz_arm;qz_arm1;morvek;vorq-hwlib").
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(RTU_SHIPPED rtuinit qzlib morvek)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(RTU_SHIPPED rtuinit qz_arm qz_arm1 vorq-hwlib)
else()
  set(RTU_SHIPPED rtuinit)
endif()
set(RTU_PACKAGES "${RTU_SHIPPED}" CACHE STRING "Deliverables that install rules and packages cover")

# rtu_deliverable(<id> [NAME <name>] DESCRIPTION <text> ABOUT <text> RUNTIME <package>
#   DEV <package> [RUNTIME_SUMMARY <text>] [DEV_SUMMARY <text>]
#   [LIBRARY <target> [SONAME <versioned soname>]] [ARCHIVE <file>] [PROGRAMS <target>...]
#   [HEADERS <file>...] [THREADS] [RUNTIME_CONFLICTS <list>] [DEV_CONFLICTS <list>])
# <id> is what RTU_PACKAGES lists; <name> (default <id>) the pkg-config and CMake package name,
# with the imported target rtu::<name>. RUNTIME and DEV name the Debian packages, which are
# also the components of cmake --install; the package facts go to CPack (Packaging.cmake).
# DESCRIPTION is the one line of the pkg-config and CMake packages and the synopsis of the
# Debian packages (unless RUNTIME_SUMMARY or DEV_SUMMARY gives another), ABOUT the paragraph
# that both packages' descriptions start with.
# The global property RTU_DELIVERABLES lists the ids installed, RTU_DELIVERABLE_<id> holds
# "<name>;<runtime>;<dev>" and RTU_DELIVERABLE_<id>_PROGRAMS the programs (doc/ installs the
# manual pages with them).
# A library with a versioned soname is installed under it, and its -dev component holds the
# link-time name lib<name>.so pointing there.
function(rtu_deliverable id)
  cmake_parse_arguments(ARG "THREADS"
    "NAME;DESCRIPTION;ABOUT;RUNTIME_SUMMARY;DEV_SUMMARY;RUNTIME;DEV;LIBRARY;SONAME;ARCHIVE;\
RUNTIME_CONFLICTS;DEV_CONFLICTS"
    "PROGRAMS;HEADERS" ${ARGN})
  rtu_build_tree_package(${id} "${ARG_DESCRIPTION}" "${ARG_LIBRARY}" "${ARG_ARCHIVE}" ${ARG_THREADS}
                         ${ARG_HEADERS})
  if(NOT id IN_LIST RTU_PACKAGES)
    return()
  endif()
  set(RTU_PKG_NAME ${id})
  if(ARG_NAME)
    set(RTU_PKG_NAME ${ARG_NAME})
  endif()
  set(libdir ${CMAKE_INSTALL_LIBDIR})
  set(RTU_PKG_PROPERTIES "")
  if(ARG_LIBRARY)
    set(RTU_PKG_KIND SHARED)
    rtu_link_name(RTU_PKG_LINK_NAME ${ARG_LIBRARY})
    set(file_name lib${RTU_PKG_LINK_NAME}.so)
    set(RTU_PKG_LINK_FILE ${libdir}/${file_name})
    if(ARG_SONAME)
      set(link ${CMAKE_CURRENT_BINARY_DIR}/install-links/${id}/${file_name})
      file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install-links/${id})
      file(CREATE_LINK ${ARG_SONAME} ${link} SYMBOLIC)
      install(FILES ${link} DESTINATION ${libdir} COMPONENT ${ARG_DEV})
      set(file_name ${ARG_SONAME})
    endif()
    install(FILES $<TARGET_FILE:${ARG_LIBRARY}> DESTINATION ${libdir} RENAME ${file_name}
            COMPONENT ${ARG_RUNTIME})
    # What install(TARGETS) does for --strip (and CPack), for a file installed under its soname.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${libdir}/${file_name}\")
      endif()" COMPONENT ${ARG_RUNTIME})
    string(APPEND RTU_PKG_PROPERTIES "\n    IMPORTED_SONAME ${file_name}")
  elseif(ARG_ARCHIVE)
    set(RTU_PKG_KIND STATIC)
    install(FILES ${ARG_ARCHIVE} DESTINATION ${libdir} COMPONENT ${ARG_DEV})
    get_filename_component(archive_name ${ARG_ARCHIVE} NAME)
    set(RTU_PKG_LINK_FILE ${libdir}/${archive_name})
    string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" RTU_PKG_LINK_NAME ${archive_name})
  endif()
  if(ARG_PROGRAMS)
    install(TARGETS ${ARG_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${ARG_RUNTIME})
  endif()
  set(RTU_PKG_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/${RTU_PKG_NAME})
  install(FILES ${ARG_HEADERS} DESTINATION ${RTU_PKG_INCLUDE_DIR} COMPONENT ${ARG_DEV})

  set(RTU_PKG_DESCRIPTION "${ARG_DESCRIPTION}")
  set(RTU_PKG_DEV ${ARG_DEV})
  # The libraries that start threads leave POSIX threads to the application.
  set(RTU_PKG_DEPENDENCIES "")
  set(RTU_PKG_PC_THREADS "")
  if(ARG_THREADS)
    set(RTU_PKG_DEPENDENCIES "\ninclude(CMakeFindDependencyMacro)\nfind_dependency(Threads)\n")
    string(APPEND RTU_PKG_PROPERTIES "\n    INTERFACE_LINK_LIBRARIES Threads::Threads")
    set(RTU_PKG_PC_THREADS " -pthread")
  endif()
  # The pkg-config file finds the prefix from its own place, so a staged tree works as well.
  string(REGEX REPLACE "[^/]+" ".." up ${libdir}/pkgconfig)
  set(RTU_PKG_PC_PREFIX "\${pcfiledir}/${up}")
  set(RTU_PKG_PC_LIBDIR ${libdir})
  set(RTU_PKG_PC_INCLUDEDIR ${RTU_PKG_INCLUDE_DIR})
  set(out ${CMAKE_BINARY_DIR}/packages/${id})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package.pc.in ${out}/${RTU_PKG_NAME}.pc @ONLY)
  install(FILES ${out}/${RTU_PKG_NAME}.pc DESTINATION ${libdir}/pkgconfig COMPONENT ${ARG_DEV})

  set(cmake_dir ${libdir}/cmake/${RTU_PKG_NAME})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package-config.cmake.in
    ${out}/${RTU_PKG_NAME}-config.cmake
    INSTALL_DESTINATION ${cmake_dir}
    PATH_VARS RTU_PKG_LINK_FILE RTU_PKG_INCLUDE_DIR)
  write_basic_package_version_file(${out}/${RTU_PKG_NAME}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${out}/${RTU_PKG_NAME}-config.cmake ${out}/${RTU_PKG_NAME}-config-version.cmake
          DESTINATION ${cmake_dir} COMPONENT ${ARG_DEV})

  # Debian control fields of the two packages: what each holds ends its description.
  if(ARG_LIBRARY)
    set(holds "the shared library ${file_name}")
    set(dev_holds "the headers, the link-time name lib${RTU_PKG_LINK_NAME}.so")
    if(NOT ARG_SONAME)
      set(dev_holds "the headers")
    endif()
  else()
    list(JOIN ARG_PROGRAMS ", " holds)
    string(REGEX REPLACE ", ([^,]*)$" " and \\1" holds "the programs ${holds}")
    string(APPEND holds " with their manual pages")
    set(dev_holds "the headers, the static archive ${archive_name}")
  endif()
  set(runtime_summary "${ARG_DESCRIPTION}")
  if(ARG_RUNTIME_SUMMARY)
    set(runtime_summary "${ARG_RUNTIME_SUMMARY}")
  endif()
  set(dev_summary "${ARG_DESCRIPTION} - development files")
  if(ARG_DEV_SUMMARY)
    set(dev_summary "${ARG_DEV_SUMMARY}")
  endif()
  rtu_debian_description(runtime_description "${runtime_summary}" "${ARG_ABOUT}"
                         "This package holds ${holds}.")
  rtu_debian_description(dev_description "${dev_summary}" "${ARG_ABOUT}"
    "This package holds the development files: ${dev_holds}, a pkg-config file and a CMake\
 package, both named ${RTU_PKG_NAME}, and the manual page.")
  if(ARG_LIBRARY)
    rtu_debian_package(${ARG_RUNTIME} LIBRARY ${file_name})
  else()
    rtu_debian_package(${ARG_RUNTIME})
  endif()
  rtu_debian_package(${ARG_DEV} DEVELOPMENT)
  string(TOUPPER ${ARG_RUNTIME} runtime)
  string(TOUPPER ${ARG_DEV} dev)
  set(fields
    CPACK_DEBIAN_${runtime}_PACKAGE_NAME ${ARG_RUNTIME}
    CPACK_DEBIAN_${dev}_PACKAGE_NAME ${ARG_DEV}
    CPACK_COMPONENT_${runtime}_DESCRIPTION "${runtime_description}"
    CPACK_COMPONENT_${dev}_DESCRIPTION "${dev_description}"
    CPACK_DEBIAN_${runtime}_PACKAGE_DEPENDS "${RTU_PACKAGE_LIBC}"
    CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel
    CPACK_DEBIAN_${runtime}_PACKAGE_CONFLICTS "${ARG_RUNTIME_CONFLICTS}"
    CPACK_DEBIAN_${dev}_PACKAGE_CONFLICTS "${ARG_DEV_CONFLICTS}")
  if(ARG_LIBRARY)
    list(APPEND fields CPACK_DEBIAN_${runtime}_PACKAGE_SECTION libs
                       CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS "${ARG_RUNTIME} (= ${PROJECT_VERSION})")
  else()
    list(APPEND fields CPACK_DEBIAN_${runtime}_PACKAGE_SECTION utils)
  endif()
  while(fields)
    list(POP_FRONT fields variable value)
    set(${variable} "${value}" PARENT_SCOPE)
  endwhile()
  # A list (the ldconfig trigger, shlibs), so not one of the fields above.
  set(extra CPACK_DEBIAN_${runtime}_PACKAGE_CONTROL_EXTRA)
  set(${extra} "${${extra}}" PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY RTU_PACKAGE_COMPONENTS ${ARG_RUNTIME} ${ARG_DEV})
  set_property(GLOBAL APPEND PROPERTY RTU_DELIVERABLES ${id})
  set_property(GLOBAL PROPERTY RTU_DELIVERABLE_${id} ${RTU_PKG_NAME} ${ARG_RUNTIME} ${ARG_DEV})
  set_property(GLOBAL PROPERTY RTU_DELIVERABLE_${id}_PROGRAMS ${ARG_PROGRAMS})
endfunction()

# The C library the packages need: the one the build was made against.
file(WRITE ${CMAKE_BINARY_DIR}/packages/libc-version.c "#include <features.h>\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -dM -E ${CMAKE_BINARY_DIR}/packages/libc-version.c
                OUTPUT_VARIABLE macros)
string(REGEX MATCH "#define __GLIBC__ ([0-9]+)" major "${macros}")
set(major ${CMAKE_MATCH_1})
string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)" minor "${macros}")
set(minor ${CMAKE_MATCH_1})
if(NOT major OR minor STREQUAL "")
  message(FATAL_ERROR "Cannot tell the C library's version from ${CMAKE_C_COMPILER}")
endif()
set(RTU_PACKAGE_LIBC "libc6 (>= ${major}.${minor})")

set(devapi_header ${PROJECT_SOURCE_DIR}/devapi/devapi.h)

rtu_deliverable(rtuinit DESCRIPTION "RTU configuration loader: the rtuinit object"
  RUNTIME_SUMMARY "RTU configuration loader: checker programs"
  DEV_SUMMARY "RTU configuration loader: the rtuinit object and its headers"
  ABOUT "The configuration loader of the RTU platform layer reads a unit's equipment.ini\
 (GBK text) and the side tables ycdlt.ini and ykprms.ini into fixed global tables that the RTU\
 application reads by name: the station and network record, the serial ports, the devices with\
 their protocol parameters, the connections and the point arrays. The checker programs rtuinit\
 and cfgprobe load the equipment file they are given, print a trace of every line they read\
 and exit with 0 when the file loads; rtucfg loads it with the same code and says what each\
 line was read as, what changed on the way into the tables and why a load fails."
  RUNTIME rtuinit DEV librtuinit-dev
  ARCHIVE ${RTUINIT_ARCHIVE}
  PROGRAMS rtuinit cfgprobe rtucfg
  HEADERS ${PROJECT_SOURCE_DIR}/loader/include/rtutables.h
          ${PROJECT_SOURCE_DIR}/loader/include/rtuinit.h)
# The schema of rtucfg dump --json, beside the program's other data.
if(rtuinit IN_LIST RTU_PACKAGES)
  install(FILES ${RTUCFG_SCHEMA} DESTINATION ${CMAKE_INSTALL_DATADIR}/rtucfg COMPONENT rtuinit)
endif()
set(device_api "the common device API of the RTU platform layer (digital outputs and inputs,\
 the run line, the system lamp, the hardware watchdog)")
rtu_deliverable(qzlib DESCRIPTION "Common device API on sysfs GPIO lines (qzlib)"
  ABOUT "qzlib gives an RTU application ${device_api} on a 64-bit ARM board whose lines are\
 sysfs GPIO lines."
  RUNTIME libqzlib DEV libqzlib-dev
  LIBRARY qzlib
  HEADERS ${devapi_header} ${PROJECT_SOURCE_DIR}/compact/qzlib/qzlib.h)
rtu_deliverable(qz_arm DESCRIPTION "Common device API, libqz_arm character-device build"
  ABOUT "libqz_arm gives an RTU application ${device_api} on a 32-bit ARM board. This build\
 reads the inputs from the board's /dev/dido_test device, which signals their changes, and\
 writes the outputs there; the ioctl build installs the same library name."
  RUNTIME libqz-arm DEV libqz-arm-dev
  LIBRARY qz_arm_chardev
  HEADERS ${devapi_header}
  RUNTIME_CONFLICTS libqz-arm1-dev DEV_CONFLICTS libqz-arm1-dev)
rtu_deliverable(qz_arm1 DESCRIPTION "Common device API, libqz_arm ioctl build"
  ABOUT "libqz_arm gives an RTU application ${device_api} on a 32-bit ARM board. This build\
 drives the board's /dev/qzio device with ioctl requests and starts a thread that keeps the\
 watchdog fed while the application keeps resetting its counter; the character-device build\
 installs the same library name."
  RUNTIME libqz-arm1 DEV libqz-arm1-dev
  NAME qz_arm LIBRARY qz_arm_ioctl SONAME libqz_arm.so.1
  HEADERS ${devapi_header} ${PROJECT_SOURCE_DIR}/compact/qz_main/qz_main.h
  THREADS
  DEV_CONFLICTS "libqz-arm, libqz-arm-dev")
file(GLOB morvek_headers ${PROJECT_SOURCE_DIR}/multiboard/morvek*.h)
rtu_deliverable(morvek DESCRIPTION "Multi-board library libmorvek"
  ABOUT "libmorvek detects at start, from the host name, which of its board kinds it runs on and\
 hands its calls to that board's driver: serial ports, CAN, SPI, I/O and light controllers on\
 serial lines, GPIO lines, status LEDs, a buzzer, analogue inputs and the watchdog. It also\
 gives ${device_api} on the ombrel unit. The application provides POSIX threads."
  RUNTIME libmorvek DEV libmorvek-dev
  LIBRARY morvek
  HEADERS ${devapi_header} ${morvek_headers}
  THREADS)
file(GLOB vorq_headers ${PROJECT_SOURCE_DIR}/gateway/include/*.h)
rtu_deliverable(vorq-hwlib DESCRIPTION "Gateway board library vorq-hwlib"
  ABOUT "vorq-hwlib serves the gateway board: digital I/O with edge triggers and an input\
 notifier, user LEDs, IRIG-B time synchronisation and the hardware watchdog. The application\
 provides POSIX threads."
  RUNTIME libvorq-hwlib DEV libvorq-hwlib-dev
  LIBRARY vorq-hwlib
  HEADERS ${vorq_headers}
  THREADS)
