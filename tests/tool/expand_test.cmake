# Runs the quillmark tool as a user does and compares what it prints.
# Called by CTest with TOOL, WORK (a scratch folder), SEQUENCE_DIR (the
# keyed sequence directory of this build) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)

set(failures 0)

include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

# check(NAME EXIT code [STDOUT regex] [STDERR regex] [ENV ...] ARGS ...): the quillmark tool.
macro(check name)
  cmake_parse_arguments(T "" "" "ARGS" ${ARGN})
  check_command(${name} ${T_UNPARSED_ARGUMENTS} COMMAND ${TOOL} ${T_ARGS})
endmacro()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(MAKE_DIRECTORY ${SEQUENCE_DIR})

check(typical_name EXIT 0 STDOUT "^Front_20090213_233130_25_00001\\.jpg\n$"
      ARGS expand --event Front --time 1234567890:250000 "#e_%Y%m%d_%H%M%S_%f_#s.jpg")
check(time_from_file_name EXIT 0 STDOUT "^2009 25 /x/1234567890:250000\\.jpg\n$"
      ARGS expand --event E --file /x/1234567890:250000.jpg "%Y %f #f")
check(passthrough EXIT 0 STDOUT "^#e-00001\n$"
      ARGS expand --event Front --time 0 --passthrough e "#e-#s")
check(environment_context EXIT 0 STDOUT "^Legacy\n$"
      ENV EVENTNAME=Legacy ARGS expand --time 0 "#e")
check(does_not_fit EXIT 1 STDOUT "^Fr\n$" STDERR "does not fit in 4 bytes"
      ARGS expand --event Front --time 0 --size 4 "Fr#e")
check(empty_name_is_no_failure EXIT 0 STDOUT "^\n$"
      ARGS expand --time 0 "#e")
check(bad_option EXIT 2 STDERR "usage|Try" ARGS expand --bogus x)
check(bad_size EXIT 2 STDERR "--size" ARGS expand --size lots x)
check(bad_time EXIT 2 STDERR "--time" ARGS expand --time 12:xx x)
check(no_template EXIT 2 STDERR "TEMPLATE" ARGS expand --event E)
check(context_option_needs_event EXIT 2 STDERR "--event" ARGS expand --trigger T x)
check(unknown_command EXIT 2 STDERR "unknown command" ARGS frobnicate)
check(help EXIT 0 STDOUT "--event-id.*#s" ARGS expand --help)

# --count advances the number and quillmark_exit stores it; --no-store does not.
set(id tooltest-${CMAKE_CURRENT_LIST_LINE})
file(REMOVE ${SEQUENCE_DIR}${id}.seq)
check(count_and_store EXIT 0 STDOUT "^00001\n00002\n00003\n$"
      ARGS expand --event E --event-id ${id} --time 0 --count 3 "#s")
file(READ ${SEQUENCE_DIR}${id}.seq stored)
if(NOT stored STREQUAL "NUMBER=3")
  message(STATUS "FAIL stored number: '${stored}'")
  math(EXPR failures "${failures} + 1")
endif()
check(count_without_store EXIT 0 STDOUT "^00003\n00004\n$"
      ARGS expand --event E --event-id ${id} --time 0 --count 2 --no-store "#s")
file(READ ${SEQUENCE_DIR}${id}.seq stored)
if(NOT stored STREQUAL "NUMBER=3")
  message(STATUS "FAIL --no-store changed the number: '${stored}'")
  math(EXPR failures "${failures} + 1")
endif()
file(WRITE ${SEQUENCE_DIR}${id}.seq "42")
check(unusable_sequence_file EXIT 1 STDERR "no naming context"
      ARGS expand --event E --event-id ${id} --time 0 "#s")
file(REMOVE ${SEQUENCE_DIR}${id}.seq)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} tool check(s) failed")
endif()
