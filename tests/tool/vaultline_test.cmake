# Runs the status cache stand-in's tool as a user does: what it stores,
# prints and refuses, and its exit status. Called by CTest with VAULTLINE
# (the tool), WORK (a scratch folder) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)

set(failures 0)
set(store ${WORK}/vaultline)

include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

# check(NAME EXIT code [STDOUT regex] [STDERR regex] [DIR folder] ARGS ...)
macro(check name)
  cmake_parse_arguments(T "" "DIR" "ARGS" ${ARGN})
  if(NOT DEFINED T_DIR)
    set(T_DIR ${store})
  endif()
  check_command(${name} ${T_UNPARSED_ARGUMENTS} ENV VAULTLINE_DIR=${T_DIR}
                COMMAND ${VAULTLINE} ${T_ARGS})
endmacro()

file(REMOVE_RECURSE ${WORK})

# Publishing creates the folder; several keys go into the group in one step.
check(set_creates_the_store EXIT 0 STDOUT "^$"
      ARGS set PTZ_POSITION_IS1 PAN_DEG float 10 TILT_DEG float -5.25 ZOOM_NUBLO uint 1500)
check(set_one_more EXIT 0 ARGS set "IMAGE TEMPERATURE" CELSIUS int -12)
check(set_text_with_blanks EXIT 0 ARGS set FAN_0 "FAN STATUS" text " running = ok ")
check(get_the_group EXIT 0
      STDOUT "^float PAN_DEG=10\nfloat TILT_DEG=-5.25\nuint ZOOM_NUBLO=1500\n$"
      ARGS get PTZ_POSITION_IS1)
check(get_keys_in_the_order_asked EXIT 0 STDOUT "^1500\n10\n$"
      ARGS get PTZ_POSITION_IS1 ZOOM_NUBLO PAN_DEG)
check(get_a_text_as_it_is EXIT 0 STDOUT "^ running = ok \n$" ARGS get FAN_0 "FAN STATUS")
check(set_replaces_in_place EXIT 0 ARGS set PTZ_POSITION_IS1 PAN_DEG float -1.5)
check(replaced_key_keeps_its_place EXIT 0
      STDOUT "^float PAN_DEG=-1.5\nfloat TILT_DEG=-5.25\nuint ZOOM_NUBLO=1500\n$"
      ARGS get PTZ_POSITION_IS1)
check(list_is_sorted EXIT 0 STDOUT "^FAN_0\nIMAGE TEMPERATURE\nPTZ_POSITION_IS1\n$" ARGS list)
file(READ "${store}/IMAGE TEMPERATURE" content)
if(NOT content STREQUAL "# vaultline group IMAGE TEMPERATURE\nint CELSIUS=-12\n")
  message(STATUS "FAIL group file: '${content}'")
  math(EXPR failures "${failures} + 1")
endif()

# Nothing to find: exit 1, and what was found is still printed.
check(get_missing_group EXIT 1 STDERR "no group 'FAN_9'" ARGS get FAN_9)
check(get_missing_key EXIT 1 STDOUT "^-1.5\n$" STDERR "no key 'NOPE'"
      ARGS get PTZ_POSITION_IS1 NOPE PAN_DEG)
check(unset_a_key EXIT 0 ARGS unset PTZ_POSITION_IS1 TILT_DEG)
check(unset_key_is_gone EXIT 1 ARGS get PTZ_POSITION_IS1 TILT_DEG)
check(unset_missing_key EXIT 1 STDERR "no key 'TILT_DEG'" ARGS unset PTZ_POSITION_IS1 TILT_DEG)
check(unset_a_group EXIT 0 ARGS unset FAN_0)
check(unset_group_is_gone EXIT 1 ARGS get FAN_0)
check(unset_missing_group EXIT 1 ARGS unset FAN_0)
check(list_after_unset EXIT 0 STDOUT "^IMAGE TEMPERATURE\nPTZ_POSITION_IS1\n$" ARGS list)

# Refused before anything is stored: exit 2.
check(bad_type EXIT 2 STDERR "not a type.*'double'" ARGS set G K double 1)
foreach(bad "float;abc" "float;1.5x" "float;1e39" "int;1.5" "int;2147483648"
            "int; 5" "uint;-1" "uint;4294967296")
  list(GET bad 0 type)
  list(GET bad 1 value)
  check("bad_${type}_value_'${value}'" EXIT 2 STDERR "is not a value of type ${type}"
        ARGS set G K ${type} "${value}")
endforeach()
check(bad_value_stores_no_other_key EXIT 2 ARGS set G A int 1 B int x)
check(nothing_stored_by_refused_sets EXIT 1 ARGS get G)
foreach(name "." ".." "a/b" "/G")
  check("bad_group_'${name}'" EXIT 2 STDERR "not a group name" ARGS set "${name}" K int 1)
endforeach()
check(bad_group_on_get EXIT 2 STDERR "not a group name" ARGS get ../G)
check(bad_key EXIT 2 STDERR "not a key" ARGS set G A=B int 1)
check(set_needs_triples EXIT 2 STDERR "KEY TYPE VALUE" ARGS set G K int)
check(list_takes_nothing EXIT 2 ARGS list G)
check(unknown_command EXIT 2 STDERR "unknown command" ARGS frobnicate)
check(no_command EXIT 2 STDERR "usage")
check(help EXIT 0 STDOUT "vaultline set GROUP KEY TYPE VALUE.*VAULTLINE_DIR" ARGS --help)

# A store that cannot be written: exit 1 with the reason.
file(WRITE ${WORK}/not-a-folder "")
check(store_fails EXIT 1 STDERR "cannot store group 'G'" DIR ${WORK}/not-a-folder
      ARGS set G K int 1)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} vaultline check(s) failed")
endif()
