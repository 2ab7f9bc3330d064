# SPDX-License-Identifier: MIT
# A program linked against an earlier, unversioned build of libquillmark.so.1
# must load and run against this one, whose exports carry a version node:
# the dynamic loader binds unversioned references to the default version.
# Called by CTest with OBJDUMP, CONSUMER (linked against the unversioned
# build, without a run path), VERSIONED_CONSUMER (linked against this build),
# LIBRARY (this build's library file), SONAME, VERSION_NODE, WORK,
# STAND_IN_DIRS (the folders of the stand-ins, which play the camera's
# system library folders) and EMULATOR.
cmake_minimum_required(VERSION 3.25)

# version_references(PROGRAM OUT): the version references PROGRAM records
# for libquillmark.
function(version_references program out)
  execute_process(COMMAND ${OBJDUMP} -p ${program} RESULT_VARIABLE code OUTPUT_VARIABLE dump
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed: ${err}")
  endif()
  set(refs "")
  if(dump MATCHES "required from ${SONAME}:\n(([ \t]+0x[^\n]*\n)+)")
    set(refs "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${refs}" PARENT_SCOPE)
endfunction()

version_references(${CONSUMER} refs)
if(NOT refs STREQUAL "")
  message(FATAL_ERROR "${CONSUMER} is not an unversioned consumer; it requires:\n${refs}")
endif()
version_references(${VERSIONED_CONSUMER} refs)
if(NOT refs MATCHES " ${VERSION_NODE}\n")
  message(FATAL_ERROR "${VERSIONED_CONSUMER} should require ${VERSION_NODE} of ${SONAME}:\n${refs}")
endif()

# The versioned library alone under the SONAME, where the loader looks
# first; the libraries it needs in the system's folders after it (its own
# run path is relative to its folder, which the link does not share).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(CREATE_LINK ${LIBRARY} ${WORK}/${SONAME} SYMBOLIC)
list(JOIN STAND_IN_DIRS ":" system_dirs)

set(want "Front_20090213_233130_25_00002_1.jpg %c 1\n")
foreach(program ${CONSUMER} ${VERSIONED_CONSUMER})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LD_LIBRARY_PATH=${WORK}:${system_dirs} ${EMULATOR} ${program}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "${program} against ${LIBRARY}: exit ${code}, printed '${out}'${err}, want '${want}'")
  endif()
  message(STATUS "ok   ${program}")
endforeach()
