# SPDX-License-Identifier: MIT
# The suite once more under valgrind memcheck (test preset "memcheck", label
# memcheck): each test binary runs whole in one process through
# tests/memcheck/run, and any memory error or definite leak fails it. Not in
# sanitizer builds (ASan and valgrind exclude each other) nor cross builds.
find_program(QUILLMARK_VALGRIND valgrind)
if(QUILLMARK_VALGRIND AND NOT QUILLMARK_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(QUILLMARK_MEMCHECK ${CMAKE_CURRENT_LIST_DIR}/run)
else()
  set(QUILLMARK_MEMCHECK "")
endif()

# quillmark_memcheck(NAME COMMAND [ARGS...]): the command under memcheck, as
# test memcheck.NAME.
function(quillmark_memcheck name)
  if(NOT QUILLMARK_MEMCHECK)
    return()
  endif()
  add_test(NAME memcheck.${name} COMMAND ${QUILLMARK_MEMCHECK} ${ARGN})
  set_tests_properties(memcheck.${name} PROPERTIES LABELS memcheck ENVIRONMENT "TZ=UTC"
                                                   TIMEOUT 900)
endfunction()
