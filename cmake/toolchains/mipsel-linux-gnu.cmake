# SPDX-License-Identifier: MIT
# The camera: 32-bit little-endian MIPS (o32), Linux, the GNU C library.
# Uses Debian's cross toolchain (g++-mipsel-linux-gnu) and runs what it
# builds under qemu-mipsel (qemu-user) with the cross C library, so that
# ctest runs the whole suite on the camera's ABI. The camera's time_t and
# long are 32 bits wide: no _TIME_BITS or _FILE_OFFSET_BITS here.
#
# Nothing of the build host is searched: a firmware build names the
# camera's root file system with -DCMAKE_SYSROOT=DIR, and libraries,
# headers and packages are looked up there only (the compiler gets
# --sysroot); without a sysroot, in the cross C library's folder only.
# A build that wants more folders (the mipsel preset: Debian's multiarch
# packages such as libgtest-dev:mipsel) names them in CMAKE_FIND_ROOT_PATH.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

set(QUILLMARK_TARGET_ROOT /usr/mipsel-linux-gnu CACHE PATH "C library and runtime of the camera's toolchain")

# GCC by default; -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
# builds with clang for the same target (and the same C library).
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)
endif()
set(CMAKE_C_COMPILER_TARGET mipsel-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET mipsel-linux-gnu)

if(NOT CMAKE_SYSROOT)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUILLMARK_TARGET_ROOT})
endif()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Build-tree programs find the project's shared libraries through their
# run path, which qemu resolves on the host after looking under -L.
# The prefix under which qemu looks first is the build's qemu-root/: the
# cross toolchain's C library and runtime at the places the camera has
# them, and an empty ld.so.cache. Debian's own mipsel libraries (libc6:mipsel,
# a newer build) may be on the host as well, in /lib/mipsel-linux-gnu, which
# the loader searches before /lib, and the host's ld.so.cache names them:
# their C library with the toolchain's loader crashes the first forked
# child. The prefix hides both (QuillmarkQemuRoot.cmake makes it).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L ${CMAKE_BINARY_DIR}/qemu-root)
