# The README's status cache walk-through, command for command: publish a PTZ
# position, a temperature, a fan status and a dynamic text with vaultline,
# then expand the template that shows them. Keep it in step with the README.
# Called by CTest with VAULTLINE, QUILLMARK, WORK and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
set(ENV{VAULTLINE_DIR} ${WORK}/vaultline)

# run(ARGS...): one command of the walk-through; it must succeed.
function(run)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${code}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${VAULTLINE} set PTZ_POSITION_IS1 PAN_DEG float 10 TILT_DEG float -5.25
    ZOOM_MAG float 2 ZOOM_NUBLO uint 1500)
run(${VAULTLINE} set TEMPERATURE_0 CELSIUS float 23.5 FAHRENHEIT float 74.3)
run(${VAULTLINE} set FAN_0 "FAN STATUS" text running)
run(${VAULTLINE} set DYNAMIC_TEXT_IS1 DYNAMIC_TEXT text "Main entrance (#e)")
run(${QUILLMARK} expand --event Gate --video-source 1 "#x/#y #Z #TC1 #U1 #D")

set(want "+10.00/-5.25 2.0 23.5  running Main entrance (Gate)\n")
if(NOT out STREQUAL want)
  message(FATAL_ERROR "the walk-through printed '${out}', want '${want}'")
endif()
message(STATUS "ok   ${out}")
