# SPDX-License-Identifier: MIT
# check_command(NAME EXIT code
#               [STDOUT text | STDOUT_MATCHES regex | JSON json | JSON_LINES json]
#               [STDERR text | STDERR_MATCHES regex] [INPUT file] [OUTPUT file]
#               [ENV VAR=VALUE ...]
#               COMMAND program args...)
# Runs a command-line program as a user does (under EMULATOR when the build
# runs its programs through one, with TZ=UTC and the variables of CHECK_ENV
# and ENV) and compares its exit status, standard output and standard error,
# every time: STDOUT and STDERR are the exact texts (empty when not given);
# the _MATCHES forms are regular expressions that must match the whole text.
# JSON parses standard output with PYTHON's json module and compares it
# field by field with json (JSON_LINES: one JSON text per line, json being
# the list of them). INPUT is standard input; OUTPUT, when given, takes
# standard output instead (/dev/full), which then is not compared. A mismatch is printed and
# counted; check_summary() ends the script with the count.
set_property(GLOBAL PROPERTY check_failures 0)

function(check_failed message)
  message(STATUS "FAIL ${message}")
  get_property(n GLOBAL PROPERTY check_failures)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY check_failures ${n})
endfunction()

function(check_summary what)
  get_property(n GLOBAL PROPERTY check_failures)
  if(n GREATER 0)
    message(FATAL_ERROR "${n} ${what} check(s) failed")
  endif()
endfunction()

# check_file(NAME PATH CONTENT): the file holds exactly CONTENT.
function(check_file name path content)
  if(NOT EXISTS "${path}")
    check_failed("${name}: no file ${path}")
    return()
  endif()
  file(READ "${path}" actual)
  if(actual STREQUAL content)
    message(STATUS "ok   ${name}")
  else()
    check_failed("${name}: ${path} holds '${actual}', want '${content}'")
  endif()
endfunction()

function(check_command name)
  cmake_parse_arguments(PARSE_ARGV 1 C ""
                        "EXIT;STDOUT;STDOUT_MATCHES;JSON;JSON_LINES;STDERR;STDERR_MATCHES;INPUT;OUTPUT"
                        "ENV;COMMAND")
  if(NOT DEFINED C_EXIT OR NOT C_COMMAND OR C_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "check_command(${name}): EXIT and COMMAND are needed; "
                        "not understood: ${C_UNPARSED_ARGUMENTS}")
  endif()
  # One file per script: the tool tests run side by side in one folder.
  get_filename_component(script ${CMAKE_SCRIPT_MODE_FILE} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${script}.stdout)
  if(DEFINED WORK)
    file(MAKE_DIRECTORY ${WORK})
    set(output ${WORK}/${script}.stdout)
  endif()
  if(DEFINED C_OUTPUT)
    set(output ${C_OUTPUT})
  endif()
  set(input)
  if(DEFINED C_INPUT)
    set(input INPUT_FILE ${C_INPUT})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CHECK_ENV} ${C_ENV} ${EMULATOR} ${C_COMMAND}
    ${input} RESULT_VARIABLE code OUTPUT_FILE ${output} ERROR_VARIABLE err)
  set(out "")
  if(NOT DEFINED C_OUTPUT)
    file(READ ${output} out)
  endif()

  set(problems "")
  if(NOT code STREQUAL C_EXIT)
    string(APPEND problems "exit ${code}, want ${C_EXIT}\n")
  endif()
  if(DEFINED C_OUTPUT)
    # written elsewhere: nothing to compare
  elseif(DEFINED C_JSON OR DEFINED C_JSON_LINES)
    if(DEFINED C_JSON)
      set(mode document)
      set(want "${C_JSON}")
    else()
      set(mode lines)
      set(want "${C_JSON_LINES}")
    endif()
    execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/json_check.py ${mode} ${output}
                            "${want}"
                    RESULT_VARIABLE json_code OUTPUT_VARIABLE json_says ERROR_VARIABLE json_says)
    if(NOT json_code EQUAL 0)
      string(APPEND problems "JSON: ${json_says}")
    endif()
  elseif(DEFINED C_STDOUT_MATCHES)
    if(NOT out MATCHES "^(${C_STDOUT_MATCHES})$")
      string(APPEND problems "stdout does not match '${C_STDOUT_MATCHES}'\n")
    endif()
  elseif(NOT out STREQUAL "${C_STDOUT}")
    string(APPEND problems "stdout differs; want\n${C_STDOUT}")
  endif()
  if(DEFINED C_STDERR_MATCHES)
    if(NOT err MATCHES "^(${C_STDERR_MATCHES})$")
      string(APPEND problems "stderr does not match '${C_STDERR_MATCHES}'\n")
    endif()
  elseif(NOT err STREQUAL "${C_STDERR}")
    string(APPEND problems "stderr differs; want\n${C_STDERR}")
  endif()

  if(problems STREQUAL "")
    message(STATUS "ok   ${name}")
  else()
    check_failed("${name}: ${problems}--- stdout\n${out}--- stderr\n${err}")
  endif()
endfunction()

# check_usage_errors(PROGRAM name COMMAND program args... CASES "ARGUMENTS|MESSAGE" ...):
# each case's ARGUMENTS (split as a shell does) after the command end with
# exit 2 and exactly "PROGRAM: MESSAGE" and the hint to PROGRAM --help.
function(check_usage_errors)
  cmake_parse_arguments(PARSE_ARGV 0 U "" "PROGRAM" "COMMAND;CASES")
  foreach(case IN LISTS U_CASES)
    string(FIND "${case}" "|" bar)
    string(SUBSTRING "${case}" 0 ${bar} arguments)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${case}" ${bar} -1 message)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    check_command("usage: ${message}" EXIT 2
                  STDERR "${U_PROGRAM}: ${message}\nTry '${U_PROGRAM} --help'.\n"
                  COMMAND ${U_COMMAND} ${arguments})
  endforeach()
endfunction()

# version_text(PROGRAM OUT): what PROGRAM --version prints, as GNU programs
# do: the version, the copyright line of LICENSE, and the licence.
function(version_text program out)
  file(STRINGS ${LICENSE} copyright REGEX "^Copyright \\([cC]\\) " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\([cC]\\) " "Copyright (C) " copyright "${copyright}")
  set(${out} "${program} ${VERSION}\n${copyright}
License MIT: the MIT License <https://spdx.org/licenses/MIT.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
" PARENT_SCOPE)
endfunction()
