# SPDX-License-Identifier: MIT
# Installs the shipped event description list at the path this build reads
# it from, then runs the quillmark tool as a user does and compares what #E
# shows. Called by CTest with TOOL, EXAMPLE (examples/event_desc.list),
# LIST (the configured path of the list) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)

get_filename_component(list_dir ${LIST} DIRECTORY)
file(MAKE_DIRECTORY ${list_dir})
file(COPY_FILE ${EXAMPLE} ${LIST})

set(failures 0)

# describes(SHOWN TRIGGER [OPTION ...]): `quillmark expand --event Door
# --trigger TRIGGER OPTION ... '#E'` prints SHOWN. The trigger is a named
# argument so that its ";" stays in it.
function(describes shown trigger)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${EMULATOR} ${TOOL} expand --event Door
            --trigger "${trigger}" ${ARGN} "#E"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(code EQUAL 0 AND out STREQUAL "${shown}\n" AND err STREQUAL "")
    message(STATUS "ok   ${trigger}: ${shown}")
  else()
    message(STATUS "FAIL ${trigger}: exit ${code}, want '${shown}'\n--- stdout\n${out}--- stderr\n${err}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

describes("Motion started in window Entrance" "M1/1" --window Entrance)
describes("Motion stopped in window Entrance" "M1:0" --window Entrance)
describes("Input (1,2) changed to (active,inactive)" "IO0:/;IO1:\\")
describes("Manual trigger (6) (high)" "IO5:H")
describes("PTZ preset P1:2/ reached on video source 1" "P1:2/" --video-source 1)
describes("Video loss on video source 2" "V1\\0")
describes("Camera started" "B1/0")
describes("" "X1/1")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} #E check(s) failed")
endif()
