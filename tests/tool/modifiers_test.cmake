# SPDX-License-Identifier: MIT
# Runs `quillmark modifiers` as an integrator does: first on a camera with no
# sensor data driver, no lens name and no fan status, then with the driver's
# sysfs attributes in the configured folder and a lens name and a first fan
# in the status cache, and last against a copy of that camera under --root.
# Each listing is made as text and as JSON; modifiers_check.py parses the
# JSON field by field and compares the text with it line by line. Called by
# CTest with TOOL, VAULTLINE (the status cache stand-in's tool), PYTHON,
# VERSION, WORK (a scratch folder), SYSFS_DIR (the build's sysfs folder
# setting), BUILD_DIR and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

# The sysfs folder is created and removed here: it must be the build's own.
cmake_path(IS_PREFIX BUILD_DIR "${SYSFS_DIR}" NORMALIZE in_build)
if(NOT in_build)
  message(FATAL_ERROR "the sysfs folder ${SYSFS_DIR} is outside the build tree ${BUILD_DIR}: "
                      "configure QUILLMARK_METERBANK_SYSFS_DIR into the build's test root")
endif()
file(REMOVE_RECURSE ${WORK} ${SYSFS_DIR})
file(MAKE_DIRECTORY ${WORK}/vaultline)
set(CHECK_ENV VAULTLINE_DIR=${WORK}/vaultline)

# listing(NAME ALL OFFERED PRESENT ABSENT [OPTION ...]): `quillmark modifiers
# [--all] OPTION...` as text and as JSON, each with exit 0 and nothing on
# standard error, agree with each other and list OFFERED codes, every code
# of PRESENT and none of ABSENT (comma-separated). With --example among the
# options, the README's context is given and the examples are checked.
function(listing name all offered present absent)
  set(options ${ARGN})
  set(examples "")
  if("--example" IN_LIST options)
    set(examples readme)
    list(APPEND options --event Front --trigger M1/1 --window Entrance --video-source 1
         --time 1234567890:250000)
  endif()
  if(all)
    list(APPEND options --all)
  endif()
  foreach(form text json)
    set(args ${options})
    if(form STREQUAL "json")
      list(APPEND args --json)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${CHECK_ENV} TZ=UTC ${EMULATOR} ${TOOL} modifiers ${args}
      RESULT_VARIABLE code OUTPUT_FILE ${WORK}/${name}.${form} ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT err STREQUAL "")
      check_failed("${name} (${form}): exit ${code}, stderr '${err}'")
      return()
    endif()
  endforeach()
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/modifiers_check.py
                          ${WORK}/${name}.json ${WORK}/${name}.text ${all} ${offered}
                          "${present}" "${absent}" ${examples}
                  RESULT_VARIABLE code OUTPUT_VARIABLE says ERROR_VARIABLE says)
  if(code EQUAL 0)
    message(STATUS "ok   ${name}: ${says}")
  else()
    check_failed("${name}: ${says}")
  endif()
endfunction()

# This machine: no driver, no lens name, no fan status.
set(absent_here "#U,#av,#hh,#lv,#ln,#JC,#op")
listing(nothing_present 0 71 "#s,#TC,%Y" "${absent_here}")
listing(nothing_present_all 1 71
        "#av(not on this camera),#U(not on this camera),#JC(withheld),#JF(withheld),#or(withheld),%X,%%"
        "#U,#av")

# What each code gives at the README's context; none for a code not here.
listing(examples 0 71 "#s,#TC,%Y" "${absent_here}" --example)
listing(examples_all 1 71 "#av(not on this camera),#JC(withheld),#op(withheld)" "" --example)

# Everything present.
file(MAKE_DIRECTORY ${SYSFS_DIR})
foreach(attribute sensor_data sensor_data_limits optics)
  file(WRITE ${SYSFS_DIR}${attribute} "")
endforeach()
check_command(publish_lens EXIT 0 COMMAND ${VAULTLINE} set LENS INFO text "Zoom 3-9mm")
check_command(publish_fan EXIT 0 COMMAND ${VAULTLINE} set FAN_0 "FAN STATUS" text running)
set(present_all "#U,#av,#hh,#lv,#ln")
listing(everything_present 0 86 "${present_all}" "#JC,#JF,#op,#or")
listing(everything_present_all 1 86 "${present_all},#JC(withheld)" "")

# The same camera as a copy under --root: the build's own sysfs folder is empty.
set(root ${WORK}/camera)
foreach(attribute sensor_data sensor_data_limits optics)
  file(WRITE ${root}${SYSFS_DIR}${attribute} "")
endforeach()
file(REMOVE_RECURSE ${SYSFS_DIR})
listing(root_copy 0 86 "${present_all}" "" --root ${root})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
listing(root_copy_gone 0 73 "#U,#ln" "#av,#hh,#lv" --root ${WORK}/elsewhere)

# Help, version and bad usage.
check_command(help EXIT 0
              STDOUT_MATCHES "usage: quillmark modifiers \\[--all\\] \\[--json\\] \\[--root DIR\\] \\[--example \\[options\\]\\]\n.*"
              COMMAND ${TOOL} modifiers -h)
version_text(quillmark version)
check_command(version EXIT 0 STDOUT "${version}" COMMAND ${TOOL} modifiers --version)
check_command(unknown_option EXIT 2
              STDERR "quillmark modifiers: unknown option '--bogus'\nTry 'quillmark modifiers --help'.\n"
              COMMAND ${TOOL} modifiers --bogus)
check_command(root_not_a_folder EXIT 2
              STDERR "quillmark modifiers: --root needs a folder: '${WORK}/none'\nTry 'quillmark modifiers --help'.\n"
              COMMAND ${TOOL} modifiers --root ${WORK}/none)
# An escape sequence in a value never reaches the terminal.
string(ASCII 27 7 escape)  # ESC and BEL, no bracket: CMake lists keep those
check_command(example_escapes_control_bytes EXIT 0
              STDOUT_MATCHES ".*\n   #e       the event name -> \"\\\\x1b\\\\x07red\"\n.*"
              COMMAND ${TOOL} modifiers --example --event "${escape}red" --time 0)
check_command(context_without_example EXIT 2
              STDERR "quillmark modifiers: the context options need --example\nTry 'quillmark modifiers --help'.\n"
              COMMAND ${TOOL} modifiers --event Front)
check_command(example_time_without_local_time EXIT 1
              STDERR "quillmark modifiers: the capture time cannot be converted to local time\n"
              COMMAND ${TOOL} modifiers --example --time 9223372036854775807)
check_command(operand EXIT 2
              STDERR "quillmark modifiers: unexpected argument: 'all'\nTry 'quillmark modifiers --help'.\n"
              COMMAND ${TOOL} modifiers all)
check_command(unwritable_output EXIT 1
              STDERR "quillmark modifiers: cannot write the output: No space left on device\n"
              OUTPUT /dev/full COMMAND ${TOOL} modifiers --all)

file(REMOVE_RECURSE ${SYSFS_DIR})
check_summary("modifiers")
