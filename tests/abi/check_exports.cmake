# Compares the symbols that the dynamic symbol table of LIBRARY defines with
# the exported interface listed in EXPORTS, exactly. Called by CTest with NM
# (the toolchain's nm), LIBRARY, EXPORTS and SANITIZED (ON in a sanitizer
# build, whose instrumentation adds "__odr_asan.NAME" markers of exported
# data; no C symbol can have that name).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} --dynamic --defined-only --format=posix ${LIBRARY}
                RESULT_VARIABLE code OUTPUT_VARIABLE table ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${err}")
endif()

# One line per symbol: "NAME TYPE VALUE SIZE".
set(defined "")
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    set(name "${CMAKE_MATCH_1}")
    if(NOT (SANITIZED AND name MATCHES "^__odr_asan\\."))
      list(APPEND defined "${name}")
    endif()
  endif()
endforeach()

list(LENGTH defined count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} defines no dynamic symbols")
endif()

file(STRINGS ${EXPORTS} listed REGEX "^[^#]")
list(TRANSFORM listed STRIP)
list(FILTER listed EXCLUDE REGEX "^$")
if(NOT listed)
  message(FATAL_ERROR "${EXPORTS} lists no symbol")
endif()

set(missing ${listed})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${listed})

set(report "")
if(missing)
  list(JOIN missing "\n  " names)
  string(APPEND report "\nlisted but not exported:\n  ${names}")
endif()
if(extra)
  list(JOIN extra "\n  " names)
  string(APPEND report "\nexported but not listed:\n  ${names}")
endif()
if(report)
  message(FATAL_ERROR "exports of ${LIBRARY} differ from ${EXPORTS}${report}")
endif()
message(STATUS "${count} exported symbols, as listed")
