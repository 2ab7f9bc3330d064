# check_command(NAME EXIT code [STDOUT regex] [STDERR regex] [ENV VAR=VALUE ...]
#               COMMAND program args...)
# Runs a command-line program as a user does (under EMULATOR when the build
# runs its programs through one, with TZ=UTC) and compares its exit status
# and output. A mismatch is printed and counted in the caller's `failures`.
function(check_command name)
  cmake_parse_arguments(C "" "EXIT;STDOUT;STDERR" "ENV;COMMAND" ${ARGN})
  list(POP_FRONT C_COMMAND program)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${C_ENV} ${EMULATOR} ${program} ${C_COMMAND}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code STREQUAL C_EXIT AND (NOT DEFINED C_STDOUT OR out MATCHES "${C_STDOUT}")
     AND (NOT DEFINED C_STDERR OR err MATCHES "${C_STDERR}"))
    message(STATUS "ok   ${name}")
  else()
    message(STATUS "FAIL ${name}: exit ${code} (want ${C_EXIT})\n--- stdout\n${out}--- stderr\n${err}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()
