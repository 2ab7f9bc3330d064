# SPDX-License-Identifier: MIT
# Installs the build into scratch prefixes and checks, component by
# component, what lands there; then builds the installed example program
# against the whole installation twice, through pkg-config and through
# find_package(quillmark CONFIG), and runs it, setting at run time exactly
# what the README tells a consumer to set:
#   - built through pkg-config: LD_LIBRARY_PATH=PREFIX/LIBDIR, nothing else;
#   - built through find_package: nothing (CMake records the library's
#     folder in the program), the environment's LD_LIBRARY_PATH removed;
#   - the installed quillmark tool and quillmark.cgi: nothing either.
# The library finds its stand-ins beside it through its run path "$ORIGIN".
# quillmark.pc still serves when the installation has moved; with
# QUILLMARK_STATIC, a program links libquillmark.a with what pkg-config
# --static gives and needs no libquillmark.so.1. The tools carry their own
# copy of the library's code: they run where libquillmark.so.1 is not.
# In the camera build the stand-ins are not installed (STAND_INS OFF): the
# program is cross-compiled and runs under the emulator, and the stand-ins'
# build folders play the camera's system library folders (STAND_IN_DIRS).
#
# Called by CTest with BUILD_DIR, SOURCE_DIR, WORK, CONSUMER (the
# find_package project), LIBDIR, INCLUDEDIR, BINDIR, MANDIR, DOCDIR,
# LIBEXECDIR, DATADIR,
# LIBRARY_FILE, SONAME, LINKER_NAME, STAND_IN_FILES, STAND_IN_DIRS,
# STAND_INS, CROSS, STATIC, SYSTEM_LIBDIR, SEQUENCE_DIR, OBJDUMP, PKG_CONFIG, CC, GENERATOR,
# MAKE_PROGRAM and, where they apply, TOOLCHAIN, EMULATOR and FLAGS (the
# sanitizer flags of the build).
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

# expect(WHAT TEXT ENV... -- PROGRAM ARGS...): runs a built or installed
# program with the environment changes ENV (cmake -E env syntax), under the
# emulator when there is one, and compares what it prints with TEXT.
function(expect what text)
  list(FIND ARGN "--" split)
  list(SUBLIST ARGN 0 ${split} env)
  math(EXPR split "${split} + 1")
  list(SUBLIST ARGN ${split} -1 command)
  run("${what}" ${CMAKE_COMMAND} -E env TZ=UTC ${env} ${EMULATOR} ${command})
  if(out STREQUAL "${text}")
    message(STATUS "ok   ${what}")
  else()
    fail("${what}: printed '${out}', want '${text}'")
  endif()
endfunction()

