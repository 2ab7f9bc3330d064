# SPDX-License-Identifier: MIT
# Configures the project with tests and debug information but with abidiff
# missing (QUILLMARK_ABIDIFF names no file): configure must succeed, and
# abi_compare must be a skipped test that gives the reason.
# Called by CTest with SOURCE_DIR, WORK, GENERATOR, MAKE_PROGRAM and CTEST.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK} -G ${GENERATOR}
                        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DBUILD_TESTING=ON
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_ABIDIFF=${WORK}/no-abidiff
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "configure without abidiff failed (${code}):\n${out}${err}")
endif()
set(reason "abi_compare skipped: abidiff is not installed (Debian's abigail-tools)")
execute_process(COMMAND ${CTEST} -R "^abi_compare$" --output-on-failure -V WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "${reason}" at)
if(NOT code EQUAL 0 OR NOT out MATCHES "Skipped" OR at EQUAL -1)
  message(FATAL_ERROR "abi_compare without abidiff is not skipped with its reason "
                      "(ctest exit ${code}):\n${out}${err}")
endif()
message(STATUS "ok   without abidiff: configured, and ${reason}")
file(REMOVE_RECURSE ${WORK})
