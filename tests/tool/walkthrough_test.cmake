# SPDX-License-Identifier: MIT
# The README's status cache walk-through, command for command: publish a PTZ
# position, a temperature, a fan status and a dynamic text with vaultline,
# then expand the template that shows them. Keep it in step with the README.
# Called by CTest with VAULTLINE, QUILLMARK, WORK and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

file(REMOVE_RECURSE ${WORK})
set(CHECK_ENV VAULTLINE_DIR=${WORK}/vaultline)

check_command(ptz EXIT 0 COMMAND ${VAULTLINE} set PTZ_POSITION_IS1 PAN_DEG float 10 TILT_DEG float -5.25
                                 ZOOM_MAG float 2 ZOOM_NUBLO uint 1500)
check_command(temperature EXIT 0
              COMMAND ${VAULTLINE} set TEMPERATURE_0 CELSIUS float 23.5 FAHRENHEIT float 74.3)
check_command(fan EXIT 0 COMMAND ${VAULTLINE} set FAN_0 "FAN STATUS" text running)
check_command(dynamic_text EXIT 0
              COMMAND ${VAULTLINE} set DYNAMIC_TEXT_IS1 DYNAMIC_TEXT text "Main entrance (#e)")
check_command(expand EXIT 0 STDOUT "+10.00/-5.25 2.0 23.5  running Main entrance (Gate)\n"
              COMMAND ${QUILLMARK} expand --event Gate --video-source 1 "#x/#y #Z #TC1 #U1 #D")

check_summary("walk-through")
