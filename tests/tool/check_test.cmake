# quillmark check as a user runs it: exit status, text and JSON. Called by
# CTest with TOOL and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)
set(failures 0)

check_command(colon_and_typo EXIT 1
              STDOUT "position 4: %T gives ':'.*position 7: #q has no handler"
              COMMAND ${TOOL} check "#e_%T_#q.jpg")
check_command(clean_template EXIT 0 STDOUT "#s +code +the sequence number"
              COMMAND ${TOOL} check "cam_%Y%m%d_#s.jpg")
check_command(size_warning EXIT 1 STDOUT "may not fit in 8 bytes"
              COMMAND ${TOOL} check --size 8 "%Y%m%d_#s")
check_command(json EXIT 1
              # (no square brackets in the pattern: CMake lists would join at them)
              STDOUT "^.\"template\":\"#q\",\"pieces\":..\"position\":1,\"text\":\"#q\",\"kind\":\"copied\""
              COMMAND ${TOOL} check --json "#q")
check_command(no_template EXIT 2 STDERR "TEMPLATE" COMMAND ${TOOL} check)
check_command(bad_size EXIT 2 STDERR "--size" COMMAND ${TOOL} check --size x "#e")
check_command(unknown_option EXIT 2 STDERR "unknown option" COMMAND ${TOOL} check --bogus "#e")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
