# SPDX-License-Identifier: MIT
# The prefix of the camera build's emulator (see the mipsel toolchain file):
# qemu-root/ in the build tree, where the loader finds the cross toolchain's
# C library and runtime under every folder it searches, and an empty
# ld.so.cache in place of the host's.
set(qemu_root ${CMAKE_BINARY_DIR}/qemu-root)
foreach(folder lib lib/${CMAKE_LIBRARY_ARCHITECTURE} usr/lib usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  file(MAKE_DIRECTORY ${qemu_root}/${folder})
endforeach()
file(GLOB runtime ${QUILLMARK_TARGET_ROOT}/lib/*.so*)
foreach(file IN LISTS runtime)
  get_filename_component(name ${file} NAME)
  foreach(folder lib lib/${CMAKE_LIBRARY_ARCHITECTURE} usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
    file(CREATE_LINK ${file} ${qemu_root}/${folder}/${name} SYMBOLIC)
  endforeach()
endforeach()
file(MAKE_DIRECTORY ${qemu_root}/etc)
file(TOUCH ${qemu_root}/etc/ld.so.cache)