# installed_files(DIR OUT): every file and link under DIR, relative, sorted.
function(installed_files dir out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# What each component installs.
file(GLOB docs RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.md)
list(TRANSFORM docs PREPEND ${DOCDIR}/)
set(component_runtime ${LIBDIR}/${LIBRARY_FILE} ${LIBDIR}/${SONAME})
set(component_development
    ${INCLUDEDIR}/quillmark.h ${LIBDIR}/${LINKER_NAME} ${LIBDIR}/pkgconfig/quillmark.pc
    ${LIBDIR}/cmake/quillmark/quillmarkConfig.cmake
    ${LIBDIR}/cmake/quillmark/quillmarkConfigVersion.cmake
    ${DOCDIR}/README.md ${DOCDIR}/CHANGELOG.md ${DOCDIR}/LICENSE ${docs}
    ${DOCDIR}/examples/event_desc.list ${DOCDIR}/examples/name_an_image.c)
if(STATIC)
  list(APPEND component_development ${LIBDIR}/libquillmark.a)
endif()
set(component_tools ${BINDIR}/quillmark ${MANDIR}/man1/quillmark.1
    ${MANDIR}/man7/quillmark-template.7 ${LIBEXECDIR}/quillmark/quillmark.cgi)
foreach(file index.html editor.js editor.css favicon.svg)
  list(APPEND component_tools ${DATADIR}/quillmark/web/${file})
endforeach()
set(component_stand-ins "")
if(STAND_INS)
  list(TRANSFORM STAND_IN_FILES PREPEND ${LIBDIR}/ OUTPUT_VARIABLE component_stand-ins)
  list(APPEND component_stand-ins ${BINDIR}/vaultline ${MANDIR}/man1/vaultline.1)
endif()

file(REMOVE_RECURSE ${WORK})
set(everything "")
foreach(component runtime development tools stand-ins)
  set(dir ${WORK}/component/${component})
  run("cmake --install --component ${component}"
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${dir} --component ${component})
  installed_files(${dir} got)
  set(want ${component_${component}})
  list(SORT want)
  if("${got}" STREQUAL "${want}")
    message(STATUS "ok   component ${component}")
  else()
    fail("component ${component} installs '${got}', want '${want}'")
  endif()
  list(APPEND everything ${want})
endforeach()

# The whole installation is the four components, nothing else.
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
installed_files(${prefix} got)
list(SORT everything)
if("${got}" STREQUAL "${everything}")
  message(STATUS "ok   the installation is the four components")
else()
  fail("the installation holds '${got}', the components '${everything}'")
endif()
foreach(pair "${LINKER_NAME}>${SONAME}" "${SONAME}>${LIBRARY_FILE}")
  string(REPLACE ">" ";" pair "${pair}")
  list(GET pair 0 link)
  list(GET pair 1 target)
  set(content "")
  if(IS_SYMLINK ${libdir}/${link})
    file(READ_SYMLINK ${libdir}/${link} content)
  endif()
  if(NOT content STREQUAL target)
    fail("${link} should link to ${target}, is '${content}'")
  endif()
endforeach()

# --strip, as the camera is installed: no symbol table left in the library.
run("cmake --install --strip" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/stripped
    --component runtime --strip)
set(symtab "")
foreach(dir ${prefix} ${WORK}/stripped)
  run("${OBJDUMP} -t" ${OBJDUMP} -t ${dir}/${LIBDIR}/${LIBRARY_FILE})
  if(NOT out MATCHES "SYMBOL TABLE:\nno symbols")
    list(APPEND symtab ${dir})
  endif()
endforeach()
if(NOT symtab STREQUAL prefix)
  fail("a symbol table should be left in ${prefix} only, is in '${symtab}'")
endif()

# The camera's system library folders, where the camera's own libraries lie:
# here the stand-ins' build folders, when they are not installed. A cross
# linker does not follow the library's run path, so it is told them (and the
# prefix's library folder) with -rpath-link, as a camera's root file system
# does through the toolchain's sysroot; so is a linker where the prefix
# plays the system's folders.
set(system_link "")
set(system_path "")
if(NOT STAND_INS)
  list(JOIN STAND_IN_DIRS ":" system_path)
endif()
# Built for the system's library folders (a prefix such as /usr), nothing
# records a run path, and the scratch prefix's library folder plays them.
if(SYSTEM_LIBDIR)
  foreach(file ${LIBDIR}/${LIBRARY_FILE} ${BINDIR}/quillmark ${LIBEXECDIR}/quillmark/quillmark.cgi)
    run("${OBJDUMP} -p" ${OBJDUMP} -p ${prefix}/${file})
    if(out MATCHES "(RUNPATH|RPATH) +([^\n]*)")
      fail("${file} has a run path into the system's folders: ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  string(JOIN ":" system_path ${libdir} ${system_path})
endif()
if(CROSS OR SYSTEM_LIBDIR)
  set(system_link "-Wl,-rpath-link,${libdir}:${system_path}")
endif()

set(names "Front_20090213_233130_25_00001.jpg\nFront_20090213_233130_50_00002.jpg\n")
string(APPEND names "Front_20090213_233131_00_00003.jpg\n")
set(example ${prefix}/${DOCDIR}/examples/name_an_image.c)
separate_arguments(flags UNIX_COMMAND "-std=c11 -Wall -Wextra -Wpedantic -Werror ${FLAGS}")
file(MAKE_DIRECTORY ${SEQUENCE_DIR})

# event(ID OUT): the environment of an action program for event ID, whose
# sequence file starts afresh.
function(event id out)
  file(REMOVE ${SEQUENCE_DIR}${id}.seq)
  set(${out} QUILLMARK_EVENTNAME=Front QUILLMARK_EVENTID=${id} PARENT_SCOPE)
endfunction()

# stored(ID): the example stored the number after its three images.
function(stored id)
  set(content "")
  if(EXISTS ${SEQUENCE_DIR}${id}.seq)
    file(READ ${SEQUENCE_DIR}${id}.seq content)
  endif()
  if(NOT content MATCHES "^NUMBER=4\n?$")
    fail("${id}: the sequence file holds '${content}', want NUMBER=4")
  endif()
endfunction()

# pc_flags(DIR OUT [--static]): what pkg-config gives for the installation
# in DIR, asked about it alone (as for a cross build).
function(pc_flags dir result)
  run("pkg-config ${ARGN} in ${dir}" ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH
      --unset=PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR=${dir}/${LIBDIR}/pkgconfig
      ${PKG_CONFIG} --cflags --libs ${ARGN} quillmark)
  separate_arguments(words UNIX_COMMAND "${out}")
  set(${result} "${words}" PARENT_SCOPE)
endfunction()

set(path ${libdir})
if(system_path)
  string(APPEND path ":${system_path}")
endif()
pc_flags(${prefix} pc_flags)
file(MAKE_DIRECTORY ${WORK}/pkg-config)
run("build through pkg-config" ${CC} ${flags} ${example} ${pc_flags} ${system_link}
    -o ${WORK}/pkg-config/name_an_image)
event(install-pkg-config env)
expect("example built through pkg-config" "${names}" ${env} LD_LIBRARY_PATH=${path}
       -- ${WORK}/pkg-config/name_an_image)
stored(install-pkg-config)

# quillmark.pc names no absolute folder, and serves the installation where it
# has moved to: its flags name the new place only.
file(STRINGS ${libdir}/pkgconfig/quillmark.pc absolute REGEX "(=| -[IL])/")
if(absolute)
  fail("quillmark.pc names absolute folders: ${absolute}")
endif()
set(moved ${WORK}/moved/somewhere/else)
file(MAKE_DIRECTORY ${moved})
file(COPY ${prefix}/ DESTINATION ${moved})
pc_flags(${moved} moved_flags)
list(FILTER moved_flags INCLUDE REGEX "^-[IL]")
set(elsewhere "")
foreach(flag IN LISTS moved_flags)
  string(REGEX REPLACE "^-[IL]" "" dir "${flag}")
  cmake_path(NORMAL_PATH dir)
  if(NOT dir MATCHES "^${moved}/")
    list(APPEND elsewhere ${flag})
  endif()
endforeach()
if(elsewhere OR NOT moved_flags)
  fail("quillmark.pc of the moved installation gives '${moved_flags}', outside ${moved}")
endif()
run("build through pkg-config in the moved installation" ${CC} ${flags} ${example}
    ${moved_flags} -lquillmark ${system_link} -Wl,-rpath-link,${moved}/${LIBDIR}
    -o ${WORK}/moved/name_an_image)
event(install-moved env)
string(REPLACE "${libdir}" "${moved}/${LIBDIR}" moved_path "${path}")
expect("example built in the moved installation" "${names}" ${env} LD_LIBRARY_PATH=${moved_path}
       -- ${WORK}/moved/name_an_image)
stored(install-moved)

# The static library: a program links libquillmark.a (no libquillmark.so in
# its prefix) with what pkg-config --static adds; the camera's libraries (the
# stand-ins' build folders here) stay shared.
if(STATIC)
  set(static ${WORK}/static)
  file(COPY ${prefix}/ DESTINATION ${static})
  file(REMOVE ${static}/${LIBDIR}/${LINKER_NAME} ${static}/${LIBDIR}/${SONAME}
       ${static}/${LIBDIR}/${LIBRARY_FILE})
  pc_flags(${static} static_flags --static)
  list(TRANSFORM STAND_IN_DIRS PREPEND -L OUTPUT_VARIABLE stand_in_link)
  run("static link through pkg-config --static" ${CC} ${flags} ${example} ${static_flags}
      ${stand_in_link} -o ${static}/name_an_image)
  run("${OBJDUMP} -p" ${OBJDUMP} -p ${static}/name_an_image)
  if(out MATCHES "NEEDED +libquillmark")
    fail("the statically linked example needs libquillmark.so")
  endif()
  list(JOIN STAND_IN_DIRS ":" stand_in_path)
  event(install-static env)
  expect("example linked with libquillmark.a" "${names}" ${env} LD_LIBRARY_PATH=${stand_in_path}
         -- ${static}/name_an_image)
  stored(install-static)
endif()

# find_package, with this prefix first in the search.
set(configure -S ${CONSUMER} -B ${WORK}/find_package -G ${GENERATOR}
              -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix}
              -DEXAMPLE=${example} -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${FLAGS}"
              "-DCMAKE_EXE_LINKER_FLAGS=${system_link}")
# The camera's toolchain searches only the roots it is given: the
# installation plays the camera's root file system.
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run("configure through find_package" ${CMAKE_COMMAND} ${configure})
file(STRINGS ${WORK}/find_package/CMakeCache.txt found REGEX "^quillmark_DIR:")
if(NOT found STREQUAL "quillmark_DIR:PATH=${libdir}/cmake/quillmark")
  message(FATAL_ERROR "find_package took another quillmark: ${found}")
endif()
run("build through find_package" ${CMAKE_COMMAND} --build ${WORK}/find_package)
set(path --unset=LD_LIBRARY_PATH)
if(system_path)
  set(path LD_LIBRARY_PATH=${system_path})
endif()
event(install-find-package env)
expect("example built through find_package" "${names}" ${env} ${path}
       -- ${WORK}/find_package/name_an_image)
stored(install-find-package)

# The installed tool and CGI need nothing either: they link the library's
# archive and find the installed stand-ins through their run path (or, on
# the camera, its own libraries in the system's folders).
expect("installed quillmark tool" "Front_20090213_233130_25_00001.jpg\n" ${path}
       -- ${prefix}/${BINDIR}/quillmark expand --event Front --time 1234567890:250000
       "#e_%Y%m%d_%H%M%S_%f_#s.jpg")
run("installed quillmark.cgi" ${CMAKE_COMMAND} -E env ${path} REQUEST_METHOD=GET
    "QUERY_STRING=op=preview&template=x&time=1234567890" ${EMULATOR}
    ${prefix}/${LIBEXECDIR}/quillmark/quillmark.cgi)
if(out MATCHES "^Status: 200 OK\r?\n.*\n\r?\n{\"name\":\"x\",")
  message(STATUS "ok   installed quillmark.cgi")
else()
  fail("installed quillmark.cgi answered '${out}'")
endif()

# The tools carry their own copy of the library's code (the --root paths
# are variables of that copy, and the check reads the expander's internals,
# which libquillmark.so keeps hidden): they need no libquillmark.so.1, and
# run from an installation of the tools component alone.
foreach(program ${BINDIR}/quillmark ${LIBEXECDIR}/quillmark/quillmark.cgi)
  run("${OBJDUMP} -p" ${OBJDUMP} -p ${prefix}/${program})
  if(out MATCHES "NEEDED +libquillmark")
    fail("${program} needs libquillmark.so: the tools link their own copy of the library")
  endif()
endforeach()
list(JOIN STAND_IN_DIRS ":" stand_in_path)
expect("quillmark from the tools component alone" "Front_00001\n"
       LD_LIBRARY_PATH=${stand_in_path}
       -- ${WORK}/component/tools/${BINDIR}/quillmark expand --event Front --time 0 "#e_#s")

get_property(failures GLOBAL PROPERTY failures)
if(failures)
  list(LENGTH failures count)
  message(FATAL_ERROR "${count} install check(s) failed")
endif()
