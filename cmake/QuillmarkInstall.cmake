# Installation: the shared library with its SONAME links, the public header,
# a CMake package (find_package(quillmark CONFIG) gives quillmark::quillmark)
# and quillmark.pc for pkg-config. The quillmark tool installs itself from
# tools/quillmark, and each stand-in library from its own folder.
#
# libquillmark.so is a C library that names the libraries it needs itself
# (DT_NEEDED), so neither package file lists them: a library added to it
# needs no change here, only its own install rule into the same libdir.
include(CMakePackageConfigHelpers)

install(TARGETS quillmark LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quillmark.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
        DESTINATION ${QUILLMARK_PACKAGE_DIR})

# pkg-config files hold absolute paths, so quillmark.pc is written at install
# time for the prefix in force then (cmake --install --prefix DIR).
set(pc_file ${PROJECT_BINARY_DIR}/quillmark.pc)
install(CODE "
  set(PC_VERSION \"${PROJECT_VERSION}\")
  set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  cmake_path(ABSOLUTE_PATH PC_PREFIX NORMALIZE)
  set(PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  cmake_path(ABSOLUTE_PATH PC_LIBDIR BASE_DIRECTORY \"\${PC_PREFIX}\")
  set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  cmake_path(ABSOLUTE_PATH PC_INCLUDEDIR BASE_DIRECTORY \"\${PC_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/quillmark.pc.in\" \"${pc_file}\" @ONLY)")
install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
