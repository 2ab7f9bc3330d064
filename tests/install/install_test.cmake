# Installs the build into a scratch prefix, checks what lands there, and
# builds and runs a small C program against it twice: through pkg-config
# and through find_package(quillmark CONFIG). In the camera build the
# program is cross-compiled and runs under the emulator, like the installed
# tool. Called by CTest with BUILD_DIR, WORK, CONSUMER (the program's
# folder), LIBDIR, INCLUDEDIR, BINDIR, LIBRARY_FILE, SONAME, LINKER_NAME,
# PKG_CONFIG, CC, GENERATOR, MAKE_PROGRAM and, where they apply, TOOLCHAIN,
# EMULATOR and FLAGS (the sanitizer flags of the build).
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK}/prefix)
set(libdir ${prefix}/${LIBDIR})

# fail(TEXT): a check that failed; the test fails at the end, after all checks.
function(fail text)
  message(STATUS "FAIL ${text}")
  set_property(GLOBAL APPEND PROPERTY failures "${text}")
endfunction()

# run(WHAT COMMAND...): a step that must succeed; its output goes to `out`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${stdout}${stderr}")
  endif()
  set(out "${stdout}" PARENT_SCOPE)
endfunction()

# expect(WHAT TEXT PROGRAM ARGS...): runs a built or installed program, under
# the emulator when there is one, and compares what it prints with TEXT.
# The installed libraries carry no RPATH, so outside the loader's folders
# they are found (libquillmark.so's own needed libraries too) through
# LD_LIBRARY_PATH.
function(expect what text)
  run("${what}" ${CMAKE_COMMAND} -E env TZ=UTC LD_LIBRARY_PATH=${libdir} ${EMULATOR} ${ARGN})
  if(out STREQUAL "${text}\n")
    message(STATUS "ok   ${what}")
  else()
    string(STRIP "${out}" out)
    fail("${what}: printed '${out}', want '${text}'")
  endif()
endfunction()

# symlink_to(LINK TARGET): LINK is a symbolic link whose content is TARGET.
function(symlink_to link target)
  if(IS_SYMLINK ${libdir}/${link})
    file(READ_SYMLINK ${libdir}/${link} content)
  endif()
  if(content STREQUAL target)
    message(STATUS "ok   ${link} -> ${target}")
  else()
    fail("${link} should link to ${target}, is '${content}'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file ${INCLUDEDIR}/quillmark.h ${LIBDIR}/${LIBRARY_FILE} ${LIBDIR}/pkgconfig/quillmark.pc
             ${LIBDIR}/cmake/quillmark/quillmarkConfig.cmake
             ${LIBDIR}/cmake/quillmark/quillmarkConfigVersion.cmake ${BINDIR}/quillmark)
  if(NOT EXISTS ${prefix}/${file})
    fail("not installed: ${file}")
  endif()
endforeach()
symlink_to(${LINKER_NAME} ${SONAME})
symlink_to(${SONAME} ${LIBRARY_FILE})

set(name Front_20090213_233130_25_00002_1_123.jpg)
separate_arguments(flags UNIX_COMMAND "-std=c11 -Wall -Wextra -Wpedantic -Werror ${FLAGS}")

# pkg-config, asked about this prefix alone (as for a cross build).
run("pkg-config" ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
    PKG_CONFIG_LIBDIR=${libdir}/pkgconfig ${PKG_CONFIG} --cflags --libs quillmark)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
file(MAKE_DIRECTORY ${WORK}/pkg-config)
# The linker looks for the libraries that libquillmark.so needs in -rpath-link.
run("build through pkg-config" ${CC} ${flags} ${CONSUMER}/name_an_image.c ${pc_flags}
    -Wl,-rpath-link,${libdir} -o ${WORK}/pkg-config/name_an_image)
expect("program built through pkg-config" ${name} ${WORK}/pkg-config/name_an_image)

# find_package, with this prefix first in the search.
set(configure -S ${CONSUMER} -B ${WORK}/find_package -G ${GENERATOR}
              -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix}
              -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${FLAGS}")
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run("configure through find_package" ${CMAKE_COMMAND} ${configure})
file(STRINGS ${WORK}/find_package/CMakeCache.txt found REGEX "^quillmark_DIR:")
if(NOT found STREQUAL "quillmark_DIR:PATH=${libdir}/cmake/quillmark")
  message(FATAL_ERROR "find_package took another quillmark: ${found}")
endif()
run("build through find_package" ${CMAKE_COMMAND} --build ${WORK}/find_package)
expect("program built through find_package" ${name} ${WORK}/find_package/name_an_image)

expect("installed quillmark tool" Front_20090213_233130_25_00001.jpg
       ${prefix}/${BINDIR}/quillmark expand --no-store --event Front --time 1234567890:250000
       "#e_%Y%m%d_%H%M%S_%f_#s.jpg")

get_property(failures GLOBAL PROPERTY failures)
if(failures)
  list(LENGTH failures count)
  message(FATAL_ERROR "${count} install check(s) failed")
endif()
