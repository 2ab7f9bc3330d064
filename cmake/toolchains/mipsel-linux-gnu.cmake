# SPDX-License-Identifier: MIT
# The camera: 32-bit little-endian MIPS (o32), Linux, the GNU C library.
# Uses Debian's cross toolchain (g++-mipsel-linux-gnu) and runs what it
# builds under qemu-mipsel (qemu-user) with the cross C library, so that
# ctest runs the whole suite on the camera's ABI. The camera's time_t and
# long are 32 bits wide: no _TIME_BITS or _FILE_OFFSET_BITS here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

set(QUILLMARK_TARGET_ROOT /usr/mipsel-linux-gnu CACHE PATH "C library and runtime of the camera's toolchain")

set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

# Debian's foreign-architecture development packages (libgtest-dev:mipsel)
# put their libraries under /usr/lib/mipsel-linux-gnu and share their headers
# with the host in /usr/include. That folder is searched after the cross C
# library's own headers, so a host C header never stands in for the camera's,
# and CMake then treats it as a system folder and leaves it off -isystem.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# Libraries, headers and packages are looked up in the cross C library's
# folder and in Debian's multiarch folders for mipsel; programs (the
# emulator, nm, pkg-config) on the host.
set(CMAKE_FIND_ROOT_PATH ${QUILLMARK_TARGET_ROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Build-tree programs find the project's shared libraries through their
# absolute RPATH, which qemu resolves on the host after looking under -L.
# The prefix under which qemu looks first is the build's qemu-root/: the
# cross toolchain's C library and runtime at the places the camera has
# them, and an empty ld.so.cache. Debian's own mipsel libraries (libc6:mipsel,
# a newer build) may be on the host as well, in /lib/mipsel-linux-gnu, which
# the loader searches before /lib, and the host's ld.so.cache names them:
# their C library with the toolchain's loader crashes the first forked
# child. The prefix hides both (QuillmarkQemuRoot.cmake makes it).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L ${CMAKE_BINARY_DIR}/qemu-root)
