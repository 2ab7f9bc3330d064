# SPDX-License-Identifier: MIT
# Installation, in four components (cmake --install DIR --component NAME):
#   runtime      libquillmark.so.1 and the file it links to
#   development  quillmark.h, the libquillmark.so link (and libquillmark.a
#                with QUILLMARK_STATIC), quillmark.pc, the CMake
#                package (find_package(quillmark CONFIG) gives
#                quillmark::quillmark), and the documentation under
#                share/doc/quillmark with the example program
#   tools        the quillmark tool (installed from tools/quillmark) and its
#                manual pages
#   stand-ins    the host stand-ins of the camera's libraries and the
#                vaultline tool (installed from stand-ins/, see
#                QUILLMARK_INSTALL_STAND_INS there)
#
# libquillmark.so is a C library that names the libraries it needs itself
# (DT_NEEDED), so the package files list them only for a static link
# (quillmark.pc: Libs.private, Requires.private). Installed in the system's
# library folders (a Debian package, a camera's /usr/lib), nothing records a
# run path: the loader finds the library, the stand-ins beside it and the
# camera's own libraries there. Elsewhere, where the stand-ins are installed
# beside the library, its run path "$ORIGIN" and the tools' run paths to the
# library folder let the linker and the loader find them in any prefix; a
# consumer needs no more than the loader's path to libquillmark itself
# (LD_LIBRARY_PATH) when the prefix is not one of the system's library
# folders.
include(CMakePackageConfigHelpers)

# The folders that the target's loader searches by itself (CMake's list for
# the platform, and Debian's multiarch folders).
set(QUILLMARK_SYSTEM_LIBRARY_DIRS ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND QUILLMARK_SYSTEM_LIBRARY_DIRS /lib/${CMAKE_LIBRARY_ARCHITECTURE}
       /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST QUILLMARK_SYSTEM_LIBRARY_DIRS)
  set(QUILLMARK_SYSTEM_LIBDIR ON)
else()
  set(QUILLMARK_SYSTEM_LIBDIR OFF)
endif()
set(QUILLMARK_SYSTEM_LIBDIR ${QUILLMARK_SYSTEM_LIBDIR} PARENT_SCOPE)  # for tests/install

# quillmark_program_run_path(TARGET DIR): the run path of TARGET installed
# in DIR to the installed stand-ins in the library folder, "$ORIGIN" for
# the library itself. The tool and the CGI link the library's archive and
# load the stand-ins when a code needs them (tools/common/
# camera_libraries.cpp), which dlopen finds by this run path. Nothing is recorded in the system's library
# folders, nor where the camera's own libraries are linked.
function(quillmark_program_run_path target dir)
  if(QUILLMARK_INSTALL_STAND_INS AND NOT QUILLMARK_SYSTEM_LIBDIR
     AND (TARGET brindle OR TARGET vaultline))
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE from)
    file(RELATIVE_PATH to ${from} ${CMAKE_INSTALL_FULL_LIBDIR})
    set(run_path "$ORIGIN")
    if(to)
      string(APPEND run_path "/${to}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${run_path}")
  endif()
endfunction()
quillmark_program_run_path(quillmark ${CMAKE_INSTALL_LIBDIR})

install(TARGETS quillmark LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT runtime NAMELINK_COMPONENT development)
if(QUILLMARK_STATIC)
  install(TARGETS quillmark_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/quillmark.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The CMake package: one imported target over the installed file, with paths
# relative to the package folder so that the prefix can move.
get_target_property(QUILLMARK_SOVERSION quillmark SOVERSION)
get_target_property(QUILLMARK_VERSION quillmark VERSION)
set(QUILLMARK_SONAME libquillmark.so.${QUILLMARK_SOVERSION})
set(QUILLMARK_LIBRARY ${CMAKE_INSTALL_LIBDIR}/libquillmark.so.${QUILLMARK_VERSION})
set(QUILLMARK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quillmark)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quillmarkConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quillmarkConfig.cmake
                              INSTALL_DESTINATION ${QUILLMARK_PACKAGE_DIR}
                              PATH_VARS QUILLMARK_LIBRARY CMAKE_INSTALL_INCLUDEDIR)
# The SONAME changes with the major version only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillmarkConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillmarkConfig.cmake
              ${PROJECT_BINARY_DIR}/quillmarkConfigVersion.cmake
        DESTINATION ${QUILLMARK_PACKAGE_DIR} COMPONENT development)

# quillmark.pc names its folders relative to its own (${pcfiledir}), so that
# the installed tree can move: into a sysroot, a firmware image, another
# prefix (cmake --install --prefix DIR). Libs.private and Requires.private
# are what a static link needs besides libquillmark: the camera's libraries
# (or their stand-ins), and the C++ runtime where the shared library is
# linked by the C++ driver (it is linked as a C library: none).
set(PC_VERSION ${PROJECT_VERSION})
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(PC_PREFIX ${CMAKE_INSTALL_PREFIX})  # absolute folders do not move
  set(PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(PC_PREFIX "\${pcfiledir}/${up}")
  set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(runtime "")
get_target_property(linker_language quillmark LINKER_LANGUAGE)
if(linker_language STREQUAL "CXX")
  set(runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
  list(REMOVE_ITEM runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
  list(REMOVE_DUPLICATES runtime)
  list(TRANSFORM runtime PREPEND -l)
endif()
list(JOIN QUILLMARK_PC_REQUIRES_PRIVATE " " PC_REQUIRES_PRIVATE)
string(REPLACE ";" " " PC_LIBS_PRIVATE "${QUILLMARK_PC_LIBS_PRIVATE};${runtime}")
string(STRIP "${PC_LIBS_PRIVATE}" PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quillmark.pc.in ${PROJECT_BINARY_DIR}/quillmark.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quillmark.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The documentation, the licence and the examples, for developers.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT development FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/examples/event_desc.list
              ${PROJECT_SOURCE_DIR}/examples/name_an_image.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)

# The tool's manual pages (the tool itself installs from tools/quillmark).
install(FILES ${PROJECT_SOURCE_DIR}/man/quillmark.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/man/quillmark-template.7
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT tools)
