# SPDX-License-Identifier: MIT
# The tools load the camera's status cache and configuration file parser
# when a code first needs one (tools/common/camera_libraries.cpp). From the
# build tree, whose run path finds the stand-ins, the codes show what is
# published and listed. Copied to a folder where no run path finds them,
# the tools show what they show with nothing published and no list, and say
# once on standard error which library could not be loaded and why. Called
# by CTest with TOOL, CGI, VAULTLINE (the status cache stand-in's tool),
# CONFIG_PARSER_SONAME and STATUS_CACHE_SONAME (what the tools load), WORK,
# EXAMPLE (examples/event_desc.list), LIST (the configured path of the
# list) and optionally EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_command.cmake)

file(REMOVE_RECURSE ${WORK})
get_filename_component(list_dir ${LIST} DIRECTORY)
file(MAKE_DIRECTORY ${list_dir} ${WORK}/alone ${WORK}/nothing-published)
file(COPY_FILE ${EXAMPLE} ${LIST})
file(COPY ${TOOL} ${CGI} DESTINATION ${WORK}/alone)
get_filename_component(tool_name ${TOOL} NAME)
get_filename_component(cgi_name ${CGI} NAME)
set(CHECK_ENV VAULTLINE_DIR=${WORK}/vaultline)
check_command(publish_temperature EXIT 0
              COMMAND ${VAULTLINE} set TEMPERATURE_0 CELSIUS float 23.5 FAHRENHEIT float 74.3)
check_command(publish_fan EXIT 0 COMMAND ${VAULTLINE} set FAN_0 "FAN STATUS" text running)

# Two status cache queries (two groups) and two readings of the list (its
# two halves) in one name: one message for each library.
set(name --event Door --trigger M1/1 --window Entrance "#TC1 #U1|#E")
check_command(tool_loads_both EXIT 0 STDOUT "23.5  running|Motion started in window Entrance\n"
              COMMAND ${TOOL} expand ${name})
set(cannot "cannot open shared object file: No such file or directory")
check_command(tool_without_them EXIT 0 STDOUT "0.0  |\n"
              STDERR "${tool_name}: cannot load the status cache: ${STATUS_CACHE_SONAME}: ${cannot}
${tool_name}: cannot load the configuration file parser: ${CONFIG_PARSER_SONAME}: ${cannot}\n"
              COMMAND ${WORK}/alone/${tool_name} expand ${name})

# The editor's preview: without the status cache, the answer of a camera
# that publishes nothing (its warnings say so in the page).
set(preview REQUEST_METHOD=GET "QUERY_STRING=op=preview&template=%23TC1_%23U1&event=E&time=0")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC VAULTLINE_DIR=${WORK}/nothing-published
                        ${preview} ${EMULATOR} ${CGI}
                RESULT_VARIABLE code OUTPUT_VARIABLE nothing_published ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT err STREQUAL "" OR NOT nothing_published MATCHES "no reading")
  check_failed("preview with nothing published: exit ${code}\n${nothing_published}\n${err}")
endif()
check_command(preview_without_the_status_cache EXIT 0 STDOUT "${nothing_published}"
              STDERR "${cgi_name}: cannot load the status cache: ${STATUS_CACHE_SONAME}: ${cannot}\n"
              ENV ${preview} COMMAND ${WORK}/alone/${cgi_name})

check_summary("camera library")
